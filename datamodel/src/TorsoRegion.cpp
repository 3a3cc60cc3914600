/*
 * Gathers a region's bones during a skeleton walk. Each visited bone is recorded, except that a
 * leaf at depth under 6 empties the list. The predicate turns true once a bone with more than two
 * children deeper than 2 has been recorded.
 */
#include <Ostrel/TorsoRegion.h>

namespace Ostrel
{
   TorsoRegion::TorsoRegion(CalCoreSkeleton* skeleton)
      : BodyRegion(skeleton)
      , mBranchCount(0)
   {
   }

   TorsoRegion::~TorsoRegion() = default;

   bool TorsoRegion::GetTorsoBoneNameList(std::list<std::string>& names)
   {
      return GetRegionBoneNames("Torso", names);
   }

   bool TorsoRegion::Predicate(CalCoreBone* bone)
   {
      if (bone == nullptr)
      {
         return false;
      }
      const int children = CountChildren(bone);
      const int depth = GetTreeHeight();
      if (depth < 6 && children == 0)
      {
         // A short dead end is no part of the spine: start again.
         mBoneList.clear();
         return false;
      }
      RecordBone(bone, mBoneList);
      // The branching bone is recorded before it is counted. For example, three children at depth
      // 3 make this call and every later call on the object return true, because the count only
      // grows here.
      if (children > 2 && depth > 2)
      {
         ++mBranchCount;
      }
      return mBranchCount >= 1;
   }
}
