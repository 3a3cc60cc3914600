/*
 * Finds arm bones during BodyRegion's depth-first walk: Predicate treats each three-way branch as
 * the start of an arm and gathers bone ids below it, ending the walk after ten deep leaves, while
 * arm names come from the validator's LeftArm and RightArm groups.
 */
#include <Ostrel/ArmRegion.h>

namespace Ostrel
{
   ArmRegion::ArmRegion(CalCoreSkeleton* skeleton)
      : BodyRegion(skeleton)
      , mStarted(false)
      , mBranchDepth(0)
      , mLeafCount(0)
   {
   }

   ArmRegion::~ArmRegion() = default;

   bool ArmRegion::GetArmBoneNameList(std::list<std::string>& names, bool left, bool right) const
   {
      return GetSidedBoneNames("LeftArm", "RightArm", names, left, right);
   }

   bool ArmRegion::Predicate(CalCoreBone* bone)
   {
      if (bone == nullptr)
      {
         return false;
      }
      const int children = CountChildren(bone);
      const int depth = GetTreeHeight();
      if (depth != 1 && children == 3 && !mStarted)
      {
         mStarted = true;
         mBranchDepth = depth;
      }
      if (children == 3 && mStarted)
      {
         // Every three-way branch restarts the arm below it.
         mBranchDepth = depth;
         mBoneList.clear();
         return false;
      }
      // A leaf fewer than five levels below the last branch ends a short chain, so the bones
      // gathered so far are dropped.
      if (children == 0 && depth - mBranchDepth < 5)
      {
         mBoneList.clear();
         return false;
      }
      RecordBone(bone, mBoneList);
      if (children != 0 || depth - mBranchDepth <= 5)
      {
         return false;
      }
      // Only leaves more than five levels below the branch count; the tenth one ends the whole
      // walk.
      ++mLeafCount;
      return mLeafCount >= 10;
   }
}
