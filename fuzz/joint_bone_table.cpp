// The joint-bone equivalence table.
#include <Ostrel/JointBoneLookup.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   Ostrel::JointBoneLookup* table = Ostrel::JointBoneLookup::GetInstance();
   // The loader takes a path, so the input goes through a scratch file.
   table->LoadJointBoneMatches(ZembrinFuzz::WriteScratch("joint_bone.dat", data, size));
   // Every accepted match is looked up by its joint and by its bone.
   for (const Ostrel::JointBoneMatch& match : table->GetMatchesVector())
   {
      table->JointLookup(match.joint);
      table->BoneLookup(match.bone);
   }
   return 0;
}
