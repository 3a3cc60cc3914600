/*
 * Builds a skeleton with the target skeleton's bones and hierarchy but with joint positions taken
 * from the input skeleton, guided by the shared joint/bone lookup table. PerformRetargeting runs
 * the steps in a fixed order over member state: it copies the target into the output skeleton,
 * moves each bone whose table row names an input joint onto that joint, and zeroes bones without
 * an equivalent while collecting the childless ones. It then places the middle and lower torso
 * from the upper torso and puts the collected leaves on their parents. Last, it rederives relative
 * translations from bone-space translations, walking down from bone 0. Rotations are reset to
 * identity throughout, so the result carries translations only.
 */
#include <Morvex/SkeletonRetarget.h>

#include <Ostrel/JointBoneLookup.h>
#include <dtUtil/log.h>

#include <cal3d/corebone.h>

namespace Morvex
{
   namespace
   {
      // Source name attached to every log message this file writes.
      const char* const LOG_SOURCE = "Morvex::SkeletonRetarget::PerformRetargeting";

      /// The table's joint text for a target bone without RAMSIS equivalent.
      const char* const NO_EQUIVALENT = "\"\"";

      // Quaternion components in the order x, y, z, w, so w = 1 is no rotation.
      const CalQuaternion IDENTITY(0.0f, 0.0f, 0.0f, 1.0f);
      const CalVector ZERO(0.0f, 0.0f, 0.0f);
   }

