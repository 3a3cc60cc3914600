#ifndef DTCORE_TRANSFORM_H
#define DTCORE_TRANSFORM_H

#include <osg/Matrix>
#include <osg/Vec3>

namespace dtCore
{
   /// Position and orientation of an object: y points forward, z up, x right.
   class Transform
   {
   public:
      Transform() = default;

      /// Places the object at xyz, looking at lookAt, with up as close to the
      /// given up vector as the view direction allows.
      void Set(const osg::Vec3& xyz, const osg::Vec3& lookAt, const osg::Vec3& up);
      void Set(const osg::Matrix& matrix) { mMatrix = matrix; }
      void Get(osg::Matrix& matrix) const { matrix = mMatrix; }

      void SetTranslation(const osg::Vec3& xyz) { mMatrix.setTrans(xyz); }
      osg::Vec3 GetTranslation() const { return mMatrix.getTrans(); }

      /// Unit vectors of the object's axes in world coordinates.
      osg::Vec3 GetRight() const;
      osg::Vec3 GetForward() const;
      osg::Vec3 GetUp() const;

   private:
      osg::Vec3 Row(int row) const;

      osg::Matrix mMatrix;
   };
}

#endif
