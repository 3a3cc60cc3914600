#ifndef OSTREL_HANDREGION_H
#define OSTREL_HANDREGION_H

#include <Ostrel/BodyRegion.h>

namespace Ostrel
{
   /// The hands: the bones of regions "LeftHand" and "RightHand". Only the
   /// name list works: the walk is always given no skeleton.
   class HandRegion : public BodyRegion
   {
   public:
      explicit HandRegion(CalCoreSkeleton* skeleton);

      std::set<int>& GetBoneList() override { return mBoneList; }

      /// The left and/or right hand bone names, left first; false when a
      /// requested side has no bones.
      bool GetHandBoneNameList(std::list<std::string>& names, bool left, bool right) const;

   protected:
      virtual ~HandRegion();

      bool Predicate(CalCoreBone* bone) override;

   private:
      std::set<int> mBoneList;
   };
}

#endif
