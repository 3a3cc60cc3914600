/*
 * Checks how Morvex::VertexBlender turns rigid single-bone vertex weights into blends near joints.
 * A vertex close to its bone's start joint shares weight with the nearest ancestor that has
 * vertices. A vertex at the end joint shares weight with the bone's children. All vertices lie on
 * the z axis, so a vertex's height fixes its place along the one-metre Lower segment. Blend runs
 * BlendVertex on a new blender and hands back its error message. This lets the tests inspect
 * results and weights after a pass, a refused second pass, a broken submesh and a null model.
 */
#include <Morvex/VertexBlender.h>

#include "HandBuiltModel.h"

#include <gtest/gtest.h>

namespace
{
   using ZembrinTest::VerticesOnBone;

   // Error text reported when a vertex already has more than one influence, as it does after a
   // first pass.
   const char* const SEVERAL_INFLUENCES =
      "The Seamless fix cannot be applied on vertices that have more than one influence bone.";

   /// Root - Upper - Lower along z, one metre apart; Lower has three children a
   /// metre above it, the first straight above.
   const std::vector<ZembrinTest::BoneSpec> BONES = {
      {"Root", -1, CalVector(0.0f, 0.0f, 0.0f)},  {"Upper", 0, CalVector(0.0f, 0.0f, 1.0f)},
      {"Lower", 1, CalVector(0.0f, 0.0f, 1.0f)},  {"Kid1", 2, CalVector(0.0f, 0.0f, 1.0f)},
      {"Kid2", 2, CalVector(0.1f, 0.0f, 1.0f)},   {"Kid3", 2, CalVector(-0.1f, 0.0f, 1.0f)}};
   // Bone ids follow the order of BONES.
   const int ROOT = 0;
   const int UPPER = 1;
   const int LOWER = 2;

   // Places vertices on the z axis, so height alone decides which band of a bone they fall in.
   std::vector<CalVector> OnAxis(const std::vector<float>& heights)
   {
      std::vector<CalVector> positions;
      for (const float z : heights)
      {
         positions.push_back(CalVector(0.0f, 0.0f, z));
      }
      return positions;
   }

   // Bone id and weight for each influence, in the vertex's stored order, so comparisons are
   // order-sensitive.
   typedef std::vector<std::pair<int, float>> Weights;

   Weights WeightsOf(const CalCoreSubmesh::Vertex& vertex)
   {
      Weights weights;
      for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
      {
         weights.emplace_back(influence.boneId, influence.weight);
      }
      return weights;
   }

   void ExpectWeights(const Weights& expected, const CalCoreSubmesh::Vertex& vertex, const std::string& what)
   {
      const Weights actual = WeightsOf(vertex);
      // ASSERT returns on a size mismatch, so the loop below never indexes past actual.
      ASSERT_EQ(expected.size(), actual.size()) << what;
      for (std::size_t index = 0; index < expected.size(); ++index)
      {
         EXPECT_EQ(expected[index].first, actual[index].first) << what << ", influence " << index;
         EXPECT_NEAR(expected[index].second, actual[index].second, 1e-5) << what << ", influence " << index;
      }
   }

   // Collects the weights in mesh, submesh and vertex order, so equal results mean no weight
   // changed anywhere.
   std::vector<Weights> AllWeights(dtAnim::Cal3DModelWrapper& model)
   {
      std::vector<Weights> all;
      CalCoreModel* core = model.GetCalCoreModel();
      for (int id = 0; id < core->getCoreMeshCount(); ++id)
      {
         for (CalCoreSubmesh* submesh : core->getCoreMesh(id)->getVectorCoreSubmesh())
         {
            for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
            {
               all.push_back(WeightsOf(vertex));
            }
         }
      }
      return all;
   }

   bool Blend(dtAnim::Cal3DModelWrapper* model, std::string* error = nullptr)
   {
      // Each call builds its own blender, so a second pass in a test runs on a new blender over
      // the already blended model.
      dtCore::RefPtr<Morvex::VertexBlender> blender = new Morvex::VertexBlender(model);
      const bool result = blender->BlendVertex();
      if (error != nullptr)
      {
         *error = blender->GetLastErrorMessage();
      }
      return result;
   }

