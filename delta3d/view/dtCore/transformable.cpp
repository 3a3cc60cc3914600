/*
 * Wraps an OSG matrix transform node. A Transform is copied in and out as its matrix, and
 * AddedToScene does nothing unless a subclass overrides it.
 */
#include <dtCore/transformable.h>

namespace dtCore
{
   Transformable::Transformable()
      : mNode(new osg::MatrixTransform)
   {
   }

   void Transformable::SetTransform(const Transform& xform)
   {
      osg::Matrix matrix;
      xform.Get(matrix);
      mNode->setMatrix(matrix);
   }

   void Transformable::GetTransform(Transform& xform) const
   {
      xform.Set(mNode->getMatrix());
   }

   void Transformable::AddedToScene(Scene&)
   {
   }
}
