#ifndef ZEMBRIN_TESTS_DESCRIPTIONSCOPE_H
#define ZEMBRIN_TESTS_DESCRIPTIONSCOPE_H

// Private description files for tests of the body-region users: writes them into
// a temporary folder, points the description file table at them, and restores
// the table (and empties the validator's bone groups) afterwards.

#include "TestFiles.h"

#include <Ostrel/DescriptionFiles.h>
#include <Ostrel/SkeletonValidator.h>

#include <string>
#include <utility>
#include <vector>

namespace ZembrinTest
{
   typedef std::vector<std::pair<std::string, std::string>> RegionEntries;

   /// A description file: a body-region section (region, bone) and a
   /// mesh-region section (region, mesh), tab-separated.
   inline std::string DescriptionText(const RegionEntries& bones, const RegionEntries& meshes)
   {
      std::string text = "Test description\nSECTION BODY REGION BONES\n";
      for (const auto& entry : bones)
      {
         text += entry.first + "\t" + entry.second + "\n";
      }
      text += "END SECTION BODY REGION BONES\nSECTION MESH REGION\n";
      for (const auto& entry : meshes)
      {
         text += entry.first + "\t" + entry.second + "\n";
      }
      return text + "END SECTION MESH REGION\n";
   }

   class DescriptionScope
   {
   public:
      DescriptionScope(const std::string& ramsis, const std::string& korimo)
         : mSaved(Ostrel::GetDescriptionFileTable())
      {
         WriteText(mDir.File("ramsis.dat"), ramsis);
         WriteText(mDir.File("korimo.dat"), korimo);
         Ostrel::GetDescriptionFileTable() = {mDir.File("ramsis.dat"), mDir.File("korimo.dat")};
      }
      ~DescriptionScope()
      {
         Ostrel::GetDescriptionFileTable() = mSaved;
         Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr);
      }
      DescriptionScope(const DescriptionScope&) = delete;
      DescriptionScope& operator=(const DescriptionScope&) = delete;

      std::string File(const std::string& name) const { return mDir.File(name); }

   private:
      TempDir mDir;
      Ostrel::DescriptionFileTable mSaved;
   };
}

#endif
