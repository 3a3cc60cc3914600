/*
 * Tests the JointBoneLookup singleton, which reads comma-separated bone/joint rows from the
 * "SECTION JOINT BONES EQUIVALENCE" block of a file into a vector in file order. The fixture
 * writes text to a temporary file and loads it. Lookups return iterators into that vector, with
 * cend() meaning no match. Each load replaces the rows left by the one before.
 */
#include <Ostrel/JointBoneLookup.h>

#include <TestFiles.h>

#include <gtest/gtest.h>

namespace
{
   class JointBoneLookupTest : public ::testing::Test
   {
   protected:
      /// Loads a table file with the given text into the singleton.
      bool Load(const std::string& text)
      {
         const std::string path = mDir.File("joint_bone.dat");
         ZembrinTest::WriteText(path, text);
         return mTable.LoadJointBoneMatches(path);
      }

      ZembrinTest::TempDir mDir;
      Ostrel::JointBoneLookup& mTable = *Ostrel::JointBoneLookup::GetInstance();
   };

   TEST_F(JointBoneLookupTest, ReadsOnlyTheSectionRowsInFileOrder)
   {
      // Text before the section line is ignored, and the section line only has to begin with the
      // marker. The bone keeps everything before the comma, blanks included. A line without a
      // comma gives the whole line as the bone and its trimmed form as the joint. Rows after END
      // SECTION are dropped.
      ASSERT_TRUE(Load("header text, with comma\n"
                       "SECTION JOINT BONES EQUIVALENCE rest ignored\r\n"
                       "Pelvis_j,BEC\r\n"
                       "Neck_j , \t UHW  \n"
                       "NoComma \n"
                       "END SECTION JOINT BONES EQUIVALENCE\n"
                       "After,outside\n"));
      const std::vector<Ostrel::JointBoneMatch>& rows = mTable.GetMatchesVector();
      ASSERT_EQ(3u, rows.size());
      EXPECT_EQ("Pelvis_j", rows[0].bone);
      EXPECT_EQ("BEC", rows[0].joint);
      // the bone keeps its blanks, the joint is trimmed
      EXPECT_EQ("Neck_j ", rows[1].bone);
      EXPECT_EQ("UHW", rows[1].joint);
      EXPECT_EQ("NoComma ", rows[2].bone);
      EXPECT_EQ("NoComma", rows[2].joint);
   }

   TEST_F(JointBoneLookupTest, LastLineWithoutLineFeedIsNotARow)
   {
      // Unlike the mass parser, a final line with no line feed is not turned into a row.
      ASSERT_TRUE(Load("SECTION JOINT BONES EQUIVALENCE\nA_j,A\nB_j,B"));
      ASSERT_EQ(1u, mTable.GetMatchesVector().size());
      EXPECT_EQ("A_j", mTable.GetMatchesVector()[0].bone);
   }

   TEST_F(JointBoneLookupTest, LookupsFindTheFirstExactMatchOfOneSide)
   {
      ASSERT_TRUE(Load("SECTION JOINT BONES EQUIVALENCE\n"
                       "Head ,  KO  \n"
                       "Skull_j,KO\n"
                       "Empty_j,\n"
                       "END SECTION JOINT BONES EQUIVALENCE\n"));
      const auto end = mTable.GetMatchesVector().cend();
      // Two rows share the joint KO, and the lookup returns the first one, "Head ".
      ASSERT_NE(end, mTable.JointLookup("KO"));
      EXPECT_EQ("Head ", mTable.JointLookup("KO")->bone);
      // Bone lookups compare exactly, so "Head" misses the stored "Head ".
      EXPECT_EQ(end, mTable.BoneLookup("Head"));
      EXPECT_EQ("KO", mTable.BoneLookup("Head ")->joint);
      // Matching is case-sensitive, an empty query matches nothing, and BoneLookup searches only
      // the bone side.
      EXPECT_EQ(end, mTable.JointLookup("ko"));
      EXPECT_EQ(end, mTable.JointLookup("")); // even though Empty_j has an empty joint
      EXPECT_EQ(end, mTable.BoneLookup("KO"));
   }

   TEST_F(JointBoneLookupTest, ReloadReplacesAndMissingFileEmptiesTheTable)
   {
      ASSERT_TRUE(Load("SECTION JOINT BONES EQUIVALENCE\nA_j,A\nB_j,B\n"));
      // The second load discards A and B.
      ASSERT_TRUE(Load("SECTION JOINT BONES EQUIVALENCE\nC_j,C\n"));
      ASSERT_EQ(1u, mTable.GetMatchesVector().size());
      EXPECT_EQ(mTable.GetMatchesVector().cend(), mTable.JointLookup("A"));

      // A missing file returns false and also empties the table.
      EXPECT_FALSE(mTable.LoadJointBoneMatches(mDir.File("missing.dat")));
      EXPECT_TRUE(mTable.GetMatchesVector().empty());
      EXPECT_EQ(mTable.GetMatchesVector().cend(), mTable.JointLookup("C"));
   }

   TEST(JointBoneMatchTest, ProbeWithBothOrNeitherSideEqualsNoRow)
   {
      // A row equals a probe only when exactly one side of the probe is filled and that side
      // equals the same side of the row. A name placed on the other side ("BEC" as a bone) does
      // not count.
      const Ostrel::JointBoneMatch row{"Pelvis_j", "BEC"};
      EXPECT_TRUE(row == (Ostrel::JointBoneMatch{"Pelvis_j", ""}));
      EXPECT_TRUE(row == (Ostrel::JointBoneMatch{"", "BEC"}));
      EXPECT_FALSE(row == (Ostrel::JointBoneMatch{"Pelvis_j", "BEC"}));
      EXPECT_FALSE(row == (Ostrel::JointBoneMatch{"", ""}));
      EXPECT_FALSE(row == (Ostrel::JointBoneMatch{"BEC", ""}));
   }
}
