/*
 * Exercises the command-line helpers. BuildCommandLine quotes fields into one line,
 * DoubleSeparators doubles path separators, SplitCommandLine takes a line apart again, and
 * RunCommandLine runs the line and returns the exit status. The tests check that splitting undoes
 * building with or without doubled separators. They also check that a program started from a built
 * line receives each field as one argument with no shell interpreting it, and that each kind of
 * failed run yields a nonzero status.
 */
#include "TestFiles.h"

#include <Kelvo/CommandRunner.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
   // Absolute interpreter path for the child programs; one case finds python3 by name instead.
   const std::string PYTHON = "/usr/bin/python3";

   using Fields = std::vector<std::string>;

   TEST(CommandRunnerTest, SplitsLinesAsTheCommandProcessorAndTheProgramsSeeThem)
   {
      // Each case pairs a raw line with its fields. The outer quote pair is dropped, blanks and
      // tabs separate fields, quotes keep a field's blanks, "" inside quotes gives one quote, and
      // any run of slashes and backslashes becomes one '/'. For example, ' "say ""hi""" ' gives
      // the single field say "hi", and ' "" "x" ' gives an empty field and x.
      const struct
      {
         std::string line;
         Fields expected;
      } cases[] = {
         // The converter's python line, the editor's line with doubled separators.
         {"\"   \"/usr/bin/python3\" \"/d/Main.py\" \"/d/Skeleton.xsf\"     \"",
          {"/usr/bin/python3", "/d/Main.py", "/d/Skeleton.xsf"}},
         {"\"   \"\\\\\\\\opt\\\\Trandle\" \"\\\\home\\\\my data\\\\a.exp\"     \"", {"/opt/Trandle", "/home/my data/a.exp"}},
         // Any run of separators is one '/'.
         {"\" \"a\\\\\\b//c\\/d\" \"", {"a/b/c/d"}},
         // Without the outer pair the first and last quote still go: the rule is
         // the command processor's, so a line must carry the pair.
         {"\"a b\" c", {"a", "b", "c"}},
         {"plain  words\tand\t\ttabs", {"plain", "words", "and", "tabs"}},
         {"\" \"\" \"x\" \"", {"", "x"}},
         {"\" \"say \"\"hi\"\"\" \"", {"say \"hi\""}},
         {"", {}},
         {"   ", {}},
      };
      for (const auto& c : cases)
      {
         // The line is streamed on failure so the failing case is named.
         EXPECT_EQ(Kelvo::SplitCommandLine(c.line), c.expected) << c.line;
      }
   }

   TEST(CommandRunnerTest, FieldsSurviveBuildingDoublingAndSplitting)
   {
      // The fields mix blanks, shell metacharacters, quote marks, an empty field and percent, bang
      // and caret signs, and each must come back unchanged.
      const Fields fields = {"/opt/zembrin/Trandle",
                             "/home/u/my data/a b.exp",
                             "/tmp/$(touch injected)/`id`;rm -rf x|y&z>w<v*?'q'/",
                             "/tmp/\"quoted\"/\"",
                             "\"",
                             "",
                             "%PATH% !x! ^& #"};
      // Splitting turns doubled separators back into one '/', so the round trip holds whether or
      // not they were doubled, as the fields use only '/'.
      EXPECT_EQ(Kelvo::SplitCommandLine(Kelvo::DoubleSeparators(Kelvo::BuildCommandLine(fields))), fields);
      EXPECT_EQ(Kelvo::SplitCommandLine(Kelvo::BuildCommandLine(fields)), fields);
      EXPECT_EQ(Kelvo::DoubleSeparators("\"/a\\b c\""), "\"\\\\a\\\\b c\"");
   }

   TEST(CommandRunnerTest, PassesEveryArgumentAsDataWithoutAShell)
   {
      ZembrinTest::TempDir dir;
      const std::string echo = dir.File("echo.py");
      // The script writes its second and later arguments, one per line, to the file named by its
      // first, so the test sees exactly what the child received.
      ZembrinTest::WriteText(echo, "import sys\nopen(sys.argv[1], 'w').write('\\n'.join(sys.argv[2:]))\n");
      // A file name full of shell metacharacters; if a shell ran any of them, the marker files
      // checked below would appear.
      const std::string odd = dir.File("my dir;$(touch injected)`touch injected2`\"q\"$HOME|x&y");
      const Fields arguments = {odd, "$HOME", "a;touch injected3", "'single'"};

      Fields fields = {PYTHON, echo, dir.File("out.txt")};
      fields.insert(fields.end(), arguments.begin(), arguments.end());
      // The line goes through the same separator doubling as the other callers before it is run.
      ASSERT_EQ(Kelvo::RunCommandLine(Kelvo::DoubleSeparators(Kelvo::BuildCommandLine(fields))), 0);

      std::string expected;
      for (const std::string& argument : arguments)
      {
         // The arguments are joined without a trailing line feed, as the script's join writes
         // them.
         expected += (expected.empty() ? "" : "\n") + argument;
      }
      EXPECT_EQ(ZembrinTest::ReadText(dir.File("out.txt")), expected);
      // None of the touch commands in the arguments may have created its file, in either the
      // working directory or the temp folder.
      for (const char* name : {"injected", "injected2", "injected3"})
      {
         EXPECT_FALSE(std::filesystem::exists(name));
         EXPECT_FALSE(std::filesystem::exists(dir.File(name)));
      }
   }

   TEST(CommandRunnerTest, ReturnsTheExitStatusAndNonZeroForEveryFailure)
   {
      // A killed child gives 128 plus the signal number, here 128 + 9 for SIGKILL. A program that
      // cannot be started, whether missing, not on PATH or a directory, gives 127.
      const struct
      {
         Fields fields;
         int expected;
      } cases[] = {
         {{PYTHON, "-c", "pass"}, 0},
         {{PYTHON, "-c", "import sys; sys.exit(7)"}, 7},
         {{PYTHON, "-c", "import os, signal; os.kill(os.getpid(), signal.SIGKILL)"}, 128 + 9},
         {{"/no/such/program", "x"}, 127},
         {{"python3", "-c", "import sys; sys.exit(3)"}, 3}, // a bare name is looked up on PATH
         {{"zembrin-no-such-program", "x"}, 127},
         {{ZEMBRIN_SOURCE_DIR}, 127}, // a directory cannot be run
      };
      for (const auto& c : cases)
      {
         EXPECT_EQ(Kelvo::RunCommandLine(Kelvo::BuildCommandLine(c.fields)), c.expected) << c.fields[0];
      }
      // An empty line names no program, so it fails like a missing one.
      EXPECT_EQ(Kelvo::RunCommandLine(""), 127);
   }
}
