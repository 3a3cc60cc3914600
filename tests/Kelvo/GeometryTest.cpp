/*
 * Tests the Kelvo geometry helpers: two forms of DistanceToBone, one giving distances plus the
 * parameter t and one giving the projected point plus t, as well as the segment length and a
 * normal density.
 */
#include <Kelvo/Geometry.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
   // One DistanceToBone call: point p, the segment from a to b, the expected distance to the
   // segment, the distance to the line, and t.
   struct DistanceCase
   {
      float p[3];
      float a[3];
      float b[3];
      float distance;
      float lineDistance;
      float t;
   };

   void PrintTo(const DistanceCase& c, std::ostream* os)
   {
      *os << "P(" << c.p[0] << "," << c.p[1] << "," << c.p[2] << ")";
   }

   class DistanceToBoneTest : public ::testing::TestWithParam<DistanceCase>
   {
   };

   TEST_P(DistanceToBoneTest, DistanceForm)
   {
      const DistanceCase& c = GetParam();
      // The outputs start at -1, so a value the function never writes shows up as a mismatch.
      float distance = -1.0f;
      float lineDistance = -1.0f;
      float t = -1.0f;
      Kelvo::DistanceToBone(c.p[0], c.p[1], c.p[2], c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2],
                            distance, lineDistance, t);
      EXPECT_FLOAT_EQ(c.distance, distance);
      EXPECT_FLOAT_EQ(c.lineDistance, lineDistance);
      EXPECT_FLOAT_EQ(c.t, t);
   }

   INSTANTIATE_TEST_SUITE_P(Cases, DistanceToBoneTest, ::testing::Values(
      DistanceCase{{0, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f, 1.0f, 0.0f},
      // Beyond the second end: the distance from that end.
      DistanceCase{{3, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f, 0.0f, 1.5f},
      // Before the first end.
      DistanceCase{{-2, 0, 0}, {0, 0, 0}, {2, 0, 0}, 2.0f, 0.0f, -1.0f},
      // The planar formula with its dz term ignores the z offset here.
      DistanceCase{{1, 0, 5}, {0, 0, 0}, {2, 0, 0}, 0.0f, 0.0f, 0.5f},
      DistanceCase{{1, 3, 0}, {0, 0, 0}, {2, 0, 0}, 3.0f, 3.0f, 0.5f}));

   // With both ends equal, t and lineDistance come out NaN, while distance falls back to the first
   // end: the point 3, 4, 0 is 5 away from it.
   TEST(DistanceToBoneTest, ZeroLengthBoneMeasuresFromTheFirstEnd)
   {
      float distance = 0.0f;
      float lineDistance = 0.0f;
      float t = 0.0f;
      Kelvo::DistanceToBone(3, 4, 0, 0, 0, 0, 0, 0, 0, distance, lineDistance, t);
      EXPECT_TRUE(std::isnan(t));
      EXPECT_TRUE(std::isnan(lineDistance));
      EXPECT_FLOAT_EQ(5.0f, distance);
   }

   TEST(DistanceToBoneTest, ProjectionForm)
   {
      float qx = 0.0f;
      float qy = 0.0f;
      float qz = 0.0f;
      float t = 0.0f;
      // The point (1,1,1) is projected onto the segment from the origin to (0,0,2): t = 0.5 and
      // the projected point is (0,0,1).
      Kelvo::DistanceToBone(1, 1, 1, 0, 0, 0, 0, 0, 2, qx, qy, qz, t);
      EXPECT_FLOAT_EQ(0.5f, t);
      EXPECT_FLOAT_EQ(0.0f, qx);
      EXPECT_FLOAT_EQ(0.0f, qy);
      EXPECT_FLOAT_EQ(1.0f, qz);

      // Not clamped beyond the ends.
      Kelvo::DistanceToBone(0, 0, 6, 0, 0, 0, 0, 0, 2, qx, qy, qz, t);
      EXPECT_FLOAT_EQ(3.0f, t);
      EXPECT_FLOAT_EQ(6.0f, qz);
   }

   TEST(GeometryTest, SegmentLength)
   {
      float length = 0.0f;
      // The ends differ by 3 and 4, so the length is 5.
      Kelvo::ComputeSegmentLenght(CalVector(1, 2, 3), CalVector(4, 6, 3), length);
      EXPECT_FLOAT_EQ(5.0f, length);
   }

   TEST(GeometryTest, NormalDensity)
   {
      // The expected values are the standard normal density at 0 and at 1, reached with third
      // argument 0 and 1 and first argument 1. A first argument of 0 gives 0, and a negative one
      // gives a negative value.
      EXPECT_NEAR(0.39894228f, Kelvo::GetPDF(1.0f, 0.0f, 0.0f), 1e-7f);
      EXPECT_NEAR(0.24197072f, Kelvo::GetPDF(1.0f, 0.0f, 1.0f), 1e-7f);
      EXPECT_EQ(0.0f, Kelvo::GetPDF(0.0f, 3.0f, 7.0f));
      EXPECT_LT(Kelvo::GetPDF(-1.0f, 0.0f, 0.0f), 0.0f);
   }
}