   // The output skeleton starts empty and is filled by InitOutputSkeleton.
   SkeletonRetarget::SkeletonRetarget(dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
      , mOutputSkeleton(new CalCoreSkeleton)
      , mJointBoneTable(Ostrel::JointBoneLookup::GetInstance())
   {
   }

   SkeletonRetarget::SkeletonRetarget(const SkeletonRetarget& other) = default;

   SkeletonRetarget& SkeletonRetarget::operator=(const SkeletonRetarget& other) = default;

   SkeletonRetarget::~SkeletonRetarget() = default;

   // Each step reads what the previous one wrote into mOutputSkeleton, so the order of the calls
   // matters. For example, torso placement must follow the table copy that sets the upper torso.
   cal3d::RefPtr<CalCoreSkeleton> SkeletonRetarget::PerformRetargeting(cal3d::RefPtr<CalCoreSkeleton> input,
                                                                       cal3d::RefPtr<CalCoreSkeleton> target)
   {
      // If either skeleton is missing, nothing is touched and an empty pointer is returned.
      if (!input || !target)
      {
         dtUtil::Log::GetInstance().LogMessage(LOG_SOURCE, __LINE__,
            "Retargeting operation could not be performed. Ramsis or Humanoid Skeleton were invalid cal3d skeletons.",
            dtUtil::Log::LOG_ERROR);
         return cal3d::RefPtr<CalCoreSkeleton>();
      }
      dtUtil::Log::GetInstance().LogMessage(LOG_SOURCE, __LINE__, "\nSkeleton converstion applied...\n",
                                            dtUtil::Log::LOG_DEBUG);
      // Kept in members because the later steps read both skeletons from there.
      mInputSkeleton = input;
      mTargetSkeleton = target;
      InitOutputSkeleton();
      RetargetEquivalentBones();
      RetargetUnequivalentBones();
      RetargetExtremityBones();
      // Bones with a missing parent, and their subtrees, keep the relative translation set
      // earlier.
      UpdateBoneTranslation(0);
      mOutputSkeleton->calculateState();
      return mOutputSkeleton;
   }

   // Null target bones are skipped. Parent and child ids are copied as they are, and each name is
   // mapped to the id the bone had in the target.
   void SkeletonRetarget::InitOutputSkeleton()
   {
      for (CalCoreBone* targetBone : mTargetSkeleton->getVectorCoreBone())
      {
         if (targetBone == nullptr)
         {
            continue;
         }
         CalCoreBone* bone = new CalCoreBone(targetBone->getName());
         const int targetId = mTargetSkeleton->getCoreBoneId(targetBone->getName());
         CopyBonePosition(bone, targetBone);
         bone->setParentId(targetBone->getParentId());
         for (const int child : targetBone->getListChildId())
         {
            bone->addChildId(child);
         }
         bone->setCoreSkeleton(mOutputSkeleton.get());
         mOutputSkeleton->addCoreBone(bone);
         mOutputSkeleton->mapCoreBoneName(targetId, bone->getName());
      }
      mOutputSkeleton->calculateState();
   }

   // Rows whose bone is not in the output skeleton are skipped. If the named input joint does not
   // exist, CopyBonePosition returns early and the bone keeps the target's position.
   void SkeletonRetarget::RetargetEquivalentBones()
   {
      for (const Ostrel::JointBoneMatch& row : mJointBoneTable->GetMatchesVector())
      {
         const int boneId = mOutputSkeleton->getCoreBoneId(row.bone);
         CalCoreBone* bone = mOutputSkeleton->getCoreBone(boneId);
         if (bone == nullptr)
         {
            continue;
         }
         if (row.joint != NO_EQUIVALENT)
         {
            CopyBonePosition(bone, mInputSkeleton->getCoreBone(row.joint));
            continue;
         }
         SetDefaultBonePosition(bone);
         // Only childless zeroed bones are recorded; RetargetExtremityBones later places them on
         // their parents.
         if (bone->getListChildId().empty())
         {
            mExtremityBones.push_back(boneId);
         }
      }
   }

   void SkeletonRetarget::RetargetUnequivalentBones()
   {
      CalCoreBone* upper = mOutputSkeleton->getCoreBone("UpperTorso_j");
      CalCoreBone* middle = mOutputSkeleton->getCoreBone("MiddleTorso_j");
      CalCoreBone* lower = mOutputSkeleton->getCoreBone("LowerTorso_j");
      CalCoreBone* pelvis = mOutputSkeleton->getCoreBone("Pelvis_j");
      // Any of the four torso bones missing leaves the torso as the table copy made it.
      if (upper == nullptr || middle == nullptr || lower == nullptr || pelvis == nullptr)
      {
         return;
      }
      // The middle torso sits where the upper torso hangs from; the lower torso
      // halfway between that point and the origin.
      const CalVector middleBoneSpace = upper->getTranslationBoneSpace() + upper->getTranslation();
      middle->setTranslationBoneSpace(middleBoneSpace);
      lower->setTranslationBoneSpace(middleBoneSpace / 2.0f);
      lower->setTranslation(lower->getTranslationBoneSpace() * -1.0f);
      middle->setTranslation(middleBoneSpace - lower->getTranslationBoneSpace());
   }

   void SkeletonRetarget::RetargetExtremityBones()
   {
      for (const int boneId : mExtremityBones)
      {
         CalCoreBone* bone = mOutputSkeleton->getCoreBone(boneId);
         if (bone == nullptr || bone->getParentId() == -1)
         {
            continue;
         }
         CalCoreBone* parent = mOutputSkeleton->getCoreBone(bone->getParentId());
         if (parent != nullptr)
         {
            bone->setTranslation(ZERO);
            // The leaf coincides with its parent. UpdateBoneTranslation skips childless bones, so
            // this zero translation stands.
            bone->setTranslationBoneSpace(parent->getTranslationBoneSpace());
         }
      }
   }

   // Each bone's relative translation becomes its parent's bone-space translation minus its own.
   // For example, parent (0,0,-10) and child (0,0,-14) give (0,0,4).
   void SkeletonRetarget::UpdateBoneTranslation(int boneId)
   {
      // Walks the hierarchy with an explicit stack and visits every bone at most
      // once, so a corrupt child list that loops cannot recurse without end.
      std::vector<int> pending(1, boneId);
      std::vector<bool> visited(mOutputSkeleton->getVectorCoreBone().size(), false);
      while (!pending.empty())
      {
         const int id = pending.back();
         pending.pop_back();
         CalCoreBone* bone = mOutputSkeleton->getCoreBone(id);
         if (bone == nullptr || visited[id] || bone->getListChildId().empty())
         {
            continue;
         }
         visited[id] = true;
         if (bone->getParentId() != -1)
         {
            CalCoreBone* parent = mOutputSkeleton->getCoreBone(bone->getParentId());
            if (parent == nullptr)
            {
               continue;
            }
            bone->setTranslation(parent->getTranslationBoneSpace() - bone->getTranslationBoneSpace());
         }
         const std::list<int>& children = bone->getListChildId();
         // Children are pushed in reverse so that they are popped in list order.
         pending.insert(pending.end(), children.rbegin(), children.rend());
      }
   }

   void SkeletonRetarget::CopyBonePosition(CalCoreBone* destination, CalCoreBone* source) const
   {
      if (destination == nullptr || source == nullptr)
      {
         return;
      }
      // Rotations are not copied but set to identity, so only the source's translations carry
      // over.
      destination->setTranslation(source->getTranslation());
      destination->setTranslationBoneSpace(source->getTranslationBoneSpace());
      destination->setRotation(IDENTITY);
      destination->setRotationBoneSpace(IDENTITY);
   }

   // There is no null check; the caller passes only bones it has already checked.
   void SkeletonRetarget::SetDefaultBonePosition(CalCoreBone* bone) const
   {
      bone->setTranslation(ZERO);
      bone->setTranslationBoneSpace(ZERO);
      bone->setRotation(IDENTITY);
      bone->setRotationBoneSpace(IDENTITY);
   }
}
