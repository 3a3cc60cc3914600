// zembrin-adapt's population forms as users run them: percentile figures and
// boundary cases made from a sample export and checked against the shipped
// data file (read here on its own), a sample repeated by its seed, measure
// targets reached or refused by name, and the usage errors of the new options.

#include "AdaptTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
   /// A row of a shipped population file: column name to text.
   std::map<std::string, std::string> DataRow(const std::string& population, const std::string& measure)
   {
      // Reads the copy in the source tree. Blank lines and lines starting with # are skipped, the
      // first remaining line is the header, and fields are split at every comma, with no quoting.
      std::ifstream in(std::string(ZEMBRIN_SOURCE_DIR) + "/zembrin_data/population/" + population + ".csv");
      std::vector<std::string> header;
      for (std::string line; std::getline(in, line);)
      {
         if (line.empty() || line[0] == '#')
         {
            continue;
         }
         std::vector<std::string> fields;
         std::stringstream stream(line);
         for (std::string field; std::getline(stream, field, ',');)
         {
            fields.push_back(field);
         }
         if (header.empty())
         {
            header = fields;
         }
         else if (fields[0] == measure)
         {
            std::map<std::string, std::string> row;
            for (std::size_t i = 0; i < fields.size() && i < header.size(); ++i)
            {
               row[header[i]] = fields[i];
            }
            return row;
         }
      }
      // If the measure is absent, the test fails here, and the empty map makes any later at() call
      // throw.
      ADD_FAILURE() << measure << " not in " << population;
      return {};
   }

   double SavedWeight(const std::string& folder)
   {
      // Reads the first <weight> element of the extra file saved beside the avatar; without one,
      // the expectation fails and 0 is returned.
      const std::string extra = ZembrinTest::ReadText(folder + "/avatar_ZembrinInfo.xml");
      std::smatch weight;
      EXPECT_TRUE(std::regex_search(extra, weight, std::regex("<weight>([^<]*)</weight>"))) << folder;
      return weight.empty() ? 0.0 : std::stod(weight[1].str());
   }

   std::string SampleExport()
   {
      const std::vector<std::string> exports = AdaptTest::SampleExports();
      // The exports are sorted, so the same first one is used on every run; an empty string means
      // none was found, which SetUp turns into a skip.
      return exports.empty() ? std::string() : exports.front();
   }

   class PopulationProgramTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         if (SampleExport().empty())
         {
            GTEST_SKIP() << "no sample export in zembrin_data/ramsis_exp";
         }
      }

      // A fresh temporary folder for each test, since gtest builds the fixture anew for every
      // test.
      ZembrinTest::TempDir mFolder;
   };
}

TEST_F(PopulationProgramTest, PercentileFiguresHaveTheStaturesOfTheDataFile)
{
   const std::string out = mFolder.File("women");
   // Messages go to a file so that a failing run prints them with the failed assertion.
   ASSERT_EQ(AdaptTest::RunAdapt({SampleExport(), "--convert", "--population", "ansur2-female", "--percentiles",
                                  "5,50,95", "--out-dir", out, "-j", "2"},
                                 mFolder.File("messages.txt")),
             0)
      << ZembrinTest::ReadText(mFolder.File("messages.txt"));
   const std::map<std::string, std::string> stature = DataRow("ansur2-female", "stature");
   for (const std::string percentile : {"p5", "p50", "p95"})
   {
      // Each percentile figure's skinned stature must match the data file's p5, p50 or p95 column
      // within 0.0005.
      EXPECT_NEAR(std::stod(stature.at(percentile)), AdaptTest::SkinnedStature(out + "/" + percentile + "/avatar.xml"),
                  0.0005)
         << percentile;
   }
   const std::string table = ZembrinTest::ReadText(out + "/targets.csv");
   // find must return 0: the header has to open the table, not just appear somewhere in it.
   EXPECT_EQ(0u, table.find("id,input,convert,stature,crotch_height,span,shoulder_breadth,chest_circumference,"
                            "waist_circumference,hip_circumference,mass\n"))
      << table;
   const std::string report = ZembrinTest::ReadText(out + "/report.html");
   EXPECT_NE(std::string::npos, report.find("id=\"glb-p95\""));
   EXPECT_EQ(std::string::npos, report.find("src=\"http")) << "the page loads nothing from elsewhere";
}

