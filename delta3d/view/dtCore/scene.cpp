/*
 * Builds a scene root group with lighting on and a default directional light. Each added
 * transformable is kept referenced, placed under the root and then told it was added.
 */
#include <dtCore/scene.h>

namespace dtCore
{
   Scene::Scene()
      : mSceneNode(new osg::Group)
      , mSceneLight(new osg::LightSource)
   {
      mSceneNode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::ON);
      osg::Light* light = mSceneLight->getLight();
      light->setLightNum(0);
      // A w of 0 makes light 0 directional, coming from +z.
      light->setPosition(osg::Vec4(0.0f, 0.0f, 1.0f, 0.0f));
      UseSceneLight(true);
   }

   void Scene::AddChild(Transformable& child)
   {
      mChildren.push_back(&child);
      mSceneNode->addChild(child.GetOSGNode());
      child.AddedToScene(*this);
   }

   void Scene::UseSceneLight(bool use)
   {
      // Removing first keeps repeated calls with true from adding the light twice.
      mSceneNode->removeChild(mSceneLight.get());
      if (use)
      {
         mSceneNode->addChild(mSceneLight.get());
      }
      mSceneLight->setStateSetModes(*mSceneNode->getOrCreateStateSet(),
                                    use ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
   }
}
