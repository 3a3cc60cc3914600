/*
 * Finds head bones in the BodyRegion walk by counting levels from the last junction, and answers
 * head names from the validator's Head group.
 */
#include <Ostrel/HeadRegion.h>

namespace Ostrel
{
   HeadRegion::HeadRegion(CalCoreSkeleton* skeleton)
      : BodyRegion(skeleton)
      , mJunctionCount(0)
   {
   }

   HeadRegion::~HeadRegion() = default;

   bool HeadRegion::GetHeadBoneNameList(std::list<std::string>& names) const
   {
      return GetRegionBoneNames("Head", names);
   }

   bool HeadRegion::Predicate(CalCoreBone* bone)
   {
      if (bone == nullptr)
      {
         return false;
      }
      const int children = CountChildren(bone);
      const int depth = GetTreeHeight();
      if ((children == 3 || children == 4) && depth > 1)
      {
         // A junction (shoulders, hips): the head starts above it.
         ++mJunctionCount;
         // Resetting the height makes the junction's children depth 1, so the head chain is at
         // most three bones: a leaf at depth 3 is recorded and ends the walk, while a deeper bone
         // clears the list.
         SetTreeHeight(0);
         mBoneList.clear();
         return false;
      }
      if (depth > 3)
      {
         mBoneList.clear();
         return false;
      }
      RecordBone(bone, mBoneList);
      return children == 0;
   }
}