TEST_F(PopulationProgramTest, BoundaryCasesLieOnTheCoverageEllipse)
{
   const std::string out = mFolder.File("boundary");
   ASSERT_EQ(AdaptTest::RunAdapt({SampleExport(), "--convert", "--population", "ansur2-male", "--boundary", "8",
                                  "--coverage", "0.90", "--key", "stature,mass", "--out-dir", out, "-j", "2"},
                                 mFolder.File("messages.txt")),
             0)
      << ZembrinTest::ReadText(mFolder.File("messages.txt"));
   const std::map<std::string, std::string> stature = DataRow("ansur2-male", "stature");
   const std::map<std::string, std::string> mass = DataRow("ansur2-male", "weightkg");
   // The stature row's weightkg column is used as the correlation r between stature and mass.
   const double r = std::stod(stature.at("weightkg"));
   // For a bivariate normal, the ellipse that holds a share p of persons has the Mahalanobis
   // radius sqrt(-2 ln(1 - p)); for p = 0.90 that is sqrt(4.605) ≈ 2.146, and the tolerance below,
   // 0.5 % of it, is about 0.011.
   const double radius = std::sqrt(-2.0 * std::log(1.0 - 0.90));
   for (int b = 1; b <= 8; ++b)
   {
      const std::string figure = out + "/b" + std::to_string(b);
      const double z1 = (AdaptTest::SkinnedStature(figure + "/avatar.xml") - std::stod(stature.at("mean"))) /
                        std::stod(stature.at("sd"));
      const double z2 = (SavedWeight(figure) - std::stod(mass.at("mean"))) / std::stod(mass.at("sd"));
      // Mahalanobis distance of the figure's standardized stature and weight under correlation r:
      // z1 = z2 = 1.5 and r = 0.5 give sqrt((2.25 - 2.25 + 2.25) / 0.75) ≈ 1.73.
      EXPECT_NEAR(radius, std::sqrt((z1 * z1 - 2.0 * r * z1 * z2 + z2 * z2) / (1.0 - r * r)), 0.005 * radius)
         << figure;
   }
   // The centre figure must have the mean stature within 0.001.
   EXPECT_NEAR(std::stod(stature.at("mean")), AdaptTest::SkinnedStature(out + "/centre/avatar.xml"), 0.001);
}

TEST_F(PopulationProgramTest, TheSameSeedDrawsTheSamePersons)
{
   std::vector<std::string> tables;
   for (const std::string seed : {"7", "7", "8"})
   {
      // Each run writes its own table, numbered by how many runs came before it.
      const std::string table = mFolder.File("sample-" + std::to_string(tables.size()) + ".csv");
      ASSERT_EQ(AdaptTest::RunAdapt({SampleExport(), "--population", "ansur2-male", "--sample", "20", "--seed", seed,
                                     "-o", table}),
                0);
      tables.push_back(ZembrinTest::ReadText(table));
   }
   EXPECT_EQ(tables[0], tables[1]);
   EXPECT_NE(tables[0], tables[2]);
   // The table must hold 21 line ends: one for each of the 20 sampled persons plus one more line.
   EXPECT_EQ(21, std::count(tables[0].begin(), tables[0].end(), '\n'));
}

