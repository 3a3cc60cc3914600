/*
 * Holds the bone and joint name pairs from the joint-bone equivalence section of the file at
 * Kelvo::GetJointBonePath, read once when the singleton is first asked for. JointLookup and
 * BoneLookup search the pairs in file order with a probe that sets only one name, relying on
 * JointBoneMatch's equality to compare that name alone. Either gives end() when no pair matches.
 */
#include <Ostrel/JointBoneLookup.h>

#include "BoneRegionFile.h"

#include <Kelvo/Paths.h>
#include <Kelvo/StringUtils.h>
#include <dtCore/refptr.h>
#include <dtUtil/log.h>

#include <algorithm>
#include <fstream>

namespace Ostrel
{
   namespace
   {
      JointBoneMatch ParseRow(const std::string& line)
      {
         const std::string::size_type comma = line.find(',');
         // Text before the first comma is the bone and the rest the joint, so "Arm1,J_arm" gives
         // bone Arm1 and joint J_arm. Without a comma the bone is the whole line and the joint is
         // that same text passed through RemoveSpaces.
         const std::string joint = comma == std::string::npos ? line : line.substr(comma + 1);
         return JointBoneMatch{line.substr(0, comma), Kelvo::RemoveSpaces(joint, " \t")};
      }
   }

   JointBoneLookup::JointBoneLookup()
   {
      LoadJointBoneMatches(Kelvo::GetJointBonePath());
   }

   JointBoneLookup::~JointBoneLookup() = default;

   JointBoneLookup* JointBoneLookup::GetInstance()
   {
      static dtCore::RefPtr<JointBoneLookup> instance = new JointBoneLookup;
      return instance.get();
   }

   bool JointBoneLookup::LoadJointBoneMatches(const std::string& path)
   {
      // Emptied first, so an unreadable file leaves no pairs to find.
      mMatches.clear();
      std::ifstream file(path);
      if (!file.is_open())
      {
         dtUtil::Log::GetInstance().LogMessage("Ostrel::JointBoneLookup::LoadJointBoneMatches", __LINE__,
            "Error: file could not be opened.", dtUtil::Log::LOG_ERROR);
         return false;
      }
      std::string line;
      while (ReadEntryLine(file, line) && !StartsWith(line, "SECTION JOINT BONES EQUIVALENCE"))
      {
      }
      while (ReadEntryLine(file, line) && !StartsWith(line, "END SECTION JOINT BONES EQUIVALENCE"))
      {
         mMatches.push_back(ParseRow(line));
      }
      return true;
   }

   JointBoneLookup::MatchVector::const_iterator JointBoneLookup::JointLookup(const std::string& name) const
   {
      return Find(JointBoneMatch{std::string(), name});
   }

   JointBoneLookup::MatchVector::const_iterator JointBoneLookup::BoneLookup(const std::string& name) const
   {
      return Find(JointBoneMatch{name, std::string()});
   }

   JointBoneLookup::MatchVector::const_iterator JointBoneLookup::Find(const JointBoneMatch& probe) const
   {
      return std::find(mMatches.begin(), mMatches.end(), probe);
   }
}
