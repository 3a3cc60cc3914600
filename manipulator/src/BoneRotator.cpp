/*
 * Overrides bones of a dtAnim Cal3D model by playing a one-keyframe animation built from the bind
 * pose and then editing its keyframes. Construction with a model registers that animation with the
 * core model, gives it one track per descendant of bone 0 and starts it as an action on the
 * instance's mixer. ImposeBoneRotation composes rotations into a bone's track, and the mixer
 * applies them when the model updates. ClearBoneRotation, also run by the destructor, stops the
 * action, frees the tracks and unloads the animation, in that order.
 */
#include <Morvex/BoneRotator.h>

#include <dtAnim/coremodelrelease.h>
#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coretrack.h>
#include <cal3d/mixer.h>
#include <cal3d/model.h>

#include <algorithm>

namespace Morvex
{
   namespace
   {
      const float PI = 3.1415927410125732f;

      // Degrees to radians: 90 gives PI / 2, about 1.5708.
      float ToRadians(float degrees)
      {
         return degrees * PI / 180.0f;
      }
   }

   // Leaves model and animation unset, so ClearBoneRotation does nothing for an instance built
   // this way.
   BoneRotator::BoneRotator()
      : mDummyAnimationId(0)
      , mDelayIn(0.0f)
      , mDelayOut(0.0f)
      , mWeightTarget(1.0f)
      , mAutoLock(true)
      , mAnimationDuration(1.0f)
   {
   }

   BoneRotator::BoneRotator(dtAnim::Cal3DModelWrapper& model)
      : BoneRotator()
   {
      mModel = &model;
      // When Init returns early for lack of a core skeleton, this animation keeps no tracks, and
      // ImposeBoneRotation and ClearBoneRotation then do nothing.
      mAnimation = new CalCoreAnimation;
      Init();
   }

   BoneRotator::~BoneRotator()
   {
      ClearBoneRotation();
   }

   void BoneRotator::Init()
   {
      CalCoreModel* coreModel = mModel->GetCalCoreModel();
      if (coreModel == nullptr || coreModel->getCoreSkeleton() == nullptr)
      {
         return;
      }
      mAnimation->setName("DirectBoneControlDummyAnimation");
      mAnimation->setDuration(mAnimationDuration);
      // The mixer action and the later unload both refer to this id.
      mDummyAnimationId = coreModel->addCoreAnimation(mAnimation.get());
      std::vector<int> ids;
      // Holds bone 0's descendants, depth first; bone 0 itself is not among them and gets no
      // track.
      BuildBoneIDArray(0, ids);
      for (int id : ids)
      {
         CalCoreBone* bone = coreModel->getCoreSkeleton()->getCoreBone(id);
         if (bone == nullptr)
         {
            continue;
         }
         CalCoreTrack* track = new CalCoreTrack;
         track->create();
         track->setCoreBoneId(id);
         CalCoreKeyframe* keyframe = new CalCoreKeyframe;
         keyframe->create();
         // One keyframe at time 0 with the bone's bind-pose rotation and translation, so until a
         // rotation is imposed the animation reproduces the bind pose.
         keyframe->setTime(0.0f);
         keyframe->setRotation(bone->getRotation());
         keyframe->setTranslation(bone->getTranslation());
         track->addCoreKeyframe(keyframe);
         mAnimation->addCoreTrack(track);
      }
      CalModel* instance = mModel->GetCalModel();
      if (instance != nullptr && instance->getMixer() != nullptr)
      {
         // With mAutoLock set, Cal3D holds the action on its final pose instead of ending it, so
         // the overrides stay in effect.
         instance->getMixer()->executeAction(mDummyAnimationId, mDelayIn, mDelayOut, mWeightTarget, mAutoLock);
      }
   }

   void BoneRotator::BuildBoneIDArray(int boneId, std::vector<int>& ids)
   {
      std::vector<int> children;
      mModel->GetCoreBoneChildrenIDs(boneId, children);
      for (int child : children)
      {
         // A malformed hierarchy with a loop is walked once.
         if (std::find(ids.begin(), ids.end(), child) != ids.end())
         {
            continue;
         }
         ids.push_back(child);
         BuildBoneIDArray(child, ids);
      }
   }

   void BoneRotator::ImposeBoneRotation(unsigned int boneId, const osg::Quat& rotation)
   {
      dtUtil::Log::GetInstance().LogMessage("Morvex::BoneRotator::ImposeBoneRotation", 133,
         "\n Impose bone rotation...\n", dtUtil::Log::LOG_DEBUG);
      // Tracks are looked up by core bone id; an untracked bone or a missing animation makes the
      // call do nothing.
      CalCoreTrack* track = mAnimation.get() != nullptr ? mAnimation->getCoreTrack(static_cast<int>(boneId)) : nullptr;
      CalCoreKeyframe* keyframe = track != nullptr && track->getCoreKeyframeCount() > 0 ? track->getCoreKeyframe(0)
                                                                                         : nullptr;
      if (keyframe == nullptr)
      {
         return;
      }
      // The new rotation is multiplied onto the keyframe's current one, so calls accumulate:
      // imposing 10 degrees about one axis twice gives 20.
      CalQuaternion turned = keyframe->getRotation();
      turned *= CalQuaternion(static_cast<float>(rotation.x()), static_cast<float>(rotation.y()),
                              static_cast<float>(rotation.z()), static_cast<float>(rotation.w()));
      keyframe->setRotation(turned);
   }

   void BoneRotator::ImposeBoneRotation(unsigned int boneId, const osg::Vec3f& hpr)
   {
      osg::Quat rotation;
      HPRtoQuaternion(hpr, rotation);
      ImposeBoneRotation(boneId, rotation);
   }

   void BoneRotator::HPRtoQuaternion(const osg::Vec3f& hpr, osg::Quat& rotation) const
   {
      // hpr holds degrees about X, Y and Z, combined by osg::Quat::makeRotate into one quaternion;
      // (90, 0, 0) gives a quarter turn about X.
      rotation.makeRotate(ToRadians(hpr.x()), osg::Vec3f(1.0f, 0.0f, 0.0f),
                          ToRadians(hpr.y()), osg::Vec3f(0.0f, 1.0f, 0.0f),
                          ToRadians(hpr.z()), osg::Vec3f(0.0f, 0.0f, 1.0f));
   }

   void BoneRotator::ClearBoneRotation()
   {
      // Nothing to undo without an animation or when Init added no tracks.
      if (mAnimation.get() == nullptr || mAnimation->getTrackCount() == 0)
      {
         return;
      }
      // The mixer's action refers to the animation: stop it before the animation
      // can go away, or the next frame would read freed memory.
      CalModel* instance = mModel.valid() ? mModel->GetCalModel() : nullptr;
      if (instance != nullptr && instance->getMixer() != nullptr)
      {
         instance->getMixer()->removeAction(mDummyAnimationId);
      }
      // Tracks are freed before the core model unloads the animation and releases its id.
      dtAnim::FreeAnimationTracks(*mAnimation);
      if (mModel.valid() && mModel->GetCalCoreModel() != nullptr)
      {
         mModel->GetCalCoreModel()->unloadCoreAnimation(mDummyAnimationId);
      }
   }
}
