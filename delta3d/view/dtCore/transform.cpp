/*
 * Keeps an object's pose in one OSG matrix: rows 0 to 2 hold the right, forward and up axes, and
 * row 3 holds the translation.
 */
#include <dtCore/transform.h>

namespace dtCore
{
   void Transform::Set(const osg::Vec3& xyz, const osg::Vec3& lookAt, const osg::Vec3& up)
   {
      osg::Vec3 forward = lookAt - xyz;
      forward.normalize();
      osg::Vec3 right = forward ^ up;
      right.normalize();
      // Recomputed from right and forward so the three axes are orthonormal even when up is not
      // perpendicular to the view. For example, looking along +y with up (0,1,1) gives right
      // (1,0,0) and trueUp (0,0,1).
      const osg::Vec3 trueUp = right ^ forward;
      // Row vectors (OSG convention): each row is the image of one local axis.
      mMatrix.set(right.x(), right.y(), right.z(), 0.0,
                  forward.x(), forward.y(), forward.z(), 0.0,
                  trueUp.x(), trueUp.y(), trueUp.z(), 0.0,
                  xyz.x(), xyz.y(), xyz.z(), 1.0);
   }

   osg::Vec3 Transform::Row(int row) const
   {
      return osg::Vec3(mMatrix(row, 0), mMatrix(row, 1), mMatrix(row, 2));
   }

   osg::Vec3 Transform::GetRight() const
   {
      return Row(0);
   }

   osg::Vec3 Transform::GetForward() const
   {
      return Row(1);
   }

   osg::Vec3 Transform::GetUp() const
   {
      return Row(2);
   }
}
