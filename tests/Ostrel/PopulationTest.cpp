/*
 * Tests Population, which loads per-measure statistics and a correlation matrix from CSV, and
 * BoundaryManikins, which places boundary cases on a coverage ellipse built from those statistics.
 * A hand-made three-measure file checks the conditional means, percentiles and seeded draws
 * against values worked out by hand. The shipped ANSUR II files, found after
 * Kelvo::SetGlobalPaths, check the boundary geometry and the survey measure mapping. The fixture
 * writes the test text to a temporary file. Index turns a measure name into its position and
 * records a test failure when the name is missing.
 */
#include <Ostrel/BoundaryManikins.h>
#include <Ostrel/Population.h>
#include <Ostrel/SurveyMeasure.h>

#include <Kelvo/Paths.h>

#include <TestFiles.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
   // After these columns comes one correlation column per measure, named like the rows and in the
   // same order.
   const char* const HEADER = "measure,unit,n,mean,sd,p5,p50,p95";

   /// A population file of three measures with correlations given by hand.
   std::string ThreeMeasures()
   {
      // Measure a has mean 10, sd 2, listed 5th/50th/95th percentiles of 6.7/10/13.3 and
      // correlations 1, 0.5 and 0.3 with a, b and c. The matrix is symmetric with a unit diagonal.
      // The leading '#' line does not stop the load.
      return std::string("# a hand-made population\n") + HEADER + ",a,b,c\n" +
             "a,m,100,10,2,6.7,10,13.3,1,0.5,0.3\n"
             "b,m,100,5,1,3.4,5,6.6,0.5,1,0.2\n"
             "c,kg,100,70,10,55,70,85,0.3,0.2,1\n";
   }

   class PopulationTest : public ::testing::Test
   {
   protected:
      bool Load(const std::string& text, std::string& error)
      {
         const std::string path = mDir.File("people.csv");
         ZembrinTest::WriteText(path, text);
         return mPopulation.Load(path, error);
      }

      void LoadShipped(const std::string& name)
      {
         Kelvo::SetGlobalPaths();
         std::string error;
         // The failure message carries the loader's error text.
         ASSERT_TRUE(mPopulation.Load(Ostrel::Population::GetPath(name), error)) << error;
      }

      std::size_t Index(const std::string& name) const
      {
         const int index = mPopulation.FindMeasure(name);
         EXPECT_GE(index, 0) << name;
         return std::size_t(index);
      }

      ZembrinTest::TempDir mDir;
      Ostrel::Population mPopulation;
   };

   TEST_F(PopulationTest, ConditionsOnGivenMeasuresAsWorkedOutByHand)
   {
      std::string error;
      ASSERT_TRUE(Load(ThreeMeasures(), error)) << error;
      std::vector<double> means;
      // One given: b = 5 + 1 * 0.5 * (14 - 10) / 2 = 6; c = 70 + 10 * 0.3 * 2 = 76.
      ASSERT_TRUE(mPopulation.GetConditionalMeans({{0, 14.0}}, {0, 1, 2}, means));
      EXPECT_NEAR(14.0, means[0], 1e-12);
      EXPECT_NEAR(6.0, means[1], 1e-12);
      EXPECT_NEAR(76.0, means[2], 1e-12);
      // Two given (z = 1 and 0): z_c = [0.3 0.2] [[1 .5][.5 1]]^-1 [1 0] = 0.4 - 0.4/3.
      ASSERT_TRUE(mPopulation.GetConditionalMeans({{0, 12.0}, {1, 5.0}}, {2}, means));
      EXPECT_NEAR(70.0 + 10.0 * (0.4 - 0.4 / 3.0), means[0], 1e-12);
      // Nothing given: the means.
      ASSERT_TRUE(mPopulation.GetConditionalMeans({}, {0, 1, 2}, means));
      EXPECT_EQ((std::vector<double>{10.0, 5.0, 70.0}), means);
   }

   TEST_F(PopulationTest, PercentilesAreTheListedOnesOrTheNormalDistributions)
   {
      std::string error;
      ASSERT_TRUE(Load(ThreeMeasures(), error)) << error;
      // The 5th and 95th percentiles come back exactly as listed. The 10th is not listed, so it is
      // mean + sd × NormalQuantile(0.10), that is 10 − 2 × 1.28155.
      EXPECT_DOUBLE_EQ(6.7, mPopulation.GetPercentile(0, 5.0));
      EXPECT_DOUBLE_EQ(13.3, mPopulation.GetPercentile(0, 95.0));
      EXPECT_NEAR(10.0 - 2.0 * 1.2815515655446004, mPopulation.GetPercentile(0, 10.0), 1e-9);
      EXPECT_NEAR(1.959963984540054, Ostrel::Population::NormalQuantile(0.975), 1e-12);
      EXPECT_NEAR(-3.090232306167813, Ostrel::Population::NormalQuantile(0.001), 1e-12);
      EXPECT_NEAR(0.0, Ostrel::Population::NormalQuantile(0.5), 1e-15);
   }

   TEST_F(PopulationTest, RefusesFilesThatAreNotStatistics)
   {
      struct Case
      {
         std::string text;
         std::string message;
      };
      // Each file must fail with an error containing the given text. The bad n values (1e12 and
      // 2.5) fall under the same combined message. Columns ordered b,a against rows a,b are
      // refused. 0.2 against 0.3 is not symmetric. One row under two correlation columns, and a
      // file with only a comment, fail the same count check.
      const std::vector<Case> cases = {
         {"name,unit,n,mean,sd,a\na,m,5,1,1,1\n", "the header must begin with measure,unit,n,mean,sd"},
         {"measure,unit,n,mean,sd,a\na,m,5,1,x,1\n", "sd of a is not a number: x"},
         {"measure,unit,n,mean,sd,a\na,m,5,1,0,1\n", "a: the sd must be positive"},
         {"measure,unit,n,mean,sd,a\na,m,1e12,1,1,1\n", "a: the sd must be positive and n a whole number"},
         {"measure,unit,n,mean,sd,a\na,m,2.5,1,1,1\n", "a: the sd must be positive and n a whole number"},
         {"measure,unit,n,mean,sd,a,b\na,m,5,1,1,1\n", "the row has 6 fields, the header 7"},
         {"measure,unit,n,mean,sd,b,a\na,m,5,1,1,1,0\nb,m,5,1,1,0,1\n", "the correlation columns must name"},
         {"measure,unit,n,mean,sd,a,b\na,m,5,1,1,1,0.2\nb,m,5,1,1,0.3,1\n", "are not a correlation matrix"},
         {"measure,unit,n,mean,sd,a,b\na,m,5,1,1,1,0.2\n", "one correlation column per measure row"},
         {"# only a comment\n", "one correlation column per measure row"},
      };
      for (const Case& c : cases)
      {
         std::string error;
         EXPECT_FALSE(Load(c.text, error)) << c.text;
         EXPECT_NE(std::string::npos, error.find(c.message)) << error;
      }
      std::string error;
      EXPECT_FALSE(mPopulation.Load(mDir.File("missing.csv"), error));
      EXPECT_NE(std::string::npos, error.find("cannot be read")) << error;
   }

   TEST_F(PopulationTest, DrawsTheSamePersonsForASeedWithTheFilesStatistics)
   {
      std::string error;
      ASSERT_TRUE(Load(ThreeMeasures(), error)) << error;
      // Draw takes the measure indices, the number of persons and a seed: the same seed gives
      // identical persons, and another seed a different first person.
      const auto persons = mPopulation.Draw({0, 1, 2}, 20000, 7);
      EXPECT_EQ(persons, mPopulation.Draw({0, 1, 2}, 20000, 7));
      EXPECT_NE(persons.front(), mPopulation.Draw({0, 1, 2}, 1, 8).front());
      // Sample moments within about four standard errors of the file's.
      double mean[3] = {0, 0, 0};
      for (const auto& person : persons)
      {
         for (int i = 0; i < 3; ++i)
         {
            mean[i] += person[i] / double(persons.size());
         }
      }
      // The file's sds. The mean is allowed four standard errors, for a: 4 × 2 / √20000 ≈ 0.057.
      // The sample sd is allowed 3%, and each correlation 0.03.
      const double sd[3] = {2.0, 1.0, 10.0};
      double covariance[3][3] = {};
      for (const auto& person : persons)
      {
         for (int i = 0; i < 3; ++i)
         {
            for (int j = 0; j < 3; ++j)
            {
               // Divided by n − 1, giving the unbiased sample covariance.
               covariance[i][j] += (person[i] - mean[i]) * (person[j] - mean[j]) / double(persons.size() - 1);
            }
         }
      }
      const double expected[3] = {10.0, 5.0, 70.0};
      for (int i = 0; i < 3; ++i)
      {
         EXPECT_NEAR(expected[i], mean[i], 4.0 * sd[i] / std::sqrt(20000.0));
         EXPECT_NEAR(sd[i], std::sqrt(covariance[i][i]), 0.03 * sd[i]);
         for (int j = 0; j < 3; ++j)
         {
            const double r = covariance[i][j] / std::sqrt(covariance[i][i] * covariance[j][j]);
            EXPECT_NEAR(mPopulation.GetCorrelation(i, j), r, 0.03) << i << "," << j;
         }
      }
   }

   TEST_F(PopulationTest, CoverageRadiusIsTheChiSquareQuantile)
   {
      // CoverageRadius(k, p) is the square root of the chi-square quantile with k degrees of
      // freedom. For k = 2 that has the closed form √(−2 ln(1−p)): √(−2 ln 0.1) ≈ 2.146. For k = 1
      // it is the two-sided normal quantile, 1.96 at 0.95.
      EXPECT_NEAR(std::sqrt(-2.0 * std::log(0.1)), Ostrel::BoundaryManikins::CoverageRadius(2, 0.90), 1e-9);
      EXPECT_NEAR(1.959963984540054, Ostrel::BoundaryManikins::CoverageRadius(1, 0.95), 1e-9);
      EXPECT_NEAR(std::sqrt(6.251388631170325), Ostrel::BoundaryManikins::CoverageRadius(3, 0.90), 1e-9);
      EXPECT_NEAR(std::sqrt(13.276704135987622), Ostrel::BoundaryManikins::CoverageRadius(4, 0.99), 1e-9);
   }

   TEST_F(PopulationTest, BoundaryManikinsLieOnTheCoverageEllipseAlongAndBetweenItsAxes)
   {
      LoadShipped("ansur2-male");
      const std::vector<std::size_t> keys = {Index("stature"), Index("weightkg")};
      std::vector<std::vector<double>> points;
      std::string error;
      // Eight cases for two keys give nine points: the centre first, at the file's means, then the
      // eight cases on the ellipse.
      ASSERT_TRUE(Ostrel::BoundaryManikins::Make(mPopulation, keys, 8, 0.90, points, error)) << error;
      ASSERT_EQ(9u, points.size());
      EXPECT_NEAR(1.75621, points[0][0], 1e-9);
      EXPECT_NEAR(85.524, points[0][1], 1e-9);
      const double radius = Ostrel::BoundaryManikins::CoverageRadius(2, 0.90);
      const double r = mPopulation.GetCorrelation(keys[0], keys[1]);
      for (std::size_t p = 1; p < points.size(); ++p)
      {
         // Radius by hand: z^T R^-1 z for the 2x2 correlation matrix.
         const double z1 = (points[p][0] - 1.75621) / 0.06855;
         const double z2 = (points[p][1] - 85.524) / 14.221;
         const double squared = (z1 * z1 - 2.0 * r * z1 * z2 + z2 * z2) / (1.0 - r * r);
         EXPECT_NEAR(radius, std::sqrt(squared), 0.005 * radius) << p;
         EXPECT_NEAR(radius, Ostrel::BoundaryManikins::Radius(mPopulation, keys, points[p]), 1e-9) << p;
      }
      // Two positively correlated measures: the first principal axis is the
      // diagonal (both large), the second both small and large against each other.
      auto z = [&](std::size_t p, std::size_t k) {
         return (points[p][k] - points[0][k]) / mPopulation.GetStatistics(keys[k]).sd;
      };
      // Point 1 lies on the diagonal (equal scores), point 3 on the anti-diagonal, and point 5
      // opposite point 1.
      EXPECT_NEAR(z(1, 0), z(1, 1), 1e-9);
      EXPECT_NEAR(z(3, 0), -z(3, 1), 1e-9);
      EXPECT_NEAR(-z(1, 0), z(5, 0), 1e-9);
      // Halfway between two axes: the mean of their points, scaled back onto the ellipse.
      for (std::size_t k = 0; k < 2; ++k)
      {
         // The scores of points 1 and 3 each have length 1 × radius. Since the two axes are
         // perpendicular, their sum has length √2 × radius, so dividing by √2 puts the midpoint
         // back on the ellipse.
         EXPECT_NEAR((z(1, k) + z(3, k)) / std::sqrt(2.0), z(2, k), 1e-9);
      }
   }

   TEST_F(PopulationTest, BoundaryCountsFitTheNumberOfKeys)
   {
      LoadShipped("ansur2-female");
      const std::vector<std::size_t> keys = {Index("stature"), Index("weightkg"), Index("span")};
      std::vector<std::vector<double>> points;
      std::string error;
      // With three keys, 6 cases are the ends of the three axes and 14 add the eight diagonals.
      // Every point but the centre must lie at the coverage radius.
      for (std::size_t count : {6u, 14u})
      {
         ASSERT_TRUE(Ostrel::BoundaryManikins::Make(mPopulation, keys, count, 0.95, points, error)) << error;
         ASSERT_EQ(count + 1, points.size());
         for (std::size_t p = 1; p < points.size(); ++p)
         {
            EXPECT_NEAR(Ostrel::BoundaryManikins::CoverageRadius(3, 0.95),
                        Ostrel::BoundaryManikins::Radius(mPopulation, keys, points[p]), 1e-9);
         }
      }
      EXPECT_FALSE(Ostrel::BoundaryManikins::Make(mPopulation, keys, 8, 0.95, points, error));
      EXPECT_EQ("3 key measures take 6 boundary cases (the principal axes) or 14 (axes and diagonals), not 8", error);
      EXPECT_FALSE(Ostrel::BoundaryManikins::Make(mPopulation, {keys[0]}, 4, 0.95, points, error));
      EXPECT_EQ("boundary cases need at least two key measures", error);
      // A coverage of exactly 1 is refused, because it must lie strictly between 0 and 1.
      EXPECT_FALSE(Ostrel::BoundaryManikins::Make(mPopulation, {keys[0], keys[1]}, 8, 1.0, points, error));
      EXPECT_EQ("the coverage must lie between 0 and 1", error);
   }

   TEST_F(PopulationTest, ShippedPopulationsHoldEveryMappedMeasureInOurUnits)
   {
      Kelvo::SetGlobalPaths();
      // Both shipped populations are listed, in this order.
      EXPECT_EQ((std::vector<std::string>{"ansur2-female", "ansur2-male"}), Ostrel::Population::GetAvailable());
      for (const std::string name : {"ansur2-female", "ansur2-male"})
      {
         LoadShipped(name);
         EXPECT_EQ(33u, mPopulation.GetMeasureCount());
         for (const Ostrel::SurveyMeasure& measure : Ostrel::GetSurveyMeasures())
         {
            const std::size_t index = Index(measure.survey);
            // Mass is stored in kilograms and every other mapped measure in metres.
            // FindSurveyMeasure returns a pointer to the very entry in the mapping table.
            EXPECT_EQ(measure.key == "mass" ? "kg" : "m", mPopulation.GetStatistics(index).unit) << measure.key;
            EXPECT_EQ(&measure, Ostrel::FindSurveyMeasure(measure.key));
         }
         // Every shipped file gives a usable distribution of the mapped measures.
         std::map<std::size_t, double> given;
         for (const Ostrel::SurveyMeasure& measure : Ostrel::GetSurveyMeasures())
         {
            given[Index(measure.survey)] = mPopulation.GetStatistics(Index(measure.survey)).mean;
         }
         std::vector<double> means;
         EXPECT_TRUE(mPopulation.GetConditionalMeans(given, {0}, means)) << name;
      }
      // A key with no survey mapping gives nullptr.
      EXPECT_EQ(nullptr, Ostrel::FindSurveyMeasure("eye_height"));
      // The percentiles are the survey's, in metres: 5th of male stature 1648.00 mm.
      LoadShipped("ansur2-male");
      EXPECT_DOUBLE_EQ(1.648, mPopulation.GetPercentile(Index("stature"), 5.0));
      EXPECT_DOUBLE_EQ(1.870, mPopulation.GetPercentile(Index("stature"), 95.0));
   }
}
