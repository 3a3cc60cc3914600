#ifndef OSTREL_BONEREGIONFILE_H
#define OSTREL_BONEREGIONFILE_H

#include <Ostrel/BoneTag.h>

#include <istream>
#include <map>
#include <string>

class CalCoreSkeleton;

namespace Ostrel
{
   /// Bone name to region name, from a description file's body-region section.
   typedef std::map<std::string, std::string> BoneRegionMap;

   /// Reads the body-region section; the first entry of a bone name wins.
   void ReadBoneRegionSection(std::istream& file, BoneRegionMap& boneRegions);

   /// Outcome of matching a skeleton against the description files.
   struct Classification
   {
      bool fileError = false;     ///< a description file could not be opened
      int type = -1;              ///< index of the matched file, -1 when none matched
      std::string unmatchedBone;  ///< first unknown bone of the last file tried
   };

   /// Matches the skeleton's bones against each description file in table order
   /// and groups them by region; groups is empty unless a file matched.
   Classification ClassifySkeleton(CalCoreSkeleton* skeleton, BoneGroupMap& groups,
                                   const std::string& logSource);
}

#endif
