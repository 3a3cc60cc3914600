#ifndef OSTREL_ARMREGION_H
#define OSTREL_ARMREGION_H

#include <Ostrel/BodyRegion.h>

namespace Ostrel
{
   /// The arms: the bones of regions "LeftArm" and "RightArm".
   class ArmRegion : public BodyRegion
   {
   public:
      explicit ArmRegion(CalCoreSkeleton* skeleton);

      std::set<int>& GetBoneList() override { return mBoneList; }

      /// The left and/or right arm bone names, left first; false when a
      /// requested side has no bones.
      bool GetArmBoneNameList(std::list<std::string>& names, bool left, bool right) const;

   protected:
      virtual ~ArmRegion();

      bool Predicate(CalCoreBone* bone) override;

   private:
      bool mStarted;
      int mBranchDepth;
      int mLeafCount;
      std::set<int> mBoneList;
   };
}

#endif
