/*
 * Tests how the EXPParser singleton reads bone masses from the "SECTION MASS" block of a file into
 * a map from name to mass. The fixture writes the given text to a temporary file, loads it and
 * returns the singleton's map. Because the parser is shared, each load replaces what an earlier
 * one left.
 */
#include <Ostrel/EXPParser.h>

#include <TestFiles.h>

#include <gtest/gtest.h>

namespace
{
   typedef std::map<std::string, float> MassMap;

   class EXPParserTest : public ::testing::Test
   {
   protected:
      const MassMap& Load(const std::string& text)
      {
         const std::string path = mDir.File("figure.exp");
         ZembrinTest::WriteText(path, text);
         mParser.LoadMassData(path);
         return mParser.GetBoneMassMap();
      }

      ZembrinTest::TempDir mDir;
      Ostrel::EXPParser& mParser = *Ostrel::EXPParser::GetInstance();
   };

   TEST_F(EXPParserTest, ReadsNamesAndMassesOfTheSection)
   {
      // Traced against the expected map: rows outside the MASS block are skipped, and so is the
      // first row after the header ("Heading"). CRLF line ends are accepted. A name may contain
      // blanks ("Left Thigh"). The repeated Pelvis row does not change the 12.5 read first. "Foot
      // kg" and "NoSeparator" give no entry. "4.5kg" keeps its leading number. A row with only an
      // id and a number yields an empty name.
      const MassMap& masses = Load("SECTION JOINTS\n1 Pelvis 99\nENDSECTION JOINTS\n"
                                   "SECTION MASS\r\n"
                                   "1 Heading 5\r\n"
                                   "1 Pelvis 12.5\r\n"
                                   "2 Left Thigh 9.75\n"
                                   "10\t Pelvis \t 3.0\n"
                                   "3 Foot kg\n"
                                   "4 Shank 4.5kg\n"
                                   "5\t7.25\n"
                                   "NoSeparator\n"
                                   "ENDSECTION MASS\n"
                                   "6 After 1.0\n");
      const MassMap expected = {{"Pelvis", 12.5f}, {"Left Thigh", 9.75f}, {"Shank", 4.5f}, {"", 7.25f}};
      EXPECT_EQ(expected, masses);
   }

   TEST_F(EXPParserTest, SectionLineMustMatchExactly)
   {
      // A trailing blank after "SECTION MASS" means the header does not match, so nothing is read.
      EXPECT_TRUE(Load("SECTION MASS \nhead\n1 Pelvis 12.5\nENDSECTION MASS\n").empty());
   }

   TEST_F(EXPParserTest, LastLineWithoutLineFeedIsRead)
   {
      const MassMap expected = {{"Pelvis", 12.5f}};
      EXPECT_EQ(expected, Load("SECTION MASS\nhead\n1 Pelvis 12.5"));
   }

   TEST_F(EXPParserTest, ReloadReplacesAndMissingFileEmptiesTheMap)
   {
      Load("SECTION MASS\nhead\n1 Pelvis 12.5\nENDSECTION MASS\n");
      const MassMap expected = {{"Head", 4.0f}};
      // A second load replaces the first map rather than merging into it.
      EXPECT_EQ(expected, Load("SECTION MASS\nhead\n1 Head 4\nENDSECTION MASS\n"));

      // A file that cannot be opened leaves the map empty.
      mParser.LoadMassData(mDir.File("missing.exp"));
      EXPECT_TRUE(mParser.GetBoneMassMap().empty());
   }
}
