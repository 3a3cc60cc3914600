// zembrin-adapt as users run it: its answers to wrong command lines and bad
// inputs, tables with broken rows, a run stopped and resumed, and shards.

#include "AdaptTestSupport.h"
#include "TestFiles.h"

#include <Kelvo/Paths.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

// Passed to posix_spawn so the spawned run inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace
{
   std::string TargetCharacter()
   {
      // Uses the staged data under ZEMBRIN_STAGE_DIR, not the source tree.
      return std::string(ZEMBRIN_STAGE_DIR) + "/zembrin_data/retarget_model/avatar.xml";
   }

   // Counts subdirectories other than hidden ones and "logs"; the tests read this as the number of
   // rows that have an output folder.
   int CountFolders(const std::string& folder)
   {
      int count = 0;
      for (const auto& entry : fs::directory_iterator(folder))
      {
         count += entry.is_directory() && entry.path().filename().string()[0] != '.' &&
                        entry.path().filename() != "logs"
                     ? 1
                     : 0;
      }
      return count;
   }

   /// 20 rows: 17 characters and one export to adapt, one missing input and
   /// one bone the figure lacks.
   std::string WriteTable(const ZembrinTest::TempDir& folder)
   {
      std::string table = "id,input,height,total-volume,torso-region,torso-volume,cut,point,weight,convert\n";
      for (int i = 0; i < 17; ++i)
      {
         // Row pi has height 1.60 + 0.02 × i (p0 1.60 to p16 1.92) and weight 60 + i;
         // std::to_string writes six decimals, e.g. "1.600000".
         table += "p" + std::to_string(i) + "," + TargetCharacter() + "," + std::to_string(1.60 + 0.02 * i) +
                  ",1.05,upper,1.1,LeftWrist_j=0.05,\"Mouth=0.1,-0.05,0.6\"," + std::to_string(60 + i) + ",no\n";
      }
      const std::vector<std::string> exports = AdaptTest::SampleExports();
      // Falls back to the character file when no sample export exists, so the table keeps 20 rows
      // either way.
      table += "exported," + (exports.empty() ? TargetCharacter() : exports.front()) + ",1.7,,,,,,,yes\n";
      // These two rows are the ones expected to fail; after the header they are rows 19 and 20,
      // the same indices they take in the summary.
      table += "missing,no-such-figure.xml,1.7,,,,,,,\n";
      table += "badbone," + TargetCharacter() + ",1.7,,,,NoSuchBone_j=0.1,,,\n";
      const std::string path = folder.File("people.csv");
      ZembrinTest::WriteText(path, table);
      return path;
   }
}

TEST(AdaptProgramTest, UsageErrorsExitWithTwoAndHelpShowsExamples)
{
   // Each command line is malformed in itself and must exit with status 2 before any input is
   // processed.
   const std::vector<std::vector<std::string>> wrong = {
      {},
      {"--frobnicate"},
      {TargetCharacter()},
      {TargetCharacter(), "--height", "tall", "-o", "x.xml"},
      {TargetCharacter(), "--height", "-1", "-o", "x.xml"},
      {TargetCharacter(), "--torso-region", "middle", "-o", "x.xml"},
      {TargetCharacter(), "--torso-axes", "xq", "-o", "x.xml"},
      {TargetCharacter(), "--cut", "LeftWrist_j", "-o", "x.xml"},
      {TargetCharacter(), "--point", "Mouth=1,2", "-o", "x.xml"},
      {TargetCharacter(), "--weight"},
      // Finite as text, infinite as the float the figure keeps.
      {TargetCharacter(), "--weight", "1e300", "-o", "x.xml"},
      {TargetCharacter(), "--torso-volume", "1e38", "-o", "x.xml"},
      {"--table", "t.csv"},
      {"--table", "t.csv", "--out-dir", "d", "--shard", "4/4"},
   };
   ZembrinTest::TempDir folder;
   for (const auto& arguments : wrong)
   {
      // The output file is overwritten on each run; only the exit status is checked here.
      EXPECT_EQ(AdaptTest::RunAdapt(arguments, folder.File("out.txt")), 2) << ::testing::PrintToString(arguments);
   }
   // Relative to the test's working directory: none of the refused runs given -o x.xml may have
   // written it.
   EXPECT_FALSE(fs::exists("x.xml"));
   ASSERT_EQ(AdaptTest::RunAdapt({"--help"}, folder.File("help.txt")), 0);
   EXPECT_NE(ZembrinTest::ReadText(folder.File("help.txt")).find("Examples:"), std::string::npos);
   ASSERT_EQ(AdaptTest::RunAdapt({"--version"}, folder.File("version.txt")), 0);
   // rfind(..., 0) == 0 is a prefix test: the version text must begin with the program name.
   EXPECT_EQ(ZembrinTest::ReadText(folder.File("version.txt")).rfind("zembrin-adapt ", 0), 0u);
}

