/*
 * Classifies a skeleton against the description files and keeps the matched type and its bone
 * groups.
 */
#include <Ostrel/InputModelValidator.h>

#include <Ostrel/DescriptionFiles.h>

#include "BoneRegionFile.h"

#include <dtCore/refptr.h>

namespace Ostrel
{
   InputModelValidator::InputModelValidator()
      : mModelType(0)
   {
   }

   InputModelValidator::~InputModelValidator() = default;

   InputModelValidator* InputModelValidator::GetInstance()
   {
      static dtCore::RefPtr<InputModelValidator> instance = new InputModelValidator;
      return instance.get();
   }

   bool InputModelValidator::ValidateSkeletonModel(CalCoreSkeleton* skeleton)
   {
      // Cleared before the null check, so a null skeleton leaves no groups and the type unchanged;
      // a description file that cannot be opened also keeps the previous type.
      Clear();
      if (skeleton == nullptr)
      {
         return false;
      }
      const Classification result =
         ClassifySkeleton(skeleton, mBoneGroupMap, "Ostrel::InputModelValidator::ValidateSkeletonModel");
      if (result.type >= 0)
      {
         mModelType = result.type;
         return true;
      }
      if (!result.fileError)
      {
         mModelType = SKELETON_UNKNOWN;
      }
      return false;
   }
}
