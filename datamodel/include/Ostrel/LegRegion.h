#ifndef OSTREL_LEGREGION_H
#define OSTREL_LEGREGION_H

#include <Ostrel/BodyRegion.h>

namespace Ostrel
{
   /// The legs: the bones of regions "LeftLeg" and "RightLeg".
   class LegRegion : public BodyRegion
   {
   public:
      explicit LegRegion(CalCoreSkeleton* skeleton);

      std::set<int>& GetBoneList() override { return mBoneList; }

      /// The left and/or right leg bone names, left first; false when a
      /// requested side has no bones.
      bool GetLegBoneNameList(std::list<std::string>& names, bool left, bool right) const;

   protected:
      virtual ~LegRegion();

      bool Predicate(CalCoreBone* bone) override;

   private:
      std::set<int> mBoneList;
   };
}

#endif
