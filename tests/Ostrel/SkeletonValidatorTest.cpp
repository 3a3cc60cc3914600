/*
 * Checks how the skeleton validator matches a skeleton's bone names against the region entries of
 * the description files listed in the shared file table. Each test writes its own files through
 * UseFiles and validates through the singleton, so the skeleton type and bone group map it keeps
 * carry over between calls within a test. The index of the first file whose entries name every
 * bone becomes the skeleton type, and bones are grouped by region with their segment lengths. When
 * no file matches, the validator prints the last file's first unknown bone. The last test runs the
 * input model validator over the same table.
 */
#include <Ostrel/DescriptionFiles.h>
#include <Ostrel/InputModelValidator.h>
#include <Ostrel/SkeletonValidator.h>

#include "TestFiles.h"

#include <dtUtil/log.h>

#include <cal3d/cal3d.h>

namespace
{
   /// Builds a chain skeleton of the named bones (each the child of the previous).
   CalCoreSkeletonPtr MakeSkeleton(const std::vector<std::string>& names)
   {
      // A fresh skeleton has no bones, so the id returned for bone i is i and the parent of each
      // later bone is id - 1.
      CalCoreSkeletonPtr skeleton = new CalCoreSkeleton;
      for (std::size_t i = 0; i < names.size(); ++i)
      {
         CalCoreBone* bone = new CalCoreBone(names[i]);
         // Each bone 5 from its parent, at 5 i from the origin.
         bone->setTranslation(CalVector(0.0f, i > 0 ? 3.0f : 0.0f, i > 0 ? 4.0f : 0.0f));
         // The bone-space translation is the inverse of the absolute position (0, 3 i, 4 i), since
         // the chain has no rotations.
         bone->setTranslationBoneSpace(CalVector(0.0f, -3.0f * i, -4.0f * i));
         const int id = skeleton->addCoreBone(bone);
         // Mapping the name lets the validator and getCoreBone look bones up by name.
         skeleton->mapCoreBoneName(id, names[i]);
         if (i > 0)
         {
            // Parent and child links are set both ways, so a walk from either end sees the same
            // chain.
            bone->setParentId(id - 1);
            skeleton->getCoreBone(id - 1)->addChildId(id);
         }
      }
      return skeleton;
   }

   std::string Section(const std::string& entries)
   {
      // Wraps entries, one "Region Bone" per line, in the section markers the validator looks for;
      // the header line and the text after the opening marker must both be tolerated.
      return "header line\nSECTION BODY REGION BONES trailing text\n" + entries + "END SECTION BODY REGION BONES\n";
   }

   /// Points the description file table at private files and restores it afterwards.
   class ValidatorTest : public ::testing::Test
   {
   protected:
      // The table is a shared global, so each test saves it and TearDown puts it back, whatever
      // files UseFiles pointed it at.
      void SetUp() override { mSaved = Ostrel::GetDescriptionFileTable(); }
      void TearDown() override { Ostrel::GetDescriptionFileTable() = mSaved; }

      void UseFiles(const std::string& ramsis, const std::string& korimo)
      {
         // The order sets the skeleton type: a match in ramsis.dat gives type 0, a match in
         // korimo.dat gives type 1.
         Ostrel::GetDescriptionFileTable() = {mDir.File("ramsis.dat"), mDir.File("korimo.dat")};
         ZembrinTest::WriteText(mDir.File("ramsis.dat"), ramsis);
         ZembrinTest::WriteText(mDir.File("korimo.dat"), korimo);
      }

      /// Validates with the singleton, capturing what it prints.
      bool Validate(CalCoreSkeleton* skeleton, std::string& output)
      {
         // The validator reports unmatched bones on standard output, and the tests compare that
         // text exactly.
         testing::internal::CaptureStdout();
         const bool matched = Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(skeleton);
         output = testing::internal::GetCapturedStdout();
         return matched;
      }

      ZembrinTest::TempDir mDir;
      Ostrel::DescriptionFileTable mSaved;
   };

