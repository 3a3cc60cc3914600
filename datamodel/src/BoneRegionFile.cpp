/*
 * Reads the bone-region section of the skeleton description files and classifies a skeleton by
 * them. ClassifySkeleton opens each file of the description table in turn and builds a
 * bone-to-region map from it with ReadBoneRegionSection. MatchSkeleton then requires every bone of
 * the skeleton to appear in that map. The first file that holds all of them gives the skeleton
 * type and the bone groups.
 */
#include "BoneRegionFile.h"

#include <Ostrel/DescriptionFiles.h>

#include <Kelvo/StringUtils.h>
#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/coreskeleton.h>

#include <fstream>

namespace Ostrel
{
   namespace
   {
      const std::string BLANKS = " \t";

      bool MatchSkeleton(CalCoreSkeleton* skeleton, const BoneRegionMap& boneRegions,
                         BoneGroupMap& groups, std::string& unmatchedBone)
      {
         for (CalCoreBone* bone : skeleton->getVectorCoreBone())
         {
            if (bone == nullptr)
            {
               continue;
            }
            const BoneRegionMap::const_iterator region = boneRegions.find(bone->getName());
            if (region == boneRegions.end())
            {
               // The first unknown bone ends the match and empties groups, so groups keeps only
               // what a full match built; on success groups is appended to, not cleared.
               unmatchedBone = bone->getName();
               groups.clear();
               return false;
            }
            // A bone's length is its segment's: from its parent's joint to its joint.
            const float length = bone->getTranslation().length();
            groups[region->second].push_back(BoneTag{bone->getName(), length});
         }
         return true;
      }
   }

   bool StartsWith(const std::string& line, const std::string& prefix)
   {
      return line.compare(0, prefix.size(), prefix) == 0;
   }

   bool ReadLine(std::istream& file, std::string& line)
   {
      if (!std::getline(file, line))
      {
         return false;
      }
      if (!line.empty() && line.back() == '\r')
      {
         line.pop_back();
      }
      return true;
   }

   bool ReadEntryLine(std::istream& file, std::string& line)
   {
      // A line read together with the end of the file gives false, so a last line without a line
      // feed is never handed on as an entry.
      return ReadLine(file, line) && !file.eof();
   }

   void ReadSection(std::istream& file, const std::string& begin, const std::string& end,
                    const SectionEntryHandler& handler)
   {
      std::string line;
      while (ReadEntryLine(file, line) && !StartsWith(line, begin))
      {
      }
      while (ReadEntryLine(file, line) && !StartsWith(line, end))
      {
         const std::string::size_type separator = line.find_first_of(BLANKS);
         if (separator == std::string::npos)
         {
            continue; // no head/rest pair on this line
         }
         // For "A  B C" the head is "A" and the rest is built from "  B C"; a line beginning with
         // a blank gives an empty head.
         handler(line.substr(0, separator), Kelvo::RemoveSpaces(line.substr(separator), BLANKS));
      }
   }

   void ReadBoneRegionSection(std::istream& file, BoneRegionMap& boneRegions)
   {
      ReadSection(file, "SECTION BODY REGION BONES", "END SECTION BODY REGION BONES",
                  [&boneRegions](const std::string& region, const std::string& bone)
                  { boneRegions.emplace(bone, region); });
   }

   Classification ClassifySkeleton(CalCoreSkeleton* skeleton, BoneGroupMap& groups,
                                   const std::string& logSource)
   {
      Classification result;
      const DescriptionFileTable& files = GetDescriptionFileTable();
      for (int type = 0; type < static_cast<int>(files.size()); ++type)
      {
         std::ifstream file(files[type]);
         // An unreadable file ends the classification at once, even when a later file would match,
         // and the result then keeps type -1.
         if (!file.is_open())
         {
            dtUtil::Log::GetInstance().LogMessage(logSource, __LINE__,
               "Error: Input model file could not be opened.", dtUtil::Log::LOG_ERROR);
            result.fileError = true;
            return result;
         }
         BoneRegionMap boneRegions;
         ReadBoneRegionSection(file, boneRegions);
         if (MatchSkeleton(skeleton, boneRegions, groups, result.unmatchedBone))
         {
            result.type = type;
            return result;
         }
      }
      return result;
   }
}
