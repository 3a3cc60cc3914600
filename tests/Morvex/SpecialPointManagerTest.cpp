/*
 * Checks how Morvex::SpecialPointManager builds its 21 named points from a Cal3D model wrapper,
 * sorted into Hand, Head and Leg groups. Each point carries a bone name and, where its mesh has
 * enough vertices, is placed on one vertex of that mesh. The hand-built models use numbered
 * vertices, so the x of a point's position reveals which vertex index was chosen. The sample test
 * loads converted figures instead and checks each point against the bounding box and centre of its
 * segment meshes. PositionOf finds a point by name across all groups, and BoxOf summarises a
 * mesh's vertices for these landmark comparisons.
 */
#include <Morvex/SpecialPointManager.h>

#include "ConvertedFigure.h"
#include "HandBuiltModel.h"

#include <gtest/gtest.h>

namespace
{
   using ZembrinTest::VertexSpec;

   // A single root bone; every vertex that NumberedVertices builds is bound to its index 0.
   const std::vector<ZembrinTest::BoneSpec> BONES = {{"Root", -1, CalVector(0.0f, 0.0f, 0.0f)}};

   /// A submesh of count vertices, vertex i at (i + shift, 0, 0).
   std::vector<VertexSpec> NumberedVertices(int count, float shift = 0.0f)
   {
      std::vector<VertexSpec> vertices;
      for (int index = 0; index < count; ++index)
      {
         // x is the vertex index plus shift. For example, x = 1025 means vertex 25 of a submesh
         // shifted by 1000.
         vertices.push_back(VertexSpec{CalVector(index + shift, 0.0f, 0.0f), 0});
      }
      return vertices;
   }

   // One expected map entry: its group key, point name and bone name.
   struct PointSummary
   {
      std::string group;
      std::string name;
      std::string bone;
   };

