#ifndef OSTREL_TORSOREGION_H
#define OSTREL_TORSOREGION_H

#include <Ostrel/BodyRegion.h>

namespace Ostrel
{
   /// The torso: the bones of region "Torso".
   class TorsoRegion : public BodyRegion
   {
   public:
      explicit TorsoRegion(CalCoreSkeleton* skeleton);

      std::set<int>& GetBoneList() override { return mBoneList; }

      /// The torso bone names in core-bone id order; false without them.
      bool GetTorsoBoneNameList(std::list<std::string>& names);

   protected:
      virtual ~TorsoRegion();

      bool Predicate(CalCoreBone* bone) override;

   private:
      int mBranchCount;
      std::set<int> mBoneList;
   };
}

#endif
