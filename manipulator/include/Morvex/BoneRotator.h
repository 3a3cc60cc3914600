#ifndef MORVEX_BONEROTATOR_H
#define MORVEX_BONEROTATOR_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Quat>
#include <osg/Referenced>
#include <osg/Vec3f>

#include <cal3d/coreanimation.h>

#include <vector>

namespace Morvex
{
   /// Turns single bones of a live character directly: a one-keyframe dummy
   /// animation holding every bone below the root in its current pose runs as a
   /// locked action, and turning a bone changes the rotation of its keyframe.
   class BoneRotator : public osg::Referenced
   {
   public:
      BoneRotator();
      /// Builds the dummy animation, adds it to the core model and starts it.
      explicit BoneRotator(dtAnim::Cal3DModelWrapper& model);

      /// Turns the bone further by rotation; bone 0 and unknown ids are ignored.
      void ImposeBoneRotation(unsigned int boneId, const osg::Quat& rotation);
      /// The same with heading, pitch and roll in degrees (about x, y, z).
      void ImposeBoneRotation(unsigned int boneId, const osg::Vec3f& hpr);
      /// Stops and empties the dummy animation and unloads it; a second call does
      /// nothing.
      void ClearBoneRotation();

      /// These only store: the action was started with the values at construction.
      float GetDelayIn() const { return mDelayIn; }
      void SetDelayIn(float delay) { mDelayIn = delay; }
      float GetDelayOut() const { return mDelayOut; }
      void SetDelayOut(float delay) { mDelayOut = delay; }
      float GetWeightTarget() const { return mWeightTarget; }
      void SetWeightTarget(float weight) { mWeightTarget = weight; }
      bool GetAutoLock() const { return mAutoLock; }
      void SetAutoLock(bool autoLock) { mAutoLock = autoLock; }
      float GetAnimationDuration() const { return mAnimationDuration; }
      void SetAnimationDuration(float duration) { mAnimationDuration = duration; }
      int GetDummyAnimationID() const { return mDummyAnimationId; }

   protected:
      virtual ~BoneRotator();

   private:
      BoneRotator(const BoneRotator&) = delete;
      BoneRotator& operator=(const BoneRotator&) = delete;

      void Init();
      /// Appends the descendants of the bone, depth first, parents first.
      void BuildBoneIDArray(int boneId, std::vector<int>& ids);
      void HPRtoQuaternion(const osg::Vec3f& hpr, osg::Quat& rotation) const;

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      CalCoreAnimationPtr mAnimation;
      int mDummyAnimationId;
      float mDelayIn;
      float mDelayOut;
      float mWeightTarget;
      bool mAutoLock;
      float mAnimationDuration;
   };
}

#endif
