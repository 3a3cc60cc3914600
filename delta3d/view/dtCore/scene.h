#ifndef DTCORE_SCENE_H
#define DTCORE_SCENE_H

#include <dtCore/transformable.h>

#include <osg/Group>
#include <osg/LightSource>
#include <osg/Referenced>
#include <osg/ref_ptr>

#include <vector>

namespace dtCore
{
   /// The scene graph of one application: a lit root group that starts with a
   /// default sky light (light 0, shining down).
   class Scene : public osg::Referenced
   {
   public:
      Scene();

      osg::Group* GetSceneNode() { return mSceneNode.get(); }

      /// Adds the child's node under the root; the scene keeps the child.
      void AddChild(Transformable& child);

      /// Whether the default sky light (light 0) shines; switch it off before
      /// adding another light numbered 0.
      void UseSceneLight(bool use);

   protected:
      ~Scene() override = default;

   private:
      osg::ref_ptr<osg::Group> mSceneNode;
      osg::ref_ptr<osg::LightSource> mSceneLight;
      std::vector<osg::ref_ptr<Transformable>> mChildren;
   };
}

#endif
