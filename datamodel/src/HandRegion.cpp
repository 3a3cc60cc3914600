/*
 * Hands are looked up by name alone: with no skeleton, SelectFrom stops before any bone, Predicate
 * never matches, and names come from the LeftHand and RightHand groups.
 */
#include <Ostrel/HandRegion.h>

namespace Ostrel
{
   HandRegion::HandRegion(CalCoreSkeleton* /*skeleton*/)
      : BodyRegion(nullptr) // hands are known by name only
   {
   }

   HandRegion::~HandRegion() = default;

   bool HandRegion::GetHandBoneNameList(std::list<std::string>& names, bool left, bool right) const
   {
      return GetSidedBoneNames("LeftHand", "RightHand", names, left, right);
   }

   bool HandRegion::Predicate(CalCoreBone* /*bone*/)
   {
      return false;
   }
}
