#ifndef OSTREL_INPUTMODELVALIDATOR_H
#define OSTREL_INPUTMODELVALIDATOR_H

#include <Ostrel/BoneTag.h>

#include <osg/Referenced>

class CalCoreSkeleton;

namespace Ostrel
{
   /// The skeleton classification of SkeletonValidator, silent on a mismatch,
   /// which it records as type 2 (neither skeleton).
   class InputModelValidator : public osg::Referenced
   {
   public:
      static InputModelValidator* GetInstance();

      bool ValidateSkeletonModel(CalCoreSkeleton* skeleton);
      int GetModelType() const { return mModelType; }
      BoneGroupMap& GetBoneGroupMap() { return mBoneGroupMap; }

   protected:
      InputModelValidator();
      virtual ~InputModelValidator();

   private:
      void Clear() { mBoneGroupMap.clear(); }

      BoneGroupMap mBoneGroupMap;
      int mModelType;
   };
}

#endif
