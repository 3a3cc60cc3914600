/*
 * A light hung under its own transform node. The constructor puts an OSG light source under that
 * node. Once AddedToScene has recorded the scene root's state set, the enabled flag is applied
 * there as the light's mode. Before that, SetEnabled only stores the flag.
 */
#include <dtCore/positionallight.h>

#include <dtCore/scene.h>

namespace dtCore
{
   PositionalLight::PositionalLight(int lightNumber, const std::string& name, LightingMode)
      : mLightSource(new osg::LightSource)
      , mEnabled(false)
   {
      osg::Light* light = mLightSource->getLight();
      light->setLightNum(lightNumber);
      // A w of 1 makes the light positional at the node's origin, so it moves with the transform.
      light->setPosition(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
      GetOSGNode()->setName(name);
      GetOSGNode()->addChild(mLightSource.get());
   }

   void PositionalLight::SetDiffuse(float r, float g, float b, float a)
   {
      mLightSource->getLight()->setDiffuse(osg::Vec4(r, g, b, a));
   }

   void PositionalLight::SetSpecular(float r, float g, float b, float a)
   {
      mLightSource->getLight()->setSpecular(osg::Vec4(r, g, b, a));
   }

   void PositionalLight::SetEnabled(bool enabled)
   {
      mEnabled = enabled;
      ApplyEnabled();
   }

   void PositionalLight::AddedToScene(Scene& scene)
   {
      mSceneState = scene.GetSceneNode()->getOrCreateStateSet();
      ApplyEnabled();
   }

   void PositionalLight::ApplyEnabled()
   {
      osg::ref_ptr<osg::StateSet> state;
      // The root's state set is held weakly; if it has gone, the flag is not applied.
      if (mSceneState.lock(state))
      {
         mLightSource->setStateSetModes(*state, mEnabled ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
      }
   }
}
