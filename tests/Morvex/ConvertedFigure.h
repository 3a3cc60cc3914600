#ifndef ZEMBRIN_TESTS_CONVERTEDFIGURE_H
#define ZEMBRIN_TESTS_CONVERTEDFIGURE_H

// The shipped sample exports, converted by Trandle once per test run.

#include <ConvertedSample.h>
#include <TestFiles.h>

#include <Kelvo/Paths.h>
#include <Morvex/ConverterManager.h>
#include <Ostrel/SkeletonValidator.h>
#include <Ostrel/JointBoneLookup.h>
#include <dtAnim/cal3ddatabase.h>

#include <cal3d/coremodel.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZembrinTest
{
   /// File names of the sample exports in zembrin_data/ramsis_exp, sorted.
   inline std::vector<std::string> SampleExports()
   {
      std::vector<std::string> names;
      const std::filesystem::path folder = std::filesystem::path(ZEMBRIN_SOURCE_DIR) / "zembrin_data" / "ramsis_exp";
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      {
         if (entry.path().extension() == ".exp")
         {
            names.push_back(entry.path().filename().string());
         }
      }
      std::sort(names.begin(), names.end());
      return names;
   }

   /// Character XML of the converted sample (converted on first use, kept in a
   /// temporary folder until the tests end); empty when the conversion failed.
   inline std::string ConvertedSampleCharacter(const std::string& exportName)
   {
      static std::map<std::string, std::string> characters;
      static std::vector<std::unique_ptr<TempDir>> folders;
      const std::map<std::string, std::string>::const_iterator known = characters.find(exportName);
      if (known != characters.end())
      {
         return known->second;
      }
      folders.push_back(std::make_unique<TempDir>());
      const std::string character = ConvertSample(exportName, folders.back()->File("converted"));
      characters[exportName] = character;
      return character;
   }

   /// Loads the converted sample with the shipped data in effect: global paths
   /// from the working directory and the shipped joint-bone table.
   inline dtCore::RefPtr<dtAnim::Cal3DModelWrapper> LoadConvertedSample(const std::string& exportName)
   {
      const std::string character = ConvertedSampleCharacter(exportName);
      if (character.empty())
      {
         ADD_FAILURE() << exportName << " could not be converted";
         return nullptr;
      }
      Kelvo::SetGlobalPaths();
      Ostrel::JointBoneLookup::GetInstance()->LoadJointBoneMatches(Kelvo::GetJointBonePath());
      return dtAnim::Cal3DDatabase::GetInstance().Load(character);
   }

   /// A converted sample on the KORIMO skeleton, as the editor opens it, the
   /// validator describing it; null when it could not be made.
   inline dtCore::RefPtr<dtAnim::Cal3DModelWrapper> LoadKorimoSample(const std::string& sample)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = LoadConvertedSample(sample);
      if (!model.valid())
      {
         return nullptr;
      }
      dtCore::RefPtr<Morvex::ConverterManager> converter = new Morvex::ConverterManager(model.get());
      if (!converter->ConvertAvatar() ||
          !Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(model->GetCalCoreModel()->getCoreSkeleton()))
      {
         return nullptr;
      }
      return model;
   }
}

/// Skips the current test when no sample export is shipped.
#define ZEMBRIN_REQUIRE_SAMPLES()                                                                    \
   if (ZembrinTest::SampleExports().empty())                                                         \
   {                                                                                                 \
      GTEST_SKIP() << "No sample export in " ZEMBRIN_SOURCE_DIR "/zembrin_data/ramsis_exp";          \
   }

#endif