TEST_F(PopulationProgramTest, TargetsAreReachedOrRefusedByNameWritingNothing)
{
   const std::string reached = mFolder.File("reached/avatar.xml");
   ASSERT_EQ(AdaptTest::RunAdapt({SampleExport(), "--convert", "--population", "ansur2-male", "--target",
                                  "stature=1.90,mass=95", "-o", reached},
                                 mFolder.File("messages.txt")),
             0)
      << ZembrinTest::ReadText(mFolder.File("messages.txt"));
   // Both targets must be met: a skinned stature of 1.90 within 0.001 and a saved weight of 95
   // within 1e-3.
   EXPECT_NEAR(1.90, AdaptTest::SkinnedStature(reached), 0.001);
   EXPECT_NEAR(95.0, SavedWeight(mFolder.File("reached")), 1e-3);

   struct Case
   {
      std::string targets;
      std::vector<std::string> named;
   };
   // The first case asks for a crotch higher than the stature, so both targets and the word
   // conflict must appear; the second asks for a crotch height the figure cannot reach. Numbers
   // are searched for as printed, 1.8 rather than 1.80.
   const std::vector<Case> cases = {
      {"stature=1.80,crotch_height=1.85", {"crotch_height 1.85 m", "stature 1.8 m", "conflict"}},
      {"stature=1.80,crotch_height=1.50", {"crotch_height 1.5 m", "outside what the figure can become"}},
   };
   for (const Case& c : cases)
   {
      // A refused target must end with status 1 and must not create the output folder at all.
      EXPECT_EQ(AdaptTest::RunAdapt({SampleExport(), "--convert", "--target", c.targets, "-o",
                                     mFolder.File("refused/avatar.xml")},
                                    mFolder.File("messages.txt")),
                1);
      const std::string messages = ZembrinTest::ReadText(mFolder.File("messages.txt"));
      for (const std::string& name : c.named)
      {
         EXPECT_NE(std::string::npos, messages.find(name)) << messages;
      }
      EXPECT_FALSE(fs::exists(mFolder.File("refused")));
   }
}

TEST_F(PopulationProgramTest, WrongPopulationCommandLinesAreUsageErrors)
{
   const std::string input = SampleExport();
   // Each line breaks one rule: percentiles without a population, a 0th percentile, a boundary
   // without keys, a key not offered, a single key, a coverage above 1, sample and percentiles
   // together, an unknown population, a population with no form chosen, an unknown target name, a
   // repeated target and a negative mass.
   const std::vector<std::vector<std::string>> wrong = {
      {input, "--percentiles", "5,50"},
      {input, "--population", "ansur2-male", "--percentiles", "0,50"},
      {input, "--population", "ansur2-male", "--boundary", "8"},
      {input, "--population", "ansur2-male", "--boundary", "8", "--key", "stature,knee_height"},
      {input, "--population", "ansur2-male", "--boundary", "8", "--key", "stature", "--coverage", "0.9"},
      {input, "--population", "ansur2-male", "--boundary", "8", "--key", "stature,mass", "--coverage", "1.5"},
      {input, "--population", "ansur2-male", "--sample", "5", "--percentiles", "50"},
      {input, "--population", "nobody", "--sample", "5"},
      {input, "--population", "ansur2-male", "-o", "x.xml"},
      {input, "--target", "height=1.8", "-o", "x.xml"},
      {input, "--target", "stature=1.8,stature=1.9", "-o", "x.xml"},
      {input, "--target", "mass=-3", "-o", "x.xml"},
   };
   for (const auto& arguments : wrong)
   {
      // Status 2 marks a usage error, as opposed to 1 for a refused target.
      EXPECT_EQ(AdaptTest::RunAdapt(arguments, mFolder.File("messages.txt")), 2) << ::testing::PrintToString(arguments);
   }
   // The unknown population is run once more, because its message must list the known populations.
   AdaptTest::RunAdapt({input, "--population", "nobody", "--sample", "5"}, mFolder.File("messages.txt"));
   EXPECT_NE(std::string::npos,
             ZembrinTest::ReadText(mFolder.File("messages.txt")).find("the populations are ansur2-female, ansur2-male"));
   // x.xml is relative to the working directory, and none of the rejected runs may create it.
   EXPECT_FALSE(fs::exists("x.xml"));
}