TEST(AdaptProgramTest, BadInputsGiveOneLineNamingTheFileAndWriteNothing)
{
   ZembrinTest::TempDir folder;
   ZembrinTest::WriteText(folder.File("broken.xml"), "<character name=\"x\">");
   ZembrinTest::WriteText(folder.File("notes.txt"), "hello");
   struct Case
   {
      std::vector<std::string> arguments;
      std::string named;
   };
   const std::vector<Case> cases = {
      {{folder.File("absent.xml")}, "absent.xml"},
      {{folder.File("broken.xml")}, "broken.xml"},
      {{folder.File("notes.txt")}, "notes.txt"},
      {{TargetCharacter(), "--cut", "NoSuchBone_j=0.1"}, "NoSuchBone_j"},
      {{TargetCharacter(), "--point", "Navel=0,0,1"}, "Navel"},
      {{TargetCharacter(), "--convert"}, "RAMSIS"},
      // Beyond the largest coordinate a character may have.
      {{TargetCharacter(), "--height", "2000000"}, "cannot be reached"},
      {{TargetCharacter(), "--height", "1e30", "--report"}, "cannot be reached"},
      // Figures our own loader would refuse are not saved, with the report or without.
      {{TargetCharacter(), "--torso-volume", "1e20", "--json"}, "is huge"},
      {{TargetCharacter(), "--torso-volume", "1e20", "--report"}, "is huge"},
   };
   for (const Case& c : cases)
   {
      std::vector<std::string> arguments = c.arguments;
      // The output goes into a folder that does not exist yet, so the check below can tell whether
      // the failed run created anything.
      arguments.insert(arguments.end(), {"-o", folder.File("out/avatar.xml")});
      ASSERT_EQ(AdaptTest::RunAdapt(arguments, folder.File("messages.txt")), 1) << c.named;
      // The runner notes the failed program on the test's own output, after it.
      std::string messages = ZembrinTest::ReadText(folder.File("messages.txt"));
      // If the runner's note is absent, find returns npos and substr keeps the whole text.
      messages = messages.substr(0, messages.find("Program " + AdaptTest::ProgramPath()));
      // Exactly one newline means the error is a single line.
      EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
      EXPECT_NE(messages.find(c.named), std::string::npos) << messages;
      EXPECT_FALSE(fs::exists(folder.File("out"))) << c.named;
   }
}

TEST(AdaptProgramTest, AnExportIsConvertedWithTheFaceListGivenOrBesideIt)
{
   // An export beside a face list of another body model (one face): that list
   // is used, and refused, as it joins few of the export's skin points.
   ZembrinTest::TempDir folder;
   const std::string exportFile = folder.File("Adult175.exp");
   fs::copy_file(AdaptTest::SampleExports().front(), exportFile);
   const std::string shipped = ZembrinTest::ReadText(fs::path(AdaptTest::SampleExports().front()).parent_path() / "HSFaces.txt");
   // Keeps only the first line of the shipped list, i.e. a single face.
   ZembrinTest::WriteText(folder.File("HSFaces.txt"), shipped.substr(0, shipped.find('\n') + 1));
   // Without --faces, the list found beside the export is used, and the run exits with status 1.
   ASSERT_EQ(AdaptTest::RunAdapt({exportFile, "-o", folder.File("beside/avatar.xml")}, folder.File("beside.txt")), 1);
   EXPECT_NE(ZembrinTest::ReadText(folder.File("beside.txt")).find(folder.File("HSFaces.txt") + ": its faces join"),
             std::string::npos)
      << ZembrinTest::ReadText(folder.File("beside.txt"));
   EXPECT_FALSE(fs::exists(folder.File("beside")));
   // --faces names the list to use.
   ZembrinTest::WriteText(folder.File("model.txt"), shipped);
   EXPECT_EQ(AdaptTest::RunAdapt({exportFile, "--faces", folder.File("model.txt"), "-o", folder.File("given/avatar.xml")},
                                 folder.File("given.txt")),
             0)
      << ZembrinTest::ReadText(folder.File("given.txt"));
   EXPECT_TRUE(fs::exists(folder.File("given/avatar.xml")));
}

