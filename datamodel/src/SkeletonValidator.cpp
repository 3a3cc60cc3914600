/*
 * Classifies a skeleton against the bone group descriptions and keeps its type for later lookups,
 * such as MeshGroupLoader's choice of region file. One shared instance holds the most recent
 * result.
 */
#include <Ostrel/SkeletonValidator.h>

#include "BoneRegionFile.h"

#include <dtCore/refptr.h>

#include <iostream>

namespace Ostrel
{
   SkeletonValidator::SkeletonValidator()
      : mSkeletonType(0)
   {
   }

   SkeletonValidator::~SkeletonValidator() = default;

   SkeletonValidator* SkeletonValidator::GetInstance()
   {
      // Created on first use and kept alive by the static reference until exit.
      static dtCore::RefPtr<SkeletonValidator> instance = new SkeletonValidator;
      return instance.get();
   }

   bool SkeletonValidator::ValidateSkeletonModel(CalCoreSkeleton* skeleton)
   {
      Clear();
      mUnmatchedBone.clear();
      if (skeleton == nullptr)
      {
         return false;
      }
      const Classification result =
         ClassifySkeleton(skeleton, mBoneGroupMap, "Ostrel::SkeletonValidator::ValidateSkeletonModel");
      // A failed classification leaves mSkeletonType at its previous value, which is 0 in a fresh
      // instance.
      if (result.type >= 0)
      {
         mSkeletonType = result.type;
         return true;
      }
      // A file error has no bone to report; only a mismatch records and prints the unmatched bone.
      if (!result.fileError)
      {
         mUnmatchedBone = result.unmatchedBone;
         std::cout << " Bone not matched: " << result.unmatchedBone << std::endl;
      }
      return false;
   }
}