   TEST(SpecialPointManagerTest, ModelWithoutSegmentMeshesGetsAll21PointsAtTheOrigin)
   {
      // The model has no meshes at all, so no point finds a vertex and every point keeps its
      // default placement.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(BONES, {});
      dtCore::RefPtr<Morvex::SpecialPointManager> manager = new Morvex::SpecialPointManager(model.get());
      // Listed in the order the map yields them: Hand, Head, Leg, and within each group the order
      // the manager adds them. Leg points carry an empty bone name.
      const PointSummary expected[] = {
         {"Hand", "LeftThumbFingertip", "LeftThumbFinger"}, {"Hand", "LeftIndexFingertip", "LeftIndexC"},
         {"Hand", "LeftMiddleFingertip", "LeftMiddleC"},    {"Hand", "LeftRingFingertip", "LeftRingC"},
         {"Hand", "LeftLittleFingertip", "LeftPinkyC"},     {"Hand", "LeftPalm", "LeftPalm"},
         {"Hand", "RightThumbFingertip", "RightThumbC"},    {"Hand", "RightIndexFingertip", "RightIndexC"},
         {"Hand", "RightMiddleFingertip", "RightMiddleC"},  {"Hand", "RightRingFingertip", "RightRingC"},
         {"Hand", "RightLittleFingertip", "RightPinkyC"},   {"Hand", "RightPalm", "RightPalm"},
         {"Head", "LeftEye", "Head"},  {"Head", "RightEye", "Head"}, {"Head", "RightEar", "Head"},
         {"Head", "LeftEar", "Head"},  {"Head", "Mouth", "Head"},    {"Leg", "Heel_Left", ""},
         {"Leg", "Heel_Right", ""},    {"Leg", "Gait_Right", ""},    {"Leg", "Gait_Left", ""}};
      const Morvex::SpecialPointMap& points = manager->GetSpecialPointMap();
      ASSERT_EQ(std::size(expected), points.size());
      std::size_t index = 0;
      for (const Morvex::SpecialPointMap::value_type& entry : points)
      {
         Morvex::SpecialPoint& point = *entry.second;
         EXPECT_EQ(expected[index].group, entry.first);
         EXPECT_EQ(expected[index].name, point.GetName());
         EXPECT_EQ(expected[index].bone, point.GetBone());
         // These defaults apply to every point: position at the origin, look-at 0.1 toward -y,
         // look-up 0.1 along z, and visible.
         EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.0f), point.GetPosition()) << point.GetName();
         EXPECT_EQ(osg::Vec3f(0.0f, -0.1f, 0.0f), point.GetLookAt());
         EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.1f), point.GetLookUp());
         EXPECT_TRUE(point.GetVisible());
         EXPECT_EQ(1, point.referenceCount()) << "only the map holds the point";
         ++index;
      }
   }

   // Searches every group linearly for the point name, and the first match wins. A missing name
   // records a non-fatal failure and returns osg's zero vector, so the caller's remaining checks
   // still run.
   osg::Vec3f PositionOf(Morvex::SpecialPointManager& manager, const std::string& name)
   {
      for (const Morvex::SpecialPointMap::value_type& entry : manager.GetSpecialPointMap())
      {
         if (entry.second->GetName() == name)
         {
            return entry.second->GetPosition();
         }
      }
      ADD_FAILURE() << "no point " << name;
      return osg::Vec3f();
   }

   TEST(SpecialPointManagerTest, PointsSitOnTheirVerticesWhenTheMeshHasThem)
   {
      // a head of 100 vertices has no vertex 120 or 121 for the eyes; the left
      // palm's mesh has two submeshes, of which the second overwrites the first
      // with its next vertex (25)
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         BONES, {{"KO", {NumberedVertices(100)}},
                 {"HAL", {NumberedVertices(30), NumberedVertices(26, 1000.0f)}},
                 {"FBL", {NumberedVertices(23)}}});
      dtCore::RefPtr<Morvex::SpecialPointManager> manager = new Morvex::SpecialPointManager(model.get());
      // Vertex i sits at x = i, so Mouth took vertex 48 and the ears took vertices 97 and 96 of
      // the 100 head vertices.
      EXPECT_EQ(osg::Vec3f(48.0f, 0.0f, 0.0f), PositionOf(*manager, "Mouth"));
      EXPECT_EQ(osg::Vec3f(97.0f, 0.0f, 0.0f), PositionOf(*manager, "RightEar"));
      EXPECT_EQ(osg::Vec3f(96.0f, 0.0f, 0.0f), PositionOf(*manager, "LeftEar"));
      EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.0f), PositionOf(*manager, "LeftEye"));
      EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.0f), PositionOf(*manager, "RightEye"));
      // 1025 is the 1000 shift plus vertex 25 of the second HAL submesh. The first submesh's
      // vertex 25 would have given 25.
      EXPECT_EQ(osg::Vec3f(1025.0f, 0.0f, 0.0f), PositionOf(*manager, "LeftPalm"));
      // FBL has 23 vertices and Gait_Left took the last one, index 22. No FBR mesh exists, so
      // Gait_Right stays at the origin.
      EXPECT_EQ(osg::Vec3f(22.0f, 0.0f, 0.0f), PositionOf(*manager, "Gait_Left"));
      EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.0f), PositionOf(*manager, "Gait_Right"));
   }

   TEST(SpecialPointManagerTest, SetPositionMovesOnlyThePointOfThatName)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(BONES, {});
      dtCore::RefPtr<Morvex::SpecialPointManager> manager = new Morvex::SpecialPointManager(model.get());
      const osg::Vec3f moved(0.1f, 0.2f, 1.7f);
      manager->SetPosition("Mouth", moved);
      // "Head" is a group key, not a point name, so this call must move nothing; the loop expects
      // only Mouth to differ from the origin.
      manager->SetPosition("Head", osg::Vec3f(5.0f, 5.0f, 5.0f));
      for (const Morvex::SpecialPointMap::value_type& entry : manager->GetSpecialPointMap())
      {
         const osg::Vec3f expected = entry.second->GetName() == "Mouth" ? moved : osg::Vec3f(0.0f, 0.0f, 0.0f);
         EXPECT_EQ(expected, entry.second->GetPosition()) << entry.second->GetName();
      }
   }

   TEST(SpecialPointManagerTest, NullModelGivesAnEmptyMap)
   {
      dtCore::RefPtr<Morvex::SpecialPointManager> manager = new Morvex::SpecialPointManager(nullptr);
      // A null model yields no points at all, not 21 points at the origin.
      EXPECT_TRUE(manager->GetSpecialPointMap().empty());
   }

   /// Extent and centre of a core mesh's vertices.
   struct MeshBox
   {
      // These sentinels lie far outside any figure, so the first vertex sets both bounds. An empty
      // mesh leaves the bounds inverted and the centre at zero.
      osg::Vec3f min = osg::Vec3f(1e9f, 1e9f, 1e9f);
      osg::Vec3f max = osg::Vec3f(-1e9f, -1e9f, -1e9f);
      osg::Vec3f centre;
      std::vector<osg::Vec3f> vertices;
   };

   MeshBox BoxOf(dtAnim::Cal3DModelWrapper& model, const std::string& mesh)
   {
      MeshBox box;
      for (const CalCoreSubmesh::Vertex& vertex : ZembrinTest::Vertices(model, mesh))
      {
         const osg::Vec3f position(vertex.position.x, vertex.position.y, vertex.position.z);
         box.vertices.push_back(position);
         for (int axis = 0; axis < 3; ++axis)
         {
            box.min[axis] = std::min(box.min[axis], position[axis]);
            box.max[axis] = std::max(box.max[axis], position[axis]);
         }
         // Adding each position divided by the vertex count builds the mean. For vertices at x 0,
         // 1 and 2, the centre's x grows 0, 1/3, 1.
         box.centre += position / static_cast<float>(ZembrinTest::Vertices(model, mesh).size());
      }
      return box;
   }

   // The sample figures face -x with their left side toward -y, z up, the
   // origin between the hip joints.
   TEST(SpecialPointManagerSampleTest, PointsSitAtTheirLandmarks)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      // Runs the checks on every converted sample, and SCOPED_TRACE tags each failure with the
      // sample's name.
      for (const std::string& sample : ZembrinTest::SampleExports())
      {
         SCOPED_TRACE(sample);
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample(sample);
         ASSERT_TRUE(model.valid());
         dtCore::RefPtr<Morvex::SpecialPointManager> manager = new Morvex::SpecialPointManager(model.get());
         // A real figure must also yield exactly 21 points.
         ASSERT_EQ(21u, manager->GetSpecialPointMap().size());

         const MeshBox head = BoxOf(*model, "KO");
         const osg::Vec3f leftEye = PositionOf(*manager, "LeftEye");
         const osg::Vec3f rightEye = PositionOf(*manager, "RightEye");
         const osg::Vec3f mouth = PositionOf(*manager, "Mouth");
         // For these points, front means an x below the head mesh's mean x.
         for (const osg::Vec3f& front : {leftEye, rightEye, mouth})
         {
            EXPECT_LT(front.x(), head.centre.x()) << "in the front half of the head";
         }
         EXPECT_GT(leftEye.z(), head.centre.z()) << "eyes in the upper half of the head";
         EXPECT_GT(rightEye.z(), head.centre.z());
         EXPECT_LT(mouth.z(), leftEye.z());
         EXPECT_LT(leftEye.y(), rightEye.y()) << "left toward -y";
         EXPECT_LT(PositionOf(*manager, "LeftEar").y(), head.centre.y());
         EXPECT_GT(PositionOf(*manager, "RightEar").y(), head.centre.y());

         const char* const fingers[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
         // Mesh prefixes for the fingers, in the same order as fingers. The side letter is
         // appended, for example DG3L for the left thumb.
         const char* const fingerMeshes[] = {"DG3", "ZG3", "MG3", "RG3", "KG3"};
         for (const char* side : {"Left", "Right"})
         {
            // HAL and HAR are the palm meshes, and each palm point must lie inside its mesh's box.
            const std::string hand = side[0] == 'L' ? "HAL" : "HAR";
            const MeshBox palm = BoxOf(*model, hand);
            const osg::Vec3f palmPoint = PositionOf(*manager, std::string(side) + "Palm");
            for (int axis = 0; axis < 3; ++axis)
            {
               EXPECT_GE(palmPoint[axis], palm.min[axis]) << side << " palm";
               EXPECT_LE(palmPoint[axis], palm.max[axis]) << side << " palm";
            }
            for (int finger = 0; finger < 5; ++finger)
            {
               // the tip is (within 5 mm) as far from the palm as any vertex of its phalanx
               const MeshBox phalanx = BoxOf(*model, fingerMeshes[finger] + std::string(1, side[0]));
               const osg::Vec3f tip = PositionOf(*manager, std::string(side) + fingers[finger] + "Fingertip");
               // Zero is a lower bound for any length, so the first vertex always replaces it.
               float farthest = 0.0f;
               for (const osg::Vec3f& vertex : phalanx.vertices)
               {
                  farthest = std::max(farthest, (vertex - palm.centre).length());
               }
               // The figures are in metres, so 5 mm is 0.005. The tip may be at most that much
               // nearer the palm centre than the phalanx's farthest vertex.
               EXPECT_GT((tip - palm.centre).length(), farthest - 0.005f) << side << fingers[finger];
            }
            const std::string suffix(1, side[0]);
            // FU plus the side letter names the rear-foot mesh, and FB plus the side letter names
            // the ball mesh.
            const MeshBox rearFoot = BoxOf(*model, "FU" + suffix);
            const osg::Vec3f heel = PositionOf(*manager, std::string("Heel_") + side);
            // Because the figure faces -x, the back of the foot has the larger x.
            EXPECT_GT(heel.x(), rearFoot.centre.x()) << side << " heel at the back";
            // The heel must lie in the lowest quarter of the rear foot's height, below min z +
            // 0.25 * (max z - min z).
            EXPECT_LT(heel.z(), rearFoot.min.z() + 0.25f * (rearFoot.max.z() - rearFoot.min.z())) << side << " heel";
            const MeshBox ball = BoxOf(*model, "FB" + suffix);
            const osg::Vec3f gait = PositionOf(*manager, std::string("Gait_") + side);
            EXPECT_LT(gait.z(), ball.centre.z()) << side << " gait point at the sole";
            // Left points must have negative y and right points positive y.
            EXPECT_EQ(side[0] == 'L', gait.y() < 0.0f) << side << " gait point on its side";
         }
      }
   }
}
