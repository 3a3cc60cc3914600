/*
 * Compares only the name the probe sets; a probe with both names set, or neither, matches nothing.
 */
#include <Ostrel/JointBoneMatch.h>

namespace Ostrel
{
   bool JointBoneMatch::operator==(const JointBoneMatch& probe) const
   {
      if (probe.bone.empty() == probe.joint.empty())
      {
         return false;
      }
      return probe.bone.empty() ? joint == probe.joint : bone == probe.bone;
   }
}
