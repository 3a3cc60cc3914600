#ifndef OSTREL_SKELETONVALIDATOR_H
#define OSTREL_SKELETONVALIDATOR_H

#include <Ostrel/BoneTag.h>

#include <osg/Referenced>

#include <string>

class CalCoreSkeleton;

namespace Ostrel
{
   /// Tells whether a skeleton is a RAMSIS (0) or KORIMO (1) skeleton, by finding
   /// every bone in that skeleton's description file, and groups its bones by
   /// body region.
   class SkeletonValidator : public osg::Referenced
   {
   public:
      static SkeletonValidator* GetInstance();

      /// Classifies the skeleton and rebuilds the bone group map; true on a match.
      /// Without a match prints the first unknown bone and keeps the old type.
      bool ValidateSkeletonModel(CalCoreSkeleton* skeleton);
      /// Type of the last successful validation (0 before any).
      int GetSkeletonType() const { return mSkeletonType; }
      BoneGroupMap& GetBoneGroupMap() { return mBoneGroupMap; }
      /// The first bone that no description lists, after a failed validation;
      /// empty otherwise (also when a description file could not be read).
      const std::string& GetUnmatchedBone() const { return mUnmatchedBone; }

   protected:
      SkeletonValidator();
      virtual ~SkeletonValidator();

   private:
      void Clear() { mBoneGroupMap.clear(); }

      BoneGroupMap mBoneGroupMap;
      int mSkeletonType;
      std::string mUnmatchedBone;
   };
}

#endif
