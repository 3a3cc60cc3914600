/*
 * Checks the logging singleton and the file utilities against a fresh temporary directory. The log
 * test points the log at a file and raises the console level to errors. It then compares what
 * reaches standard error with what reaches the file. Afterwards it restores the previous file and
 * level, so later tests find the shared singleton as they left it.
 */
#include <dtUtil/fileutils.h>
#include <dtUtil/log.h>

#include "TestFiles.h"

namespace
{
   TEST(LogTest, WritesTheFileAndEchoesFromTheConsoleLevel)
   {
      ZembrinTest::TempDir dir;
      dtUtil::Log& log = dtUtil::Log::GetInstance();
      const std::string previousFile = log.GetLogFile();
      const dtUtil::Log::LogMessageType previousLevel = log.GetConsoleLevel();
      log.SetLogFile(dir.File("log.txt"));
      log.SetConsoleLevel(dtUtil::Log::LOG_ERROR);

      testing::internal::CaptureStderr();
      log.LogMessage("Test::Source", 12, "quiet", dtUtil::Log::LOG_INFO);
      log.LogMessage("Test::Source", 13, "loud", dtUtil::Log::LOG_ERROR);
      const std::string console = testing::internal::GetCapturedStderr();
      // Restored straight after capturing and before any check runs.
      log.SetLogFile(previousFile);
      log.SetConsoleLevel(previousLevel);

      EXPECT_EQ("ERROR Test::Source:13: loud\n", console);
      // The file is expected to get both messages, whatever the console level; only the console
      // output is filtered.
      EXPECT_EQ("INFO Test::Source:12: quiet\nERROR Test::Source:13: loud\n",
                ZembrinTest::ReadText(dir.File("log.txt")));
   }

   TEST(FileUtilsTest, TellsFilesFromDirectories)
   {
      ZembrinTest::TempDir dir;
      const dtUtil::FileUtils& files = dtUtil::FileUtils::GetInstance();
      ZembrinTest::WriteText(dir.File("a.txt"), "a");
      EXPECT_TRUE(files.FileExists(dir.File("a.txt")));
      EXPECT_FALSE(files.DirExists(dir.File("a.txt")));
      EXPECT_FALSE(files.FileExists(dir.Path()));
      EXPECT_TRUE(files.DirExists(dir.Path()));
      EXPECT_FALSE(files.FileExists(""));

      EXPECT_TRUE(files.MakeDirectory(dir.File("x/y")));
      EXPECT_TRUE(files.DirExists(dir.File("x/y")));
      // A directory cannot be made under a regular file, so MakeDirectory must report false.
      EXPECT_FALSE(files.MakeDirectory(dir.File("a.txt/z")));
      EXPECT_FALSE(files.CurrentDirectory().empty());
   }
}
