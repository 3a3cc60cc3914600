// Adapting a deep copy of a character kept in memory gives exactly what
// adapting the character read again from its files gives.

#include <Morvex/CoreModelCopy.h>
#include <Morvex/IntelligentAvatar.h>

#include "ConvertedFigure.h"

#include <Ostrel/SkeletonValidator.h>

#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include <gtest/gtest.h>

namespace
{
   /// The adaptation an Apply with every control in use makes, saved into folder.
   void AdaptAndSave(dtAnim::Cal3DModelWrapper& model, bool retarget, const std::string& folder)
   {
      // The validator is a shared singleton, and later Morvex calls work from the skeleton it last
      // validated.
      Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
      ASSERT_TRUE(validator->ValidateSkeletonModel(model.GetCalCoreModel()->getCoreSkeleton()));
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
      avatar->SetModel(&model);
      avatar->DoColor();
      if (retarget)
      {
         ASSERT_TRUE(avatar->RetargetSkeleton());
         // Validated again after retargeting so the following steps see the new skeleton.
         validator->ValidateSkeletonModel(model.GetCalCoreModel()->getCoreSkeleton());
      }
      avatar->SetAvatarHeight(1.85f);
      avatar->SetAvatarTotalVolume(0.1f);
      avatar->SetAvatarTorsoVolume(0.2f, {true, true, true}, Ostrel::TORSO_UPPER);
      // Last bone of the LeftLeg group, cut to half its length.
      const Ostrel::BoneTag toe = validator->GetBoneGroupMap()["LeftLeg"].back();
      std::map<std::string, float> lengths = {{toe.name, toe.length / 2.0f}};
      avatar->CutBones(lengths);
      avatar->SetAvatarWeight(82.5f);
      // An empty folder adapts without saving, which is used for the input model.
      if (!folder.empty())
      {
         ASSERT_TRUE(avatar->SaveModel(folder + "/adapted.xml"));
      }
   }

   /// Every file of the folder by name, with the folder's path taken out.
   std::map<std::string, std::string> SavedFiles(const ZembrinTest::TempDir& folder)
   {
      std::map<std::string, std::string> files;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      {
         std::string text = ZembrinTest::ReadText(entry.path().string());
         // Each occurrence of the folder's path becomes "FOLDER", so absolute paths written into
         // the files compare equal between two temporary folders. The search resumes at the
         // replacement's start.
         for (std::string::size_type at = text.find(folder.Path()); at != std::string::npos;
              at = text.find(folder.Path(), at))
         {
            text.replace(at, folder.Path().size(), "FOLDER");
         }
         // The save time is stripped as well, since it differs between the two saves.
         files[entry.path().filename().string()] = ZembrinTest::WithoutSaveTime(text);
      }
      return files;
   }

   void ExpectCopyAdaptsAsTheFile(const std::string& character, bool retarget)
   {
      dtAnim::Cal3DDatabase& database = dtAnim::Cal3DDatabase::GetInstance();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> input = database.Load(character);
      ASSERT_TRUE(input.valid()) << character;
      // The copy is taken before the input is adapted. It is copied once more below, so this
      // pristine copy itself is never adapted.
      const std::shared_ptr<CalCoreModel> pristine = Morvex::CopyCoreModel(*input->GetCalCoreModel());
      // The input goes on living (coloured, seams fixed, even adapted); the
      // copy must not feel it.
      AdaptAndSave(*input, false, "");

      ZembrinTest::TempDir fromFile;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reread = database.Load(character);
      // Reference result: the same character read again from its files and adapted the same way.
      AdaptAndSave(*reread, retarget, fromFile.Path());

      ZembrinTest::TempDir fromMemory;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> copied =
         dtAnim::Cal3DDatabase::CreateModel(Morvex::CopyCoreModel(*pristine));
      AdaptAndSave(*copied, retarget, fromMemory.Path());

      const std::map<std::string, std::string> expected = SavedFiles(fromFile);
      const std::map<std::string, std::string> actual = SavedFiles(fromMemory);
      // More than three files are expected, so a save that wrote almost nothing cannot pass.
      EXPECT_GT(expected.size(), 3u);
      ASSERT_EQ(expected.size(), actual.size());
      for (const auto& file : expected)
      {
         ASSERT_EQ(1u, actual.count(file.first)) << file.first;
         // Compared with == inside EXPECT_TRUE so a mismatch prints only the file's name, not both
         // texts.
         EXPECT_TRUE(file.second == actual.at(file.first)) << file.first << " differs";
      }
   }

   TEST(CoreModelCopyTest, AdaptedCopySavesTheSameFilesAsTheAdaptedFile)
   {
      // The paths and the joint-bone table are set first, because retargeting reads the table.
      Kelvo::SetGlobalPaths();
      Ostrel::JointBoneLookup::GetInstance()->LoadJointBoneMatches(Kelvo::GetJointBonePath());
      {
         SCOPED_TRACE("KORIMO character");
         ExpectCopyAdaptsAsTheFile(ZEMBRIN_SOURCE_DIR "/zembrin_data/retarget_model/avatar.xml", false);
      }
      // The converted sample runs only when sample exports are present.
      if (!ZembrinTest::SampleExports().empty())
      {
         SCOPED_TRACE("converted RAMSIS sample, retargeted");
         const std::string converted = ZembrinTest::ConvertedSampleCharacter("Adult175.exp");
         ASSERT_FALSE(converted.empty());
         ExpectCopyAdaptsAsTheFile(converted, true);
      }
      // The shared validator is left holding no skeleton, rather than one from this test's models.
      Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr);
   }
}
