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

      bool StartsWith(const std::string& line, const std::string& prefix)
      {
         return line.compare(0, prefix.size(), prefix) == 0;
      }

      /// Next line without its line feed (or carriage return); false for a last
      /// line read together with the end of the file, which is not an entry.
      bool ReadEntryLine(std::istream& file, std::string& line)
      {
         if (!std::getline(file, line) || file.eof())
         {
            return false;
         }
         if (!line.empty() && line.back() == '\r')
         {
            line.pop_back();
         }
         return true;
      }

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
               unmatchedBone = bone->getName();
               groups.clear();
               return false;
            }
            const float length = skeleton->getCoreBone(bone->getName())->getTranslationBoneSpace().length();
            groups[region->second].push_back(BoneTag{bone->getName(), length});
         }
         return true;
      }
   }

   void ReadBoneRegionSection(std::istream& file, BoneRegionMap& boneRegions)
   {
      std::string line;
      while (ReadEntryLine(file, line) && !StartsWith(line, "SECTION BODY REGION BONES"))
      {
      }
      while (ReadEntryLine(file, line) && !StartsWith(line, "END SECTION BODY REGION BONES"))
      {
         const std::string::size_type separator = line.find_first_of(BLANKS);
         if (separator == std::string::npos)
         {
            continue; // no region/bone pair on this line
         }
         const std::string bone = Kelvo::RemoveSpaces(line.substr(separator), BLANKS);
         boneRegions.emplace(bone, line.substr(0, separator));
      }
   }

   Classification ClassifySkeleton(CalCoreSkeleton* skeleton, BoneGroupMap& groups,
                                   const std::string& logSource)
   {
      Classification result;
      const DescriptionFileTable& files = GetDescriptionFileTable();
      for (int type = 0; type < static_cast<int>(files.size()); ++type)
      {
         std::ifstream file(files[type]);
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
