/*
 * Holds the depth-first walk shared by the body regions and the name lookups they answer with.
 * SelectBodyRegion walks from a bone through its children, raising the tree height on the way down
 * and lowering it on the way back, and asks the subclass Predicate about each bone; the first true
 * ends the whole walk. Names come instead from the validator singleton's bone group map, which
 * only a successful validation fills.
 */
#include <Ostrel/BodyRegion.h>

#include <Ostrel/SkeletonValidator.h>

#include <cal3d/corebone.h>
#include <cal3d/coreskeleton.h>

namespace Ostrel
{
   namespace
   {
      void AppendNames(const std::vector<BoneTag>& tags, std::list<std::string>& names)
      {
         for (const BoneTag& tag : tags)
         {
            names.push_back(tag.name);
         }
      }
   }

   BodyRegion::BodyRegion(CalCoreSkeleton* skeleton)
      : mTreeHeight(0)
      , mSkeleton(skeleton)
      , mValidator(SkeletonValidator::GetInstance())
   {
   }

   BodyRegion::~BodyRegion() = default;

   // The walked set is new on each call, but the tree height is not reset, so it carries on from
   // where the last walk left it.
   bool BodyRegion::SelectBodyRegion(CalCoreBone* bone, int)
   {
      std::set<const CalCoreBone*> walked;
      return SelectFrom(bone, walked);
   }

   bool BodyRegion::SelectFrom(CalCoreBone* bone, std::set<const CalCoreBone*>& walked)
   {
      // A child list that loops would lead back to a bone already walked.
      if (bone == nullptr || mSkeleton == nullptr || !walked.insert(bone).second)
      {
         return false;
      }
      ++mTreeHeight;
      // On a match the height is left as it is, counting the bones on the path down to this one.
      if (Predicate(bone))
      {
         return true;
      }
      for (int childId : bone->getListChildId())
      {
         if (SelectFrom(mSkeleton->getCoreBone(childId), walked))
         {
            return true;
         }
      }
      --mTreeHeight;
      return false;
   }

   void BodyRegion::SetTreeHeight(int height)
   {
      mTreeHeight = height;
   }

   int BodyRegion::CountChildren(CalCoreBone* bone)
   {
      return static_cast<int>(bone->getListChildId().size());
   }

   void BodyRegion::RecordBone(CalCoreBone* bone, std::set<int>& bones) const
   {
      bones.insert(mSkeleton->getCoreBoneId(bone->getName()));
   }

   bool BodyRegion::GetRegionBoneNames(const std::string& region, std::list<std::string>& names) const
   {
      BoneGroupMap& groups = mValidator->GetBoneGroupMap();
      if (groups.empty())
      {
         return false;
      }
      // A region missing from the description gets an empty entry here.
      const std::vector<BoneTag>& tags = groups[region];
      if (tags.empty())
      {
         return false;
      }
      names.clear();
      AppendNames(tags, names);
      return true;
   }

   bool BodyRegion::GetSidedBoneNames(const std::string& leftRegion, const std::string& rightRegion,
                                      std::list<std::string>& names, bool left, bool right) const
   {
      BoneGroupMap& groups = mValidator->GetBoneGroupMap();
      if (groups.empty())
      {
         return false;
      }
      // Names are cleared only once the map is known to be non-empty. A missing right group after
      // a present left one returns false with the left names already in names, and asking for
      // neither side gives true with an empty list.
      names.clear();
      if (left)
      {
         const std::vector<BoneTag>& tags = groups[leftRegion];
         if (tags.empty())
         {
            return false;
         }
         AppendNames(tags, names);
      }
      if (!right)
      {
         return true;
      }
      const std::vector<BoneTag>& tags = groups[rightRegion];
      if (tags.empty())
      {
         return false;
      }
      AppendNames(tags, names);
      return true;
   }
}
