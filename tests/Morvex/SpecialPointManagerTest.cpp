#include <Morvex/SpecialPointManager.h>

#include "HandBuiltModel.h"

#include <gtest/gtest.h>

namespace
{
   using ZembrinTest::VertexSpec;

   const std::vector<ZembrinTest::BoneSpec> BONES = {{"Root", -1, CalVector(0.0f, 0.0f, 0.0f)}};

   /// A submesh of count vertices, vertex i at (i + shift, 0, 0).
   std::vector<VertexSpec> NumberedVertices(int count, float shift = 0.0f)
   {
      std::vector<VertexSpec> vertices;
      for (int index = 0; index < count; ++index)
      {
         vertices.push_back(VertexSpec{CalVector(index + shift, 0.0f, 0.0f), 0});
      }
      return vertices;
   }

   struct PointSummary
   {
      std::string group;
      std::string name;
      std::string bone;
   };

   TEST(SpecialPointManagerTest, ModelWithoutSegmentMeshesGetsAll21PointsAtTheOrigin)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(BONES, {});
      dtCore::RefPtr<Morvex::SpecialPointManager> manager = new Morvex::SpecialPointManager(model.get());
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
         EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.0f), point.GetPosition()) << point.GetName();
         EXPECT_EQ(osg::Vec3f(0.0f, -0.1f, 0.0f), point.GetLookAt());
         EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.1f), point.GetLookUp());
         EXPECT_TRUE(point.GetVisible());
         EXPECT_EQ(1, point.referenceCount()) << "only the map holds the point";
         ++index;
      }
   }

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
      EXPECT_EQ(osg::Vec3f(48.0f, 0.0f, 0.0f), PositionOf(*manager, "Mouth"));
      EXPECT_EQ(osg::Vec3f(97.0f, 0.0f, 0.0f), PositionOf(*manager, "RightEar"));
      EXPECT_EQ(osg::Vec3f(96.0f, 0.0f, 0.0f), PositionOf(*manager, "LeftEar"));
      EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.0f), PositionOf(*manager, "LeftEye"));
      EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.0f), PositionOf(*manager, "RightEye"));
      EXPECT_EQ(osg::Vec3f(1025.0f, 0.0f, 0.0f), PositionOf(*manager, "LeftPalm"));
      EXPECT_EQ(osg::Vec3f(22.0f, 0.0f, 0.0f), PositionOf(*manager, "Gait_Left"));
      EXPECT_EQ(osg::Vec3f(0.0f, 0.0f, 0.0f), PositionOf(*manager, "Gait_Right"));
   }

   TEST(SpecialPointManagerTest, SetPositionMovesOnlyThePointOfThatName)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(BONES, {});
      dtCore::RefPtr<Morvex::SpecialPointManager> manager = new Morvex::SpecialPointManager(model.get());
      const osg::Vec3f moved(0.1f, 0.2f, 1.7f);
      manager->SetPosition("Mouth", moved);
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
      EXPECT_TRUE(manager->GetSpecialPointMap().empty());
   }
}
