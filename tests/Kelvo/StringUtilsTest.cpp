/*
 * Tests the Kelvo string helpers: trimming a set of outer characters, replacing one character with
 * a string, reading the local time, and strict number parsing.
 */
#include <Kelvo/StringUtils.h>

#include <gtest/gtest.h>

namespace
{
   TEST(RemoveSpacesTest, TrimsOnlyTheOuterCharacters)
   {
      const std::string blanks = " \t";
      EXPECT_EQ("Cally L Clavicle", Kelvo::RemoveSpaces("\t  Cally L Clavicle  ", blanks));
      EXPECT_EQ("", Kelvo::RemoveSpaces(" \t \t", blanks));
      EXPECT_EQ("", Kelvo::RemoveSpaces("", blanks));
      EXPECT_EQ("a", Kelvo::RemoveSpaces("a", blanks));
      // Only characters from the given set are trimmed, and only at both ends, so "yyxay" keeps
      // its inner x.
      EXPECT_EQ("xa", Kelvo::RemoveSpaces("yyxay", "y"));
   }

   TEST(ReplaceCharInStringTest, ReplacesEveryOccurrence)
   {
      // The literal holds C:, one backslash, a, two backslashes and b; each backslash becomes two,
      // giving two and then four.
      EXPECT_EQ("C:\\\\a\\\\\\\\b", Kelvo::ReplaceCharInString("C:\\a\\\\b", '\\', "\\\\"));
      EXPECT_EQ("a--b", Kelvo::ReplaceCharInString("a/b", '/', "--"));
      EXPECT_EQ("ab", Kelvo::ReplaceCharInString("a/b", '/', ""));
   }

   TEST(ReplaceCharInStringTest, StopsAtTheFirstNul)
   {
      // Six characters with a NUL in the middle; everything from the NUL on is dropped.
      const std::string text("a/b\0/c", 6);
      EXPECT_EQ("a|b", Kelvo::ReplaceCharInString(text, '/', "|"));
   }

   TEST(GetTimeTest, GivesTheLocalCalendarTime)
   {
      const time_t before = time(nullptr);
      tm* now = Kelvo::GetTime();
      ASSERT_NE(nullptr, now);
      tm copy = *now;
      // mktime reads the copy as local time, so the result must lie within a second of the time
      // taken before. Working on the copy keeps mktime's normalising away from the returned
      // structure.
      EXPECT_LE(difftime(mktime(&copy), before), 1.0);
      EXPECT_GE(now->tm_year, 120);
   }

   TEST(ReadNumberTest, TakesOnlyWholeFiniteNumbers)
   {
      const struct
      {
         const char* text;
         bool read;
      } cases[] = {{"1.75", true}, {"-2e3", true}, {"", false}, {"1.75m", false}, {"1,75", false},
                   {"inf", false}, {"nan", false}, {"1e999", false}};
      for (const auto& c : cases)
      {
         double value = 0.0;
         EXPECT_EQ(c.read, Kelvo::ReadNumber(c.text, value)) << c.text;
      }
      double value = 0.0;
      ASSERT_TRUE(Kelvo::ReadNumber("-2e3", value));
      EXPECT_EQ(value, -2000.0);
   }
}
