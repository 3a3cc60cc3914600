#ifndef OSTREL_BODYREGION_H
#define OSTREL_BODYREGION_H

#include <osg/Referenced>

#include <list>
#include <set>
#include <string>

class CalCoreBone;
class CalCoreSkeleton;

namespace Ostrel
{
   class SkeletonValidator;

   /// The bones of one part of the body. By name: the region's bone names from
   /// the bone group map of the last skeleton validation. By topology: a
   /// depth-first walk from a start bone that records bone ids as the derived
   /// class's predicate decides.
   class BodyRegion : public osg::Referenced
   {
   public:
      /// Walks the subtree of bone (depth in the tree height, 1 at bone); true
      /// as soon as the predicate accepts a bone. depth is not used. A bone met
      /// again (a child list that loops) is not walked twice.
      bool SelectBodyRegion(CalCoreBone* bone, int depth = 0);

      /// The bone ids collected by the walk.
      virtual std::set<int>& GetBoneList() = 0;

   protected:
      explicit BodyRegion(CalCoreSkeleton* skeleton);
      virtual ~BodyRegion();

      virtual bool Predicate(CalCoreBone* bone) = 0;

      void SetTreeHeight(int height);
      int GetTreeHeight() const { return mTreeHeight; }
      /// Number of entries in the bone's child list.
      static int CountChildren(CalCoreBone* bone);
      /// Adds the bone's id in the walked skeleton to bones.
      void RecordBone(CalCoreBone* bone, std::set<int>& bones) const;

      /// Names of the region's bones; false when no skeleton was validated or
      /// the region has no bones (names untouched then).
      bool GetRegionBoneNames(const std::string& region, std::list<std::string>& names) const;
      /// Names of the left and/or right region's bones, left first; false when no
      /// skeleton was validated or a requested side has no bones.
      bool GetSidedBoneNames(const std::string& leftRegion, const std::string& rightRegion,
                             std::list<std::string>& names, bool left, bool right) const;

   private:
      bool SelectFrom(CalCoreBone* bone, std::set<const CalCoreBone*>& walked);

      int mTreeHeight;
      CalCoreSkeleton* mSkeleton;
      SkeletonValidator* mValidator;
   };
}

#endif