   TEST_F(ValidatorTest, CallyIsGroupedByRegionWithBoneLengths)
   {
      ZEMBRIN_REQUIRE_FIXTURE("cally");
      const std::string description = ZembrinTest::ReadText(std::string(ZEMBRIN_TEST_DATA_DIR) + "/cally.dat");
      // The second file is empty, so a match can only come from the first.
      UseFiles(description, "");
      CalCoreSkeletonPtr skeleton = CalLoader::loadCoreSkeleton(ZembrinTest::FixtureDir("cally") + "/cally.csf");
      ASSERT_TRUE(skeleton);

      std::string output;
      Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
      ASSERT_TRUE(Validate(skeleton.get(), output));
      EXPECT_EQ(0, validator->GetSkeletonType());
      Ostrel::BoneGroupMap& groups = validator->GetBoneGroupMap();
      ASSERT_EQ(8u, groups.size());
      EXPECT_EQ("Head", groups.begin()->first); // regions in byte order
      ASSERT_EQ(3u, groups["LeftArm"].size());
      EXPECT_EQ("Cally L Clavicle", groups["LeftArm"][0].name);
      EXPECT_EQ("Cally L Forearm", groups["LeftArm"][2].name);
      // A bone's length is its segment's: from its parent's joint to its joint.
      skeleton->calculateState();
      CalCoreBone* forearm = skeleton->getCoreBone("Cally L Forearm");
      CalCoreBone* upperArm = skeleton->getCoreBone(forearm->getParentId());
      EXPECT_NEAR((forearm->getTranslationAbsolute() - upperArm->getTranslationAbsolute()).length(),
                  groups["LeftArm"][2].length, 1e-4);
      EXPECT_EQ(7u, groups["RightHand"].size());
   }

   TEST_F(ValidatorTest, FirstMatchingFileGivesTheType)
   {
      CalCoreSkeletonPtr skeleton = MakeSkeleton({"Root", "Spine", "Head"});
      const std::string all = Section("Torso Root\nTorso Spine\nHead Head\n");
      std::string output;

      // With both files matching, the first one in the table wins.
      UseFiles(all, all);
      ASSERT_TRUE(Validate(skeleton.get(), output));
      EXPECT_EQ(0, Ostrel::SkeletonValidator::GetInstance()->GetSkeletonType());

      // Now the first file lacks Head, so only the second matches, giving type 1 and that file's
      // region names.
      UseFiles(Section("Torso Root\nTorso Spine\n"), Section("Body Root\nBody Spine\nTop Head\n"));
      ASSERT_TRUE(Validate(skeleton.get(), output));
      EXPECT_EQ(1, Ostrel::SkeletonValidator::GetInstance()->GetSkeletonType());
      Ostrel::BoneGroupMap& groups = Ostrel::SkeletonValidator::GetInstance()->GetBoneGroupMap();
      EXPECT_EQ(2u, groups.size());
      ASSERT_EQ(2u, groups["Body"].size());
      // Spine sits at (0, 3, 4) from Root, so its length is sqrt(9 + 16) = 5.
      EXPECT_FLOAT_EQ(5.0f, groups["Body"][1].length);
      EXPECT_FLOAT_EQ(5.0f, groups["Top"][0].length) << "the segment, not the distance from the origin";
      // A match prints nothing, even though the first file failed before it.
      EXPECT_EQ("", output);
   }

   TEST_F(ValidatorTest, NoMatchNamesTheFirstUnknownBoneOfTheLastFile)
   {
      CalCoreSkeletonPtr skeleton = MakeSkeleton({"Root", "Spine", "Head"});
      std::string output;
      UseFiles(Section("Torso Root\nTorso Spine\nHead Head\n"), "");
      // This success fills the group map, so the next check can show that a failure clears it.
      ASSERT_TRUE(Validate(skeleton.get(), output)); // type 0 now

      // Neither file names Head. The first also lacks Spine, but only the last file's first
      // unknown bone is printed.
      UseFiles(Section("Torso Root\n"), Section("Torso Root\nTorso Spine\n"));
      EXPECT_FALSE(Validate(skeleton.get(), output));
      EXPECT_EQ(" Bone not matched: Head\n", output);
      EXPECT_EQ(0, Ostrel::SkeletonValidator::GetInstance()->GetSkeletonType());
      // The groups from the earlier success are gone after the failed call.
      EXPECT_TRUE(Ostrel::SkeletonValidator::GetInstance()->GetBoneGroupMap().empty());
   }

