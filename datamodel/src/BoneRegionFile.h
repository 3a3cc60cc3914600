#ifndef OSTREL_BONEREGIONFILE_H
#define OSTREL_BONEREGIONFILE_H

#include <Ostrel/BoneTag.h>

#include <functional>
#include <istream>
#include <map>
#include <string>

class CalCoreSkeleton;

namespace Ostrel
{
   /// Bone name to region name, from a description file's body-region section.
   typedef std::map<std::string, std::string> BoneRegionMap;

   /// True when line begins with prefix.
   bool StartsWith(const std::string& line, const std::string& prefix);

   /// Next line without its line feed (or carriage return); false when nothing
   /// was left to read.
   bool ReadLine(std::istream& file, std::string& line);

   /// Next line without its line feed (or carriage return); false for a last
   /// line read together with the end of the file, which is not an entry of the
   /// description files' sections.
   bool ReadEntryLine(std::istream& file, std::string& line);

   /// Receives one section entry: the text before the line's first blank or tab,
   /// and the rest of the line without its outer blanks and tabs.
   typedef std::function<void(const std::string& head, const std::string& rest)> SectionEntryHandler;

   /// Hands every entry line of a description-file section to the handler: the
   /// lines after the first one beginning with begin, up to the first one
   /// beginning with end. Lines without a blank or tab hold no entry and are skipped.
   void ReadSection(std::istream& file, const std::string& begin, const std::string& end,
                    const SectionEntryHandler& handler);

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
