/*
 * Tests how Kelvo derives its program paths. ComputeGlobalPaths turns a working directory and a
 * separator into a base folder, the Trandle converter path and the data paths under the base;
 * SetGlobalPaths does the same for the current directory. The python configuration tests make a
 * temporary folder the working directory, so the configuration path points there. TearDown
 * restores the directory and recomputes the paths for later tests. Placeholders in the cases are
 * filled with the fixture's paths before use.
 */
#include <Kelvo/Paths.h>

#include "TestFiles.h"

#include <dtUtil/fileutils.h>

#include <filesystem>
#include <sstream>

namespace
{
   // One working directory and separator, with the base and converter paths they must give.
   struct LayoutCase
   {
      std::string workingDirectory;
      char separator;
      std::string base;
      std::string trandle;
   };

   void PrintTo(const LayoutCase& layout, std::ostream* os)
   {
      *os << layout.workingDirectory;
   }

   class LayoutTest : public ::testing::TestWithParam<LayoutCase>
   {
   };

   TEST_P(LayoutTest, BaseAndConverterFollowTheLayout)
   {
      const LayoutCase& layout = GetParam();
      const Kelvo::GlobalPaths paths = Kelvo::ComputeGlobalPaths(layout.workingDirectory, layout.separator);
      EXPECT_EQ(layout.base, paths.base);
      EXPECT_EQ(layout.trandle, paths.trandle);
   }

   INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::Values(
      // Development layout: cut behind the Zembrin directory, converter in bin.
      LayoutCase{"D:\\work\\applications\\Zembrin\\bin", '\\', "D:\\work\\applications\\Zembrin\\",
                 "D:\\work\\applications\\Zembrin\\bin\\Trandle"},
      // Installed layout: everything in the working directory.
      LayoutCase{"C:\\Tools\\Zembrin", '\\', "C:\\Tools\\Zembrin\\", "C:\\Tools\\Zembrin\\Trandle"},
      LayoutCase{"/opt/zembrin", '/', "/opt/zembrin/", "/opt/zembrin/Trandle"},
      LayoutCase{"/home/u/applications/Zembrin/build", '/', "/home/u/applications/Zembrin/",
                 "/home/u/applications/Zembrin/bin/Trandle"},
      // The Zembrin directory itself gets its separator; "applications" alone is installed.
      LayoutCase{"/src/applications/Zembrin", '/', "/src/applications/Zembrin/",
                 "/src/applications/Zembrin/bin/Trandle"},
      LayoutCase{"/src/applications/other", '/', "/src/applications/other/", "/src/applications/other/Trandle"}));

   // Every data path is the base plus a fixed relative part, joined with the given separator.
   TEST(PathsTest, DataFilesLieUnderTheBase)
   {
      const Kelvo::GlobalPaths paths = Kelvo::ComputeGlobalPaths("D:\\work\\applications\\Zembrin\\bin", '\\');
      const std::string b = "D:\\work\\applications\\Zembrin\\";
      EXPECT_EQ(b + "zembrin_data\\ramsis_exp\\HSFaces.txt", paths.hsFacesData);
      EXPECT_EQ(b + "zembrin_data\\ramsis_exp\\HSBonesDescription.txt", paths.hsBonesDescription);
      EXPECT_EQ(b + "zembrin_data\\temp\\RamsisAvatar\\", paths.convertedAvatar);
      EXPECT_EQ(b + "zembrin_data\\python_source\\python_exe_path.config", paths.pythonConfig);
      EXPECT_EQ(b + "zembrin_data\\python_source\\MainAppExt.py", paths.pythonScript);
      EXPECT_EQ(b + "zembrin_data\\retarget_model\\avatar.xml", paths.targetModel);
      EXPECT_EQ(b + "zembrin_data\\model_description\\joint_bone.dat", paths.jointBone);
      EXPECT_EQ(b + "zembrin_data\\model_description\\ramsis.dat", paths.ramsisBoneRegion);
      EXPECT_EQ(b + "zembrin_data\\model_description\\korimo.dat", paths.korimoBoneRegion);
      EXPECT_EQ(b + "zembrin_data\\population\\", paths.populations);
   }

   TEST(PathsTest, SetGlobalPathsFollowsTheWorkingDirectory)
   {
      // The global paths are recomputed from the current directory and joined with '/', so the
      // result does not depend on what earlier tests set.
      Kelvo::SetGlobalPaths();
      const std::string cwd = dtUtil::FileUtils::GetInstance().CurrentDirectory();
      EXPECT_EQ(cwd + "/Trandle", Kelvo::GetTrandlePath());
      EXPECT_EQ(cwd + "/zembrin_data/model_description/ramsis.dat", Kelvo::GetRamsisBoneRegionPath());
      EXPECT_EQ(cwd + "/zembrin_data/temp/RamsisAvatar/", Kelvo::GetConvertedAvatarPath());
   }

   /// Runs the python configuration functions on a private configuration file.
   class PythonConfigTest : public ::testing::Test
   {
   protected:
      // The python_source folder must exist before the configuration file can be written there.
      // The working directory changes before SetGlobalPaths so that mConfig lands in the temporary
      // folder. The fake interpreter only needs to exist as a file.
      void SetUp() override
      {
         mOldDirectory = std::filesystem::current_path();
         std::filesystem::create_directories(mDir.Path() + "/zembrin_data/python_source");
         std::filesystem::current_path(mDir.Path());
         Kelvo::SetGlobalPaths();
         mConfig = Kelvo::GetPythonConfigPath();
         mPython = mDir.File("python");
         ZembrinTest::WriteText(mPython, "#!/bin/sh\n");
      }
      // The working directory is restored first and the paths recomputed from it; in the other
      // order the global paths would keep pointing into the temporary folder.
      void TearDown() override
      {
         std::filesystem::current_path(mOldDirectory);
         Kelvo::SetGlobalPaths();
      }

      // GetPythonEXEPath reports problems on standard output, so the output is captured around the
      // call and handed back with the result.
      bool Read(std::string& path, std::string& output)
      {
         testing::internal::CaptureStdout();
         const bool found = Kelvo::GetPythonEXEPath(path);
         output = testing::internal::GetCapturedStdout();
         return found;
      }

      ZembrinTest::TempDir mDir;
      std::filesystem::path mOldDirectory;
      std::string mConfig;
      std::string mPython;
   };

   /// A configuration file's text (null: no file), the path passed in, and what
   /// the reading gives; {PY} stands for an existing interpreter, {CONFIG} for
   /// the configuration file's path.
   struct ReadCase
   {
      std::string name;
      // Null means no configuration file is written at all, unlike an empty string, which writes
      // an empty file.
      const char* content;
      std::string pathIn;
      bool found;
      std::string pathOut;
      std::string output;
   };

   void PrintTo(const ReadCase& c, std::ostream* os)
   {
      *os << c.name;
   }

   class PythonConfigReadTest : public PythonConfigTest, public ::testing::WithParamInterface<ReadCase>
   {
   protected:
      // Replaces every occurrence of each placeholder. The search restarts at the front after each
      // replacement, so a value must not itself contain its placeholder.
      std::string Fill(std::string text) const
      {
         for (const auto& [key, value] : {std::make_pair("{PY}", mPython), std::make_pair("{CONFIG}", mConfig)})
         {
            for (std::string::size_type at = text.find(key); at != std::string::npos; at = text.find(key))
            {
               text.replace(at, std::string(key).size(), value);
            }
         }
         return text;
      }
   };

   TEST_P(PythonConfigReadTest, GivesThePathOfTheKeyOrLastLine)
   {
      const ReadCase& c = GetParam();
      if (c.content != nullptr)
      {
         ZembrinTest::WriteText(mConfig, Fill(c.content));
      }
      std::string path = Fill(c.pathIn);
      std::string output;
      EXPECT_EQ(c.found, Read(path, output));
      EXPECT_EQ(Fill(c.pathOut), path);
      EXPECT_EQ(Fill(c.output), output);
   }

   // The key line wins even with other text after it, and without the key the last line is used.
   // An empty file leaves the caller's path alone and still reports found. An empty value or a
   // missing interpreter gives false and a message, with the path set to the value read. A missing
   // file keeps the caller's path.
   INSTANTIATE_TEST_SUITE_P(Cases, PythonConfigReadTest, ::testing::Values(
      ReadCase{"keyLineWinsOverLeftOverText", "pyton.exe={PY}\nleft-over text\n", "", true, "{PY}", ""},
      ReadCase{"keyLineWithoutLineFeed", "first\npyton.exe={PY}", "", true, "{PY}", ""},
      ReadCase{"windowsLineEnds", "pyton.exe={PY}\r\nleft-over text\r\n", "", true, "{PY}", ""},
      ReadCase{"lastLineIsUsedWithoutTheKey", "x={PY}\n", "", true, "{PY}", ""},
      ReadCase{"emptyFileKeepsTheCallersPath", "", "{PY}", true, "{PY}", ""},
      ReadCase{"emptyValueIsNotFound", "pyton.exe=\n", "unchanged", false, "", "File  cannot be found.\n"},
      ReadCase{"missingInterpreter", "pyton.exe=/no/python\n", "", false, "/no/python",
               "File /no/python cannot be found.\n"},
      ReadCase{"missingFile", nullptr, "unchanged", false, "unchanged",
               "Error: {CONFIG} file could not be opened.\n"}));

   // With no file present, SetPythonEXEPath creates one with a single key line, and reading it
   // back gives the same interpreter.
   TEST_F(PythonConfigTest, SetCreatesAMissingFile)
   {
      Kelvo::SetPythonEXEPath(mPython);
      EXPECT_EQ("pyton.exe=" + mPython + "\n", ZembrinTest::ReadText(mConfig));
      std::string path;
      std::string output;
      EXPECT_TRUE(Read(path, output));
      EXPECT_EQ(mPython, path);
   }

   // Only the start of the file is checked: the older, longer line may leave text after the new
   // one, and reading still picks the key line.
   TEST_F(PythonConfigTest, SetOverwritesInPlaceWithoutTruncating)
   {
      ZembrinTest::WriteText(mConfig, "pyton.exe=/a/much/longer/earlier/path/to/python\n");
      Kelvo::SetPythonEXEPath(mPython);
      const std::string text = ZembrinTest::ReadText(mConfig);
      EXPECT_EQ(0u, text.find("pyton.exe=" + mPython + "\n"));
      std::string path;
      std::string output;
      EXPECT_TRUE(Read(path, output));
      EXPECT_EQ(mPython, path);
   }

   // Removing the data folder leaves no place for the configuration file, so the write fails and
   // reports on standard output.
   TEST_F(PythonConfigTest, SetReportsAnUnwritableLocation)
   {
      std::filesystem::remove_all(mDir.Path() + "/zembrin_data");
      testing::internal::CaptureStdout();
      Kelvo::SetPythonEXEPath(mPython);
      EXPECT_EQ("Error: " + mConfig + " file could not be opened.\n", testing::internal::GetCapturedStdout());
   }
}