   TEST_F(ValidatorTest, MissingFirstFileFailsEvenWhenTheSecondWouldMatch)
   {
      CalCoreSkeletonPtr skeleton = MakeSkeleton({"Root"});
      UseFiles("", Section("Torso Root\n"));
      // Deleting the first file after writing it leaves the table pointing at a path that cannot
      // be opened.
      std::remove(mDir.File("ramsis.dat").c_str());

      std::string logged;
      // The listener collects log entries as "source: message" for an exact comparison.
      dtUtil::Log::GetInstance().SetListener([&logged](const dtUtil::Log::Entry& entry) {
         logged += entry.source + ": " + entry.message;
      });
      std::string output;
      EXPECT_FALSE(Validate(skeleton.get(), output));
      // The listener is removed before logged goes out of scope, so later log entries cannot reach
      // a dangling reference.
      dtUtil::Log::GetInstance().SetListener(nullptr);
      // The open failure goes to the log, not to standard output, and stops validation before the
      // second file is tried.
      EXPECT_EQ("", output);
      EXPECT_EQ("Ostrel::SkeletonValidator::ValidateSkeletonModel: Error: Input model file could not be opened.",
                logged);
   }

   TEST_F(ValidatorTest, EntryLinesAreTrimmedAndTheFirstEntryWins)
   {
      // Bone ids run 0 to 2; "L Clavicle" has an inner blank that must survive trimming.
      CalCoreSkeletonPtr skeleton = MakeSkeleton({"L Clavicle", "Spine", "Tail"});
      // Tabs and blanks around a name with an inner blank; a duplicate; a line
      // without separator; CRLF endings; a last line without line feed is no entry.
      const std::string entries =
         "SECTION BODY REGION BONES\nLeftArm\t  L Clavicle  \r\nTorso Spine\nHead Spine\nnoseparator\nHead Tail";
      // The files have no end marker and no header line, and both are the same, so the failure
      // message appears only once.
      UseFiles(entries, entries);
      std::string output;
      Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
      EXPECT_FALSE(Validate(skeleton.get(), output));
      // Without a final line feed, "Head Tail" is dropped, which leaves Tail unknown.
      EXPECT_EQ(" Bone not matched: Tail\n", output);

      // With the line feed added, every bone is named and the first file matches.
      UseFiles(entries + "\n", "");
      ASSERT_TRUE(Validate(skeleton.get(), output));
      Ostrel::BoneGroupMap& groups = validator->GetBoneGroupMap();
      ASSERT_EQ(1u, groups["LeftArm"].size());
      EXPECT_EQ("L Clavicle", groups["LeftArm"][0].name);
      ASSERT_EQ(1u, groups["Torso"].size());
      // Head holds only Tail, because the later "Head Spine" does not move Spine out of Torso.
      EXPECT_EQ(1u, groups["Head"].size());
   }

   TEST_F(ValidatorTest, EmptyAndNullSkeletons)
   {
      UseFiles("no section here\n", "");
      CalCoreSkeletonPtr empty = new CalCoreSkeleton;
      std::string output;
      // A skeleton with no bones matches the first file even though that file has no section.
      EXPECT_TRUE(Validate(empty.get(), output));
      EXPECT_EQ(0, Ostrel::SkeletonValidator::GetInstance()->GetSkeletonType());
      // A null skeleton is rejected rather than matched.
      EXPECT_FALSE(Validate(nullptr, output));
   }

   TEST_F(ValidatorTest, InputModelValidatorRecordsAMismatchSilently)
   {
      CalCoreSkeletonPtr skeleton = MakeSkeleton({"Root", "Spine"});
      Ostrel::InputModelValidator* validator = Ostrel::InputModelValidator::GetInstance();
      UseFiles(Section("Torso Root\n"), Section("Torso Root\nTorso Spine\n"));
      // The first file lacks Spine, so the match comes from the second file as type 1.
      ASSERT_TRUE(validator->ValidateSkeletonModel(skeleton.get()));
      EXPECT_EQ(1, validator->GetModelType());

      UseFiles(Section("Torso Root\n"), Section("Torso Root\n"));
      testing::internal::CaptureStdout();
      // Unlike the skeleton validator, this one prints nothing on a mismatch.
      EXPECT_FALSE(validator->ValidateSkeletonModel(skeleton.get()));
      EXPECT_EQ("", testing::internal::GetCapturedStdout());
      // With no file matching, the type is 2, one past the last index of the two-file table, and
      // the groups are cleared.
      EXPECT_EQ(2, validator->GetModelType());
      EXPECT_TRUE(validator->GetBoneGroupMap().empty());
   }
}
