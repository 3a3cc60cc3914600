// The generator itself: parameter checks, the large-mesh detail setting, and
// figures of other shapes sharing the shipped support files.

#include "ShippedFiles.h"
#include "TestFiles.h"

#include <Figure/DataWriter.h>
#include <Figure/FaceOrder.h>
#include <Kelvo/CommandRunner.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace
{
   using Figure::FigureParameters;

   TEST(FigureGeneratorTest, RejectsParametersOutsideAnAdultsRange)
   {
      // Parameters are given positionally; mentions is a word that the message from
      // CheckParameters must contain.
      const struct
      {
         FigureParameters parameters;
         const char* mentions;
      } cases[] = {
         {{999.0, 75.0, 0.0, 1}, "height"},
         {{2301.0, 75.0, 0.0, 1}, "height"},
         {{1750.0, 29.0, 0.0, 1}, "mass"},
         {{1750.0, 75.0, 1.5, 1}, "girth"},
         {{1750.0, 75.0, 0.6, 1}, "girth"},
         {{1750.0, 200.0, 0.0, 1}, "girth"},
         {{1750.0, 75.0, 0.0, 0}, "detail"},
         {{1750.0, 75.0, 0.0, 13}, "detail"},
      };
      for (const auto& c : cases)
      {
         // An empty string means valid; constructing a HumanFigure from the same rejected
         // parameters must throw invalid_argument.
         const std::string problem = Figure::CheckParameters(c.parameters);
         EXPECT_NE(problem.find(c.mentions), std::string::npos) << problem;
         EXPECT_THROW(Figure::HumanFigure figure(c.parameters), std::invalid_argument);
      }
      // Default-constructed parameters are expected to be valid, giving an empty message.
      EXPECT_EQ(Figure::CheckParameters(FigureParameters()), "");
   }

   TEST(FigureGeneratorTest, ProgramRefusesBadCommandLinesWithoutWriting)
   {
      ZembrinTest::TempDir dir;
      const std::string out = dir.File("out");
      // Covers no arguments, an option without its value, malformed or out-of-range numbers, a
      // name containing a slash, and other option lists the program must reject with exit status
      // 2.
      const std::vector<std::vector<std::string>> cases = {
         {},
         {"--export"},
         {"--export", out, "--data-set", out},
         {"--export", out, "--height", "tall"},
         {"--export", out, "--detail", "2.5"},
         {"--export", out, "--detail", "1e10"},
         {"--export", out, "--name", "a/b"},
         {"--export", out, "--mass", "20"},
         {"--export", out, "--colour", "red"},
      };
      for (std::vector<std::string> arguments : cases)
      {
         arguments.insert(arguments.begin(), std::string(ZEMBRIN_STAGE_DIR) + "/FigureGenerator");
         EXPECT_EQ(Kelvo::RunProgram(arguments), 2) << arguments.size();
         // Checked after every case, so no refused run may create the output folder.
         EXPECT_FALSE(std::filesystem::exists(out));
      }
      ZembrinTest::WriteText(dir.File("file"), "x");
      // A folder under a regular file cannot be made: this failure is expected to exit with 1,
      // distinct from 2 for bad arguments.
      EXPECT_EQ(Kelvo::RunProgram({std::string(ZEMBRIN_STAGE_DIR) + "/FigureGenerator", "--export",
                                   dir.File("file") + "/figure"}), 1) << "an output folder that cannot be made";
   }

   TEST(FigureGeneratorTest, DetailTenReachesTwoHundredThousandSkinPointsWithItsLandmarks)
   {
      const Figure::HumanFigure figure(FigureParameters{1750.0, 75.0, 0.0, 10});
      EXPECT_GE(figure.GetSkin().GetPoints().size(), 200000u);
      for (const Figure::Landmark& landmark : figure.GetLandmarks())
      {
         // Each landmark's vertex index is mapped through the first-use order of its segment's
         // faces, and the result must be the skin point that the landmark names, even at this
         // detail.
         const std::vector<int> order =
            Figure::FirstUseOrder(figure.GetSegmentFaces()[figure.SegmentIndex(landmark.segment)]);
         EXPECT_EQ(order.at(landmark.vertex), landmark.point) << landmark.segment << " " << landmark.vertex;
      }
   }

   TEST(FigureGeneratorTest, OtherFiguresShareTheShippedSupportFiles)
   {
      ZembrinTest::TempDir dir;
      // Writes Short.exp together with HSFaces.txt and HSBonesDescription.txt into the temporary
      // folder.
      Figure::WriteExportWithSupportFiles(FigureParameters{1600.0, 80.0, 0.0, 1}, "Short", dir.Path());
      const std::string shipped = std::string(ZEMBRIN_SOURCE_DIR) + "/zembrin_data/ramsis_exp/";
      EXPECT_TRUE(ZembrinTest::ReadText(dir.File("HSFaces.txt")) == ZembrinTest::ReadText(shipped + "HSFaces.txt"));
      EXPECT_TRUE(ZembrinTest::ReadText(dir.File("HSBonesDescription.txt")) ==
                  ZembrinTest::ReadText(shipped + "HSBonesDescription.txt"));

      const ZembrinTest::RamsisExport figure = ZembrinTest::ReadExport(dir.File("Short.exp"));
      const ZembrinTest::RamsisExport adult = ZembrinTest::ReadExport(shipped + "Adult175.exp");
      // The generated figure must list the same point identifiers, in the same order, as the
      // shipped Adult175.
      ASSERT_EQ(figure.points.size(), adult.points.size());
      for (std::size_t i = 0; i < figure.points.size(); ++i)
      {
         ASSERT_EQ(figure.points[i].first, adult.points[i].first);
      }
      // Starting extremes lie far outside any coordinate, so the first point sets both.
      double top = -1e30;
      double bottom = 1e30;
      for (const auto& point : figure.points)
      {
         top = std::max(top, point.second.z);
         bottom = std::min(bottom, point.second.z);
      }
      // The vertical extent must match the requested height of 1600 within 0.01, in the export's
      // units.
      EXPECT_NEAR(top - bottom, 1600.0, 0.01);
   }
}