   TEST(VertexBlenderTest, GeneralBlendRampsTowardsAncestorAndChildren)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         BONES, {{"UP", {VerticesOnBone(UPPER, OnAxis({1.5f}))}},
                 {"SEG", {VerticesOnBone(LOWER, OnAxis({2.0f, 2.05f, 1.95f, 3.0f, 2.5f}))}}});
      ASSERT_TRUE(Blend(model.get()));
      const std::vector<CalCoreSubmesh::Vertex>& seg = ZembrinTest::Vertices(*model, "SEG");
      // Lower runs from z 2 to z 3, so height h gives t = h - 2. At t = 0 the vertex splits evenly
      // with Upper.
      ExpectWeights({{LOWER, 0.5f}, {UPPER, 0.5f}}, seg[0], "at the start joint");
      // At t = 0.05 Upper's share has dropped to 0, but the influence is still listed.
      ExpectWeights({{LOWER, 1.0f}, {UPPER, 0.0f}}, seg[1], "at the band's edge");
      // t = -0.05 lies before the joint and gives Upper the full weight.
      ExpectWeights({{LOWER, 0.0f}, {UPPER, 1.0f}}, seg[2], "beyond the start (clamped)");
      // At the end joint Lower keeps 0.5, and the other half splits evenly over the three
      // children, 1/6 each.
      ExpectWeights({{LOWER, 0.5f}, {3, 1.0f / 6}, {4, 1.0f / 6}, {5, 1.0f / 6}}, seg[3], "at the end joint");
      // Outside both bands, the single influence is left unchanged.
      ExpectWeights({{LOWER, 1.0f}}, seg[4], "mid-segment");
      // Upper's own ancestor (Root) influences nothing: its vertex stays alone
      ExpectWeights({{UPPER, 1.0f}}, ZembrinTest::Vertices(*model, "UP")[0], "no influencing ancestor");
   }

   TEST(VertexBlenderTest, ThighHandAndNeckMeshesWeightTheAncestor)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         BONES, {{"UP", {VerticesOnBone(UPPER, OnAxis({1.5f}))}},
                 {"OSL", {VerticesOnBone(LOWER, OnAxis({2.3f, 2.6f, 3.0f}))}},
                 {"HAR", {VerticesOnBone(LOWER, OnAxis({2.03f}))}}});
      ASSERT_TRUE(Blend(model.get()));
      const std::vector<CalCoreSubmesh::Vertex>& thigh = ZembrinTest::Vertices(*model, "OSL");
      // Thigh ancestor weight at t = 0.3: 0.5 + 0.15 / 0.55 ≈ 0.773. The thigh band thus reaches
      // well past the general band's 0.05.
      const float w = 0.5f + 0.15f / 0.55f;
      ExpectWeights({{LOWER, 1.0f - w}, {UPPER, w}}, thigh[0], "thigh at t = 0.3");
      ExpectWeights({{LOWER, 1.0f}}, thigh[1], "thigh beyond the band");
      ExpectWeights({{LOWER, 1.0f}}, thigh[2], "thigh at the end joint: children never added");
      // Hand at t = 0.03: 0.5 + 0.015 / 0.05 = 0.8 goes to Upper.
      const float handWeight = 0.5f + 0.015f / 0.05f;
      ExpectWeights({{LOWER, 1.0f - handWeight}, {UPPER, handWeight}}, ZembrinTest::Vertices(*model, "HAR")[0],
                    "hand at t = 0.03");
   }

   TEST(VertexBlenderTest, AncestorSkipsBonesThatInfluenceNothing)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         BONES, {{"BASE", {VerticesOnBone(ROOT, OnAxis({0.5f}))}},
                 {"SEG", {VerticesOnBone(LOWER, OnAxis({2.0f}))}}});
      ASSERT_TRUE(Blend(model.get()));
      ExpectWeights({{LOWER, 0.5f}, {ROOT, 0.5f}}, ZembrinTest::Vertices(*model, "SEG")[0], "grandparent");
   }

   TEST(VertexBlenderTest, WeightsSumToOneAndASecondPassIsRefusedWithoutChange)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         BONES, {{"UP", {VerticesOnBone(UPPER, OnAxis({1.0f, 1.01f, 1.5f, 1.99f}))}},
                 {"OSR", {VerticesOnBone(LOWER, OnAxis({1.9f, 2.0f, 2.2f, 2.9f, 3.0f}))}},
                 {"SEG", {VerticesOnBone(LOWER, OnAxis({2.0f, 2.04f, 2.5f, 2.97f, 3.1f}))}}});
      ASSERT_TRUE(Blend(model.get()));
      const std::vector<Weights> blended = AllWeights(*model);
      for (const Weights& weights : blended)
      {
         float sum = 0.0f;
         for (const std::pair<int, float>& influence : weights)
         {
            sum += influence.second;
         }
         EXPECT_NEAR(1.0f, sum, 1e-6);
      }
      std::string error;
      // The second pass fails with the several-influences message, and the weights must match the
      // first pass's result exactly.
      EXPECT_FALSE(Blend(model.get(), &error));
      EXPECT_EQ(SEVERAL_INFLUENCES, error);
      EXPECT_EQ(blended, AllWeights(*model));
   }

   TEST(VertexBlenderTest, BrokenSubmeshStopsThePassAfterEarlierMeshes)
   {
      // A vertex built with bone -1. The other broken case is a submesh with no vertices.
      const std::vector<ZembrinTest::VertexSpec> noInfluence = {{CalVector(0.0f, 0.0f, 2.0f), -1}};
      const std::vector<std::vector<ZembrinTest::VertexSpec>> broken = {{}, noInfluence};
      for (const std::vector<ZembrinTest::VertexSpec>& submesh : broken)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
            BONES, {{"UP", {VerticesOnBone(UPPER, OnAxis({1.5f}))}},
                    {"SEG", {VerticesOnBone(LOWER, OnAxis({2.0f}))}},
                    {"BAD", {submesh}},
                    {"LAST", {VerticesOnBone(LOWER, OnAxis({2.0f}))}}});
         std::string error;
         EXPECT_FALSE(Blend(model.get(), &error));
         // A broken submesh reports no message, unlike a null model or a vertex with several
         // influences.
         EXPECT_EQ("", error);
         // Meshes are handled in order: SEG is blended before BAD stops the pass, and LAST is
         // never reached.
         EXPECT_EQ(2u, ZembrinTest::Vertices(*model, "SEG")[0].vectorInfluence.size()) << "blended before";
         EXPECT_EQ(1u, ZembrinTest::Vertices(*model, "LAST")[0].vectorInfluence.size()) << "not reached";
      }
   }

   TEST(VertexBlenderTest, NullModelIsRefused)
   {
      std::string error;
      EXPECT_FALSE(Blend(nullptr, &error));
      // Null model: BlendVertex returns false and reports this message.
      EXPECT_EQ("Vertex blender object incorrectly initialized.", error);
   }
}