TEST(AdaptProgramTest, TableWithBrokenRowsAdaptsTheOthersAndSurvivesAStopAndResume)
{
   ZembrinTest::TempDir folder;
   const std::string table = WriteTable(folder);
   const std::string whole = folder.File("whole");
   // Exit status 1 because two rows fail even though the others succeed.
   ASSERT_EQ(AdaptTest::RunAdapt({"--table", table, "--out-dir", whole, "-j", "2"}, folder.File("whole.txt")), 1);
   // The 17 p rows plus the exported row; the two failing rows leave no folder.
   EXPECT_EQ(CountFolders(whole), 18);
   // The seconds column is dropped so summaries of different runs can be compared line by line.
   const std::vector<std::string> summary = AdaptTest::CsvLinesWithout(whole + "/summary.csv", "seconds");
   // Header plus all 20 rows, in table order.
   ASSERT_EQ(summary.size(), 21u);
   int failed = 0;
   for (const std::string& line : summary)
   {
      failed += line.find(",failed,") != std::string::npos ? 1 : 0;
   }
   EXPECT_EQ(failed, 2);
   // summary[19] is the missing row and summary[20] the badbone row, as the table lists them.
   EXPECT_NE(summary[19].find("no-such-figure.xml: cannot be read"), std::string::npos) << summary[19];
   EXPECT_NE(summary[20].find("NoSuchBone_j"), std::string::npos) << summary[20];
   AdaptTest::ExpectKorimo(whole + "/exported/avatar.xml");
   // Every adapted row carries the measures of its saved figure.
   EXPECT_TRUE(std::regex_search(summary[1], std::regex(",ok,,,1\\.[56][0-9]{5},60\\.000000,[0-9.]+$"))) << summary[1];

   // Stopped once a few rows are done, then resumed: rows already done are
   // kept as they were, and the summary is that of the uninterrupted run.
   const std::string stopped = folder.File("stopped");
   const std::string program = AdaptTest::ProgramPath();
   // Started directly rather than through RunAdapt so the test can watch its output and kill it
   // mid-run.
   std::vector<std::string> arguments = {program, "--table", table, "--out-dir", stopped, "-j", "2"};
   std::vector<char*> argv;
   for (std::string& argument : arguments)
   {
      argv.push_back(argument.data());
   }
   argv.push_back(nullptr);
   pid_t run = 0;
   ASSERT_EQ(posix_spawn(&run, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
   // Polls every 20 ms until four row folders exist or 120 s have passed; the asserts below catch
   // a timeout.
   while ((!fs::exists(stopped) || CountFolders(stopped) < 4) && std::chrono::steady_clock::now() < deadline)
   {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
   }
   // SIGKILL gives the run no chance to write its summary; waitpid then reaps it.
   kill(run, SIGKILL);
   int status = 0;
   waitpid(run, &status, 0);
   const int doneBefore = CountFolders(stopped);
   ASSERT_GE(doneBefore, 4);
   // Eighteen folders would mean every row finished before the kill, leaving nothing to resume.
   ASSERT_LT(doneBefore, 18) << "the run ended before it could be stopped";
   EXPECT_FALSE(fs::exists(stopped + "/summary.csv"));
   // Recorded so the resumed run can be shown to leave a finished row untouched.
   const auto keptTime = fs::last_write_time(stopped + "/p0/avatar.xml");

   ASSERT_EQ(AdaptTest::RunAdapt({"--table", table, "--out-dir", stopped, "-j", "2", "--resume"},
                                 folder.File("resumed.txt")),
             1);
   EXPECT_EQ(CountFolders(stopped), 18);
   EXPECT_EQ(fs::last_write_time(stopped + "/p0/avatar.xml"), keptTime) << "a finished row was adapted again";
   // The resumed summary must match the uninterrupted run's, line for line.
   EXPECT_EQ(AdaptTest::CsvLinesWithout(stopped + "/summary.csv", "seconds"), summary);
   // A row adapted only after the resume must produce the same figure files as in the
   // uninterrupted run.
   AdaptTest::ExpectSameFigureFiles(whole + "/p5", stopped + "/p5");
}

TEST(AdaptProgramTest, ShardsMergeIntoTheSummaryOfOneRun)
{
   ZembrinTest::TempDir folder;
   const std::string table = folder.File("people.csv");
   // Seven rows f0 to f6 with heights 1.60 to 1.90 in steps of 0.05; the "bad" row fails, so the
   // single run exits with status 1.
   std::string text = "id,input,height\n";
   for (int i = 0; i < 7; ++i)
   {
      text += "f" + std::to_string(i) + "," + TargetCharacter() + "," + std::to_string(1.6 + 0.05 * i) + "\n";
   }
   text += "bad,absent.xml,1.7\n";
   ZembrinTest::WriteText(table, text);
   ASSERT_EQ(AdaptTest::RunAdapt({"--table", table, "--out-dir", folder.File("one")}, folder.File("one.txt")), 1);

   const std::string sharded = folder.File("sharded");
   // Exit status 0 means the failing row is not in shard 0.
   ASSERT_EQ(AdaptTest::RunAdapt({"--table", table, "--out-dir", sharded, "--shard", "0/3"}, folder.File("s0.txt")), 0);
   // The other shards as the tasks of a Slurm array numbered from 1.
   setenv("SLURM_ARRAY_TASK_COUNT", "3", 1);
   // With SLURM_ARRAY_TASK_COUNT at 3 and the minimum at 1, task ids 2 and 3 must yield the shard
   // files 1 and 2 checked below.
   setenv("SLURM_ARRAY_TASK_MIN", "1", 1);
   for (const char* task : {"2", "3"})
   {
      setenv("SLURM_ARRAY_TASK_ID", task, 1);
      // Exit status is not checked, because one of these two shards holds the failing row.
      AdaptTest::RunAdapt({"--table", table, "--out-dir", sharded}, folder.File("task.txt"));
   }
   // Cleared so that runs later in this test process do not pick up a shard from the environment.
   unsetenv("SLURM_ARRAY_TASK_ID");
   unsetenv("SLURM_ARRAY_TASK_COUNT");
   unsetenv("SLURM_ARRAY_TASK_MIN");
   for (int shard = 0; shard < 3; ++shard)
   {
      EXPECT_TRUE(fs::exists(sharded + "/summary-shard-" + std::to_string(shard) + "-of-3.csv")) << shard;
   }
   // The merged summary includes the failed row, hence status 1, and must equal the single run's
   // summary.
   EXPECT_EQ(AdaptTest::RunAdapt({"--merge", sharded}, folder.File("merge.txt")), 1);
   EXPECT_EQ(AdaptTest::CsvLinesWithout(sharded + "/summary.csv", "seconds"),
             AdaptTest::CsvLinesWithout(folder.File("one") + "/summary.csv", "seconds"));

   // With shard 1 removed, the merge must name it as missing instead of merging the rest.
   fs::remove(sharded + "/summary-shard-1-of-3.csv");
   EXPECT_EQ(AdaptTest::RunAdapt({"--merge", sharded}, folder.File("merge.txt")), 1);
   EXPECT_NE(ZembrinTest::ReadText(folder.File("merge.txt")).find("shard 1 of 3 is missing"), std::string::npos);

   // A file named with a shard count beyond any run is no shard summary (it ended the merge).
   const std::string stray = folder.File("stray");
   fs::create_directories(stray);
   ZembrinTest::WriteText(stray + "/summary-shard-0-of-99999999999.csv", "row\n");
   EXPECT_EQ(AdaptTest::RunAdapt({"--merge", stray}, folder.File("merge.txt")), 1);
   EXPECT_NE(ZembrinTest::ReadText(folder.File("merge.txt")).find("no shard summaries"), std::string::npos);
}

TEST(AdaptProgramTest, ReportedStatureIsThatOfTheSavedFiles)
{
   ZembrinTest::TempDir folder;
   // The character file plus every sample export.
   std::vector<std::string> inputs = {TargetCharacter()};
   const std::vector<std::string> exports = AdaptTest::SampleExports();
   inputs.insert(inputs.end(), exports.begin(), exports.end());
   for (const std::string& input : inputs)
   {
      SCOPED_TRACE(input);
      const std::string saved = folder.File(fs::path(input).stem().string() + "/avatar.xml");
      // The character input is expected to exit with 1 because --convert applies only to exports;
      // the exports must succeed.
      ASSERT_EQ(AdaptTest::RunAdapt({input, "--convert", "--height", "1.85", "--weight", "81.5", "--cut",
                                     "LeftWrist_j=0.05", "--json", "-o", saved},
                                    folder.File("report.json")),
                input == TargetCharacter() ? 1 : 0);
      if (input == TargetCharacter())
      {
         continue; // a KORIMO figure cannot be converted: checked elsewhere
      }
      const std::string report = ZembrinTest::ReadText(folder.File("report.json"));
      std::smatch achieved;
      ASSERT_TRUE(std::regex_search(report, achieved,
                                    std::regex("\"achieved\": \\{\"stature\": ([0-9.]+), \"weight\": ([0-9.]+)")))
         << report;
      // The reported stature must match both the stature measured from the saved file and the
      // requested 1.85, each within 0.0005.
      EXPECT_NEAR(std::stod(achieved[1]), AdaptTest::SkinnedStature(saved), 0.0005) << report;
      EXPECT_NEAR(std::stod(achieved[1]), 1.85, 0.0005) << report;
      // Compared exactly: the weight reported must be the value asked for.
      EXPECT_EQ(std::stod(achieved[2]), 81.5);
      EXPECT_NE(report.find("\"bone LeftWrist_j\": 0.05"), std::string::npos) << report;
      // The forearm ends at the asked length; the weight shaped the body before
      // the cut took the hand and most of the forearm away.
      std::smatch cut;
      ASSERT_TRUE(std::regex_search(report, cut, std::regex("\"achieved\": \\{[^}]*\"bone LeftWrist_j\": ([0-9.]+)")))
         << report;
      EXPECT_NEAR(std::stod(cut[1]), 0.05, 0.0005) << report;
      std::smatch mass;
      ASSERT_TRUE(std::regex_search(report, mass, std::regex("\"mass\": ([0-9.]+)"))) << report;
      // The mass must lie between 0.95 × 81.5 = 77.425 and 81.5.
      EXPECT_LT(std::stod(mass[1]), 81.5) << report;
      EXPECT_GT(std::stod(mass[1]), 0.95 * 81.5) << report;
   }
   ASSERT_EQ(AdaptTest::RunAdapt({TargetCharacter(), "--height", "1.7", "--report", "-o", folder.File("k/avatar.xml")},
                                 folder.File("report.txt")),
             0);
   // --report writes a text report instead of JSON.
   EXPECT_NE(ZembrinTest::ReadText(folder.File("report.txt")).find("stature (m)"), std::string::npos);
   // A dot in a folder's name is no extension: the report reads the extra data the save wrote.
   ASSERT_EQ(AdaptTest::RunAdapt({TargetCharacter(), "--weight", "70", "--json", "-o", folder.File("k.d/avatar")},
                                 folder.File("report.json")),
             0);
   EXPECT_NE(ZembrinTest::ReadText(folder.File("report.json")).find("\"weight\": 70}, \"measures\""), std::string::npos)
      << ZembrinTest::ReadText(folder.File("report.json"));
}

TEST(AdaptProgramTest, GltfExportOfTheResultIsWrittenOrClearlyRefused)
{
   ZembrinTest::TempDir folder;
   ASSERT_EQ(AdaptTest::RunAdapt({TargetCharacter(), "--height", "1.7", "-o", folder.File("k/avatar.xml"), "--gltf",
                                  folder.File("k.glb")},
                                 folder.File("out.txt")),
             0);
   // "glTF" is the magic that opens a binary glTF file.
   EXPECT_EQ(ZembrinTest::ReadText(folder.File("k.glb")).substr(0, 4), "glTF");
   EXPECT_EQ(AdaptTest::RunAdapt({TargetCharacter(), "-o", folder.File("m/avatar.xml"), "--gltf",
                                  folder.File("missing/m.glb")},
                                 folder.File("out.txt")),
             1);
   // The folder "missing" does not exist; the run exits with 1 and its message names the path it
   // could not write.
   EXPECT_NE(ZembrinTest::ReadText(folder.File("out.txt")).find(folder.File("missing/m.glb")), std::string::npos);
}

TEST(AdaptProgramTest, BinaryFormatSavesCal3DsBinaryPartsOfTheSameFigure)
{
   ZembrinTest::TempDir folder;
   // The two runs share every option and differ only in output format.
   const std::vector<std::string> options = {TargetCharacter(), "--height", "1.75", "--weight", "70", "--json"};
   std::vector<std::string> xml = options, binary = options;
   xml.insert(xml.end(), {"-o", folder.File("xml/avatar.xml")});
   binary.insert(binary.end(), {"--format", "binary", "-o", folder.File("binary/avatar.xml")});
   ASSERT_EQ(AdaptTest::RunAdapt(xml, folder.File("xml.json")), 0);
   ASSERT_EQ(AdaptTest::RunAdapt(binary, folder.File("binary.json")), 0);
   const std::string character = ZembrinTest::ReadText(folder.File("binary/avatar.xml"));
   EXPECT_NE(character.find("fileName=\"skeleton.csf\""), std::string::npos) << character;
   EXPECT_EQ(character.find(".xmf"), std::string::npos) << character;
   EXPECT_EQ(ZembrinTest::ReadText(folder.File("binary/skeleton.csf")).substr(0, 3), "CSF");
   // Both formats keep every float exactly, so the figures measure the same.
   const auto measured = [&folder](const char* report) {
      const std::string text = ZembrinTest::ReadText(folder.File(report));
      // Keeps the report from "requested" on; if the key is absent, std::min turns npos into the
      // text's size and the result is empty.
      return text.substr(std::min(text.size(), text.find("\"requested\"")));
   };
   EXPECT_EQ(measured("xml.json"), measured("binary.json"));
   EXPECT_NE(measured("xml.json").find("\"weight\": 70}"), std::string::npos) << measured("xml.json");
   // An unknown format is a usage error, status 2.
   EXPECT_EQ(AdaptTest::RunAdapt({TargetCharacter(), "--format", "csv", "-o", folder.File("csv/avatar.xml")},
                                 folder.File("usage.txt")),
             2);
}

TEST(AdaptProgramTest, TableRowsSurviveAWorkerThatIsKilled)
{
   ZembrinTest::TempDir folder;
   std::string table = "id,input,height\n";
   // Twenty-four rows run with -j 1, so a single worker handles one row at a time.
   const int rows = 24;
   for (int i = 0; i < rows; ++i)
   {
      table += "r" + std::to_string(i) + "," + TargetCharacter() + "," + std::to_string(1.6 + 0.01 * i) + "\n";
   }
   ZembrinTest::WriteText(folder.File("people.csv"), table);
   const std::string out = folder.File("out");
   std::vector<std::string> arguments = {AdaptTest::ProgramPath(), "--table", folder.File("people.csv"), "--out-dir",
                                         out, "-j", "1"};
   std::vector<char*> argv;
   for (std::string& argument : arguments)
   {
      argv.push_back(argument.data());
   }
   argv.push_back(nullptr);
   pid_t run = 0;
   ASSERT_EQ(posix_spawn(&run, argv[0], nullptr, nullptr, argv.data(), environ), 0);
   // Once some rows are done, the run's worker is killed in the middle of its work.
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
   // Polls every 5 ms until three row folders exist or 120 s have passed.
   while ((!fs::exists(out) || CountFolders(out) < 3) && std::chrono::steady_clock::now() < deadline)
   {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
   }
   bool killed = false;
   // Entries of /proc that are not processes have no status file and give no lines, so stoi only
   // sees numeric names; a "PPid:\t<run>" line marks a child of the run.
   for (const auto& entry : fs::directory_iterator("/proc"))
   {
      std::ifstream status(entry.path() / "status");
      std::string line;
      while (!killed && std::getline(status, line))
      {
         if (line == "PPid:\t" + std::to_string(run))
         {
            // killed turns true only if kill succeeded; from then on the while condition skips
            // every remaining status file, so at most one process is killed.
            killed = kill(std::stoi(entry.path().filename().string()), SIGKILL) == 0;
         }
      }
   }
   int status = 0;
   // Waits for the run to finish its remaining rows after losing the worker.
   waitpid(run, &status, 0);
   ASSERT_TRUE(killed) << "no worker of the run was found";
   const std::vector<std::string> summary = AdaptTest::CsvLinesWithout(out + "/summary.csv", "seconds");
   // Every row still appears in the summary, one line each after the header.
   ASSERT_EQ(summary.size(), std::size_t(rows + 1));
   int failed = 0;
   for (const std::string& line : summary)
   {
      if (line.find(",failed,") != std::string::npos)
      {
         ++failed;
         // 137 is 128 + 9, the signal number of SIGKILL, as a shell reports a process killed by
         // that signal.
         EXPECT_NE(line.find("status 137"), std::string::npos) << line;
      }
   }
   // The row it held fails (unless it was between rows); every other is adapted.
   EXPECT_LE(failed, 1);
   // Every row but a failed one has its folder.
   EXPECT_EQ(CountFolders(out), rows - failed);
   // The run exits with 0 when no row failed and 1 otherwise.
   EXPECT_EQ(WEXITSTATUS(status), failed == 0 ? 0 : 1);
}
