#ifndef DTCORE_TRANSFORMABLE_H
#define DTCORE_TRANSFORMABLE_H

#include <dtCore/transform.h>

#include <osg/MatrixTransform>
#include <osg/Referenced>
#include <osg/ref_ptr>

namespace dtCore
{
   class Scene;

   /// An object with a position and orientation, drawn through its own transform
   /// node. Our transformables hang directly under the scene root, so their
   /// relative and absolute coordinates are the same.
   class Transformable : public osg::Referenced
   {
   public:
      Transformable();

      virtual void SetTransform(const Transform& xform);
      void GetTransform(Transform& xform) const;

      osg::MatrixTransform* GetOSGNode() { return mNode.get(); }

      /// Called by the scene once the node is under its root.
      virtual void AddedToScene(Scene& scene);

   protected:
      ~Transformable() override = default;

   private:
      osg::ref_ptr<osg::MatrixTransform> mNode;
   };
}

#endif
