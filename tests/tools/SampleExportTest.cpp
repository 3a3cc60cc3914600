// The shipped RAMSIS sample exports, read as the converter reads them: every face
// in exactly one mesh, seams shared, the landmark vertices where the special
// points expect them, the figure's height and mass.

#include "ShippedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
   using ZembrinTest::ConvertedMesh;
   using ZembrinTest::Vec;

   // Built from the compile-time ZEMBRIN_SOURCE_DIR; the samples, the bone description and the
   // face list are all read from this one folder.
   const std::string RAMSIS_DIR = std::string(ZEMBRIN_SOURCE_DIR) + "/zembrin_data/ramsis_exp/";

   // One parameter of the suite: the export's file name in RAMSIS_DIR, the figure height in the
   // export's coordinate units, and the expected sum of its mass section.
   struct Sample
   {
      const char* file;
      double height;
      double mass;
   };

   // Lets googletest print a parameter as its file name in failure messages.
   void PrintTo(const Sample& sample, std::ostream* out)
   {
      *out << sample.file;
   }

   /// One converted sample: its export and the meshes the converter builds.
   struct Converted
   {
      ZembrinTest::RamsisExport data;
      std::vector<std::string> bones;
      std::vector<std::array<std::string, 3>> faces;
      std::map<std::string, ConvertedMesh> meshes;
      double floor = 0.0;

      // Returns the skin point at a mesh's first-use vertex position; each at() throws
      // std::out_of_range for an unknown mesh, an index past the mesh's vertices, or a name the
      // export lacks.
      Vec Vertex(const std::string& mesh, std::size_t index) const
      {
         return data.pointsByName.at(meshes.at(mesh).vertices.at(index));
      }

      /// Extent of a mesh along one axis (0 x, 1 y, 2 z): minimum and maximum.
      std::pair<double, double> Range(const std::string& mesh, double Vec::*axis) const
      {
         // Seeded beyond any coordinate so the first vertex sets both ends; an empty mesh would
         // return (1e30, -1e30), which BuildMeshes never stores since it keeps only meshes with
         // faces.
         double low = 1e30;
         double high = -1e30;
         for (const std::string& name : meshes.at(mesh).vertices)
         {
            low = std::min(low, data.pointsByName.at(name).*axis);
            high = std::max(high, data.pointsByName.at(name).*axis);
         }
         return {low, high};
      }
   };

   double Distance(const Vec& a, const Vec& b)
   {
      return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
   }

   class SampleExportTest : public testing::TestWithParam<Sample>
   {
   protected:
      // Bones and faces come from shared files and meshes depend only on names, so every sample
      // gets the same meshes and only the coordinates change with the parameter.
      void SetUp() override
      {
         mSample.data = ZembrinTest::ReadExport(RAMSIS_DIR + GetParam().file);
         for (const auto& bone : ZembrinTest::ReadBoneDescription(RAMSIS_DIR + "HSBonesDescription.txt"))
         {
            mSample.bones.push_back(bone.first);
         }
         mSample.faces = ZembrinTest::ReadFaces(RAMSIS_DIR + "HSFaces.txt");
         mSample.meshes = ZembrinTest::BuildMeshes(mSample.bones, mSample.faces);
         // floor is the lowest z over all skin points; the 1e30 seed is replaced by the first
         // point.
         mSample.floor = 1e30;
         for (const auto& point : mSample.data.points)
         {
            mSample.floor = std::min(mSample.floor, point.second.z);
         }
         // Checked after the floor loop, but a fatal failure in SetUp stops the test before its
         // body runs, so no test sees the 1e30 floor of an empty export.
         ASSERT_FALSE(mSample.data.points.empty()) << GetParam().file;
      }

      double Height() const { return GetParam().height; }

      Converted mSample;
   };

   TEST_P(SampleExportTest, EveryFaceResolvesAndLandsInExactlyOneMesh)
   {
      // owners[f] counts the meshes that list face f; because BuildMeshes matches bone names as
      // substrings, a face whose vertex names contain two bones counts 2.
      std::vector<int> owners(mSample.faces.size(), 0);
      for (const auto& mesh : mSample.meshes)
      {
         for (std::size_t f : mesh.second.faces)
         {
            ++owners[f];
         }
      }
      for (std::size_t f = 0; f < mSample.faces.size(); ++f)
      {
         // f + 1 is the face's 1-based record number in HSFaces.txt.
         EXPECT_EQ(owners[f], 1) << "face " << f + 1;
         for (const std::string& vertex : mSample.faces[f])
         {
            EXPECT_EQ(mSample.data.pointsByName.count(vertex), 1u) << "face " << f + 1 << " names " << vertex;
         }
         EXPECT_TRUE(mSample.faces[f][0] != mSample.faces[f][1] && mSample.faces[f][1] != mSample.faces[f][2] &&
                     mSample.faces[f][0] != mSample.faces[f][2]) << "face " << f + 1;
      }
      // BuildMeshes drops bones without faces, so equal sizes mean every bone got at least one
      // face.
      EXPECT_EQ(mSample.meshes.size(), mSample.bones.size()) << "every bone has a mesh";
      // pointsByName collapses repeated names, so a duplicate skin point name makes it smaller
      // than points.
      EXPECT_EQ(mSample.data.points.size(), mSample.data.pointsByName.size()) << "skin point names are unique";
   }

   TEST_P(SampleExportTest, MeshesThatTheManipulationsNameExist)
   {
      for (const char* mesh : {"BEC", "ULW", "OLW", "UBW", "OBW", "UHW", "KO", "SBL", "SBR", "UAL", "UAR", "HAL",
                               "HAR", "OSL", "OSR", "USL", "USR", "FUL", "FUR", "FBL", "FBR", "DG3L", "ZG3L", "MG3L",
                               "RG3L", "KG3L", "DG3R", "ZG3R", "MG3R", "RG3R", "KG3R"})
      {
         EXPECT_EQ(mSample.meshes.count(mesh), 1u) << mesh;
      }
      // The head landmark test reads KO vertices 120 and 121, which needs at least 122 vertices.
      EXPECT_GT(mSample.meshes["KO"].vertices.size(), 121u);
   }

   TEST_P(SampleExportTest, NeighbouringMeshesShareTheirBorderPoints)
   {
      const auto bones = ZembrinTest::ReadBoneDescription(RAMSIS_DIR + "HSBonesDescription.txt");
      for (const auto& bone : bones)
      {
         if (bone.second == "None")
         {
            continue;
         }
         // operator[] inserts an empty mesh for a missing name, so a bone without a mesh counts 0
         // shared points and fails here instead of throwing.
         const std::vector<std::string>& child = mSample.meshes[bone.first].vertices;
         const std::vector<std::string>& parent = mSample.meshes[bone.second].vertices;
         const std::set<std::string> parentSet(parent.begin(), parent.end());
         const std::size_t shared =
            std::count_if(child.begin(), child.end(), [&](const std::string& v) { return parentSet.count(v) != 0; });
         // The seam between a bone and its parent must carry at least six vertex names that both
         // meshes use.
         EXPECT_GE(shared, 6u) << bone.first << " and " << bone.second;
      }
   }

   TEST_P(SampleExportTest, FigureStandsInTheExportFrameAtItsHeight)
   {
      double top = -1e30;
      for (const auto& point : mSample.data.points)
      {
         top = std::max(top, point.second.z);
      }
      // Height is the top skin point minus the floor, within 10 units: for Adult175, 1750 ± 10.
      EXPECT_NEAR(top - mSample.floor, Height(), 10.0);
      const Vec left = mSample.data.joints.at("OSL");
      const Vec right = mSample.data.joints.at("OSR");
      EXPECT_NEAR((left.x + right.x) / 2.0, 0.0, 1e-3) << "origin between the hip joints";
      EXPECT_NEAR((left.y + right.y) / 2.0, 0.0, 1e-3);
      EXPECT_NEAR((left.z + right.z) / 2.0, 0.0, 1e-3);
      EXPECT_LT(left.y, 0.0) << "left side toward -y";
      EXPECT_LT(mSample.data.joints.at("FBL").x, mSample.data.joints.at("FUL").x) << "toes toward -x";
      EXPECT_LT(mSample.data.joints.at("KO").z, top) << "z up";
      // With the origin between the hip joints, the floor's depth below it is the hip height: for
      // Adult175 the floor must lie at -0.515 × 1750 = -901.25 ± 1.
      EXPECT_NEAR(mSample.floor, -0.515 * Height(), 1.0) << "hip joints at 0.515 of the height";
   }

   TEST_P(SampleExportTest, MassSectionGivesEverySegmentAMassSummingToTheBodyMass)
   {
      double sum = 0.0;
      std::set<std::string> named;
      for (const auto& entry : mSample.data.masses)
      {
         EXPECT_GT(entry.second, 0.0) << entry.first;
         named.insert(entry.first);
         sum += entry.second;
      }
      // Compared as sets, so the section must name every bone and no other; a repeated name still
      // passes here but adds twice to the sum.
      EXPECT_EQ(named, std::set<std::string>(mSample.bones.begin(), mSample.bones.end()));
      EXPECT_NEAR(sum, GetParam().mass, 1e-6);
   }

   TEST_P(SampleExportTest, HeadLandmarksLieOnEyesEarsAndMouth)
   {
      const auto x = mSample.Range("KO", &Vec::x);
      const auto y = mSample.Range("KO", &Vec::y);
      // Toes point toward -x, so the face is the low-x end of the head; front is a quarter of the
      // way back, e.g. -50 for an x range of -100 to 100.
      const double front = x.first + 0.25 * (x.second - x.first);
      // For Adult175 with floor -901.25 this is -901.25 + 0.936 × 1750 = 736.75, and the eye
      // tolerance below is 0.015 × 1750 = 26.25.
      const double eyeHeight = mSample.floor + 0.936 * Height();
      const Vec leftEye = mSample.Vertex("KO", 120);
      const Vec rightEye = mSample.Vertex("KO", 121);
      for (const Vec& eye : {leftEye, rightEye})
      {
         EXPECT_LT(eye.x, front) << "eyes in the front of the head";
         EXPECT_NEAR(eye.z, eyeHeight, 0.015 * Height());
         EXPECT_GT(std::fabs(eye.y), 0.01 * Height());
      }
      EXPECT_LT(leftEye.y, 0.0);
      EXPECT_GT(rightEye.y, 0.0);

      const Vec leftEar = mSample.Vertex("KO", 96);
      const Vec rightEar = mSample.Vertex("KO", 97);
      // With the head spanning both sides of y = 0, each ear must lie in the outer tenth of the
      // head's width on its side: for a y range of -80 to 80, left below -72 and right above 72.
      EXPECT_LT(leftEar.y, 0.9 * y.first);
      EXPECT_GT(rightEar.y, 0.9 * y.second);
      for (const Vec& ear : {leftEar, rightEar})
      {
         // Ears sit in x within 20% of the head's depth of its middle.
         EXPECT_NEAR(ear.x, (x.first + x.second) / 2.0, 0.2 * (x.second - x.first));
         EXPECT_NEAR(ear.z, eyeHeight, 0.03 * Height());
      }

      const Vec mouth = mSample.Vertex("KO", 48);
      EXPECT_LT(mouth.x, front);
      EXPECT_NEAR(mouth.y, 0.0, 5.0);
      // The mouth lies at least 0.02 × height below the eyes (35 for Adult175) yet above floor +
      // 0.87 × height.
      EXPECT_LT(mouth.z, leftEye.z - 0.02 * Height());
      EXPECT_GT(mouth.z, mSample.floor + 0.87 * Height());
   }

   TEST_P(SampleExportTest, FingertipsEndTheirFingers)
   {
      for (const char* finger : {"DG", "ZG", "MG", "RG", "KG"})
      {
         for (const char* side : {"L", "R"})
         {
            const std::string base = std::string(finger) + "1" + side;
            const std::string tip = std::string(finger) + "3" + side;
            const Vec knuckle = mSample.data.joints.at(base);
            // farthest is the largest distance from the finger's base joint to any vertex of its
            // three phalanx meshes.
            double farthest = 0.0;
            for (const char* phalanx : {"1", "2", "3"})
            {
               for (const std::string& name : mSample.meshes.at(std::string(finger) + phalanx + side).vertices)
               {
                  farthest = std::max(farthest, Distance(knuckle, mSample.data.pointsByName.at(name)));
               }
            }
            // Vertex 16 of the tip mesh must lie within 1 unit of that farthest distance, so it
            // ends the finger.
            EXPECT_NEAR(Distance(knuckle, mSample.Vertex(tip, 16)), farthest, 1.0) << tip;
         }
      }
   }

   TEST_P(SampleExportTest, PalmsAndFeetLandmarksLieOnPalmHeelAndBall)
   {
      for (const char* side : {"L", "R"})
      {
         const std::string s = side;
         const Vec palm = mSample.Vertex("HA" + s, 24);
         const Vec wrist = mSample.data.joints.at("HA" + s);
         const Vec knuckle = mSample.data.joints.at("MG1" + s);
         // Palm vertex 24 of the hand mesh must lie more than 5 units below the wrist joint.
         EXPECT_LT(palm.z, wrist.z - 5.0) << "palms face down";
         // Absolute y is compared because the two sides lie at opposite signs of y; the palm must
         // fall between the wrist and the MG1 knuckle across the body.
         EXPECT_GT(std::fabs(palm.y), std::fabs(wrist.y)) << "palm beyond the wrist";
         EXPECT_LT(std::fabs(palm.y), std::fabs(knuckle.y)) << "palm before the knuckles";

         const auto rear = mSample.Range("FU" + s, &Vec::x);
         const Vec heel = mSample.Vertex("FU" + s, 33);
         // Toes point toward -x, so the back of the foot is its high-x end; the heel must lie in
         // the rearmost quarter of the FU mesh's x range.
         EXPECT_GT(heel.x, rear.second - 0.25 * (rear.second - rear.first)) << "heel at the back";
         EXPECT_LT(heel.z, mSample.floor + 0.01 * Height()) << "heel at the bottom";

         const Vec ball = mSample.Vertex("FB" + s, 22);
         const Vec joint = mSample.data.joints.at("FB" + s);
         // Tolerances scale with height: 0.03 × 1750 = 52.5 along x, and the ball at most 0.005 ×
         // 1750 = 8.75 above the floor for Adult175.
         EXPECT_NEAR(ball.x, joint.x, 0.03 * Height()) << "ball under the toe joint";
         EXPECT_LT(ball.z, mSample.floor + 0.005 * Height()) << "ball on the sole";
      }
   }

   INSTANTIATE_TEST_SUITE_P(Samples, SampleExportTest,
                            testing::Values(Sample{"Adult175.exp", 1750.0, 75.0}, Sample{"Adult190.exp", 1900.0, 95.0}),
                            [](const testing::TestParamInfo<Sample>& info)
                            {
                               // Test names take letters, digits and underscores only, so the name
                               // is cut to eight characters: "Adult175.exp" gives "Adult175",
                               // dropping the dot.
                               return std::string(info.param.file).substr(0, 8);
                            });
}
