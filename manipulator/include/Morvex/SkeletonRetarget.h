#ifndef MORVEX_SKELETONRETARGET_H
#define MORVEX_SKELETONRETARGET_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <cal3d/coreskeleton.h>
#include <cal3d/refptr.h>

#include <list>

class CalCoreBone;

namespace Ostrel
{
   class JointBoneLookup;
}

namespace Morvex
{
   /// Builds a skeleton with the bones, ids and hierarchy of a target (KORIMO)
   /// skeleton and the bone positions of an input (RAMSIS) skeleton, pairing the
   /// bones through the joint-bone table. All rotations of the result are identity.
   class SkeletonRetarget : public osg::Referenced
   {
   public:
      explicit SkeletonRetarget(dtAnim::Cal3DModelWrapper* model);
      SkeletonRetarget(const SkeletonRetarget& other);
      SkeletonRetarget& operator=(const SkeletonRetarget& other);

      /// The retargeted skeleton, or null (logged) when either argument is null.
      /// Call once per object: the output skeleton is filled, not replaced.
      cal3d::RefPtr<CalCoreSkeleton> PerformRetargeting(cal3d::RefPtr<CalCoreSkeleton> input,
                                                        cal3d::RefPtr<CalCoreSkeleton> target);

      cal3d::RefPtr<CalCoreSkeleton> GetInputSkeleton() const { return mInputSkeleton; }
      cal3d::RefPtr<CalCoreSkeleton> GetTargetSkeleton() const { return mTargetSkeleton; }
      cal3d::RefPtr<CalCoreSkeleton> GetOutputSkeleton() const { return mOutputSkeleton; }

   protected:
      virtual ~SkeletonRetarget();

   private:
      void InitOutputSkeleton();
      void RetargetEquivalentBones();
      void RetargetUnequivalentBones();
      void RetargetExtremityBones();
      void UpdateBoneTranslation(int boneId);
      void CopyBonePosition(CalCoreBone* destination, CalCoreBone* source) const;
      void SetDefaultBonePosition(CalCoreBone* bone) const;

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      cal3d::RefPtr<CalCoreSkeleton> mOutputSkeleton;
      cal3d::RefPtr<CalCoreSkeleton> mInputSkeleton;
      cal3d::RefPtr<CalCoreSkeleton> mTargetSkeleton;
      std::list<int> mExtremityBones;
      Ostrel::JointBoneLookup* mJointBoneTable;
   };
}

#endif
