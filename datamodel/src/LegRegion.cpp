/*
 * Selects a region's bones during a skeleton walk. Predicate records each visited bone, but
 * empties the gathered list at a wide branch or a deep leaf, and never stops the walk. Names come
 * from the "LeftLeg" and "RightLeg" groups.
 */
#include <Ostrel/LegRegion.h>

namespace Ostrel
{
   LegRegion::LegRegion(CalCoreSkeleton* skeleton)
      : BodyRegion(skeleton)
   {
   }

   LegRegion::~LegRegion() = default;

   bool LegRegion::GetLegBoneNameList(std::list<std::string>& names, bool left, bool right) const
   {
      return GetSidedBoneNames("LeftLeg", "RightLeg", names, left, right);
   }

   bool LegRegion::Predicate(CalCoreBone* bone)
   {
      if (bone == nullptr)
      {
         return false;
      }
      const int children = CountChildren(bone);
      const int depth = GetTreeHeight();
      // A bone with three children at depth 2 empties the list, and so does a leaf at depth 9,
      // while a leaf at depth 8 is recorded.
      if ((children > 2 && depth > 1) || (children == 0 && depth > 8))
      {
         mBoneList.clear();
      }
      else
      {
         RecordBone(bone, mBoneList);
      }
      // The walk always covers the whole subtree.
      return false;
   }
}
