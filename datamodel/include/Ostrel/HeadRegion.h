#ifndef OSTREL_HEADREGION_H
#define OSTREL_HEADREGION_H

#include <Ostrel/BodyRegion.h>

namespace Ostrel
{
   /// The head: the bones of region "Head".
   class HeadRegion : public BodyRegion
   {
   public:
      explicit HeadRegion(CalCoreSkeleton* skeleton);

      std::set<int>& GetBoneList() override { return mBoneList; }

      /// The head bone names in core-bone id order; false without them.
      bool GetHeadBoneNameList(std::list<std::string>& names) const;

   protected:
      virtual ~HeadRegion();

      bool Predicate(CalCoreBone* bone) override;

   private:
      int mJunctionCount;
      std::set<int> mBoneList;
   };
}

#endif
