#ifndef OSTREL_JOINTBONELOOKUP_H
#define OSTREL_JOINTBONELOOKUP_H

#include <Ostrel/JointBoneMatch.h>

#include <osg/Referenced>

#include <string>
#include <vector>

namespace Ostrel
{
   /// The joint-bone equivalence table (joint_bone.dat), looked up by either side.
   class JointBoneLookup : public osg::Referenced
   {
   public:
      typedef std::vector<JointBoneMatch> MatchVector;

      /// Created and loaded from Kelvo::GetJointBonePath() on first call, so the
      /// global paths must have been set before.
      static JointBoneLookup* GetInstance();

      /// Replaces the table by the file's rows; false (empty table) when the file
      /// cannot be opened.
      bool LoadJointBoneMatches(const std::string& path);

      MatchVector& GetMatchesVector() { return mMatches; }

      /// First row whose joint is name, or the end of the rows.
      MatchVector::const_iterator JointLookup(const std::string& name) const;
      /// First row whose bone is name, or the end of the rows.
      MatchVector::const_iterator BoneLookup(const std::string& name) const;

   protected:
      JointBoneLookup();
      virtual ~JointBoneLookup();

   private:
      MatchVector::const_iterator Find(const JointBoneMatch& probe) const;

      MatchVector mMatches;
   };
}

#endif
