/*
 * Checks that OverlappedVertexIndex finds the same overlapping vertex pairs, in the same order, as
 * the exhaustive search. This is tested on the synthetic figure, on random lattice figures and on
 * the cally fixture, under body, torso and zero tolerances. One small model fixes the exact order
 * and the pairs a doubled vertex makes. RestoreOverlappedVertices is then driven with pairs
 * recorded before the vertices move: the winner chosen per mesh pair decides which end the other
 * follows, keeping the offset recorded when the pair was gathered. Pairs with a bad index or
 * submesh are skipped, while a pair naming a missing mesh stops the restoring.
 */
#include <Morvex/OverlappedVertexIndex.h>
#include <Morvex/OverlappedVertexPair.h>

#include "ExhaustiveOverlap.h"
#include "ScalerFixtures.h"
#include "TestFiles.h"

#include <dtAnim/cal3ddatabase.h>

#include <limits>
#include <random>

namespace
{
   using Morvex::OverlappedVertexPair;
   using ZembrinTest::ToleranceRule;

   // Builds the index once over the whole model, then asks it for each mesh's pairs in mesh-id
   // order, skipping ids with no mesh. ExpectSamePairs relies on this order.
   std::vector<OverlappedVertexPair> IndexedAllPairs(CalCoreModel& model, const ToleranceRule& tolerance)
   {
      const Morvex::OverlappedVertexIndex index(model, tolerance);
      std::vector<OverlappedVertexPair> pairs;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         if (CalCoreMesh* source = model.getCoreMesh(id))
         {
            index.AppendPairs(*source, pairs);
         }
      }
      return pairs;
   }

   std::string Describe(const OverlappedVertexPair& pair)
   {
      auto end = [](const Morvex::OverlappedVertex& v) {
         return v.mesh + "[" + std::to_string(v.submesh) + "][" + std::to_string(v.index) + "]";
      };
      return end(pair.first) + " / " + end(pair.second);
   }

   /// The indexed gathering yields exactly the exhaustive pairs, in order.
   void ExpectSamePairs(CalCoreModel& model, const ToleranceRule& tolerance, const std::string& what)
   {
      // The ASSERTs stop at the first difference in count or in any pair, so one report names the
      // first pair that differs.
      const std::vector<OverlappedVertexPair> expected = ZembrinTest::ExhaustiveAllPairs(model, tolerance);
      const std::vector<OverlappedVertexPair> actual = IndexedAllPairs(model, tolerance);
      ASSERT_EQ(expected.size(), actual.size()) << what;
      for (std::size_t i = 0; i < expected.size(); ++i)
      {
         ASSERT_TRUE(expected[i] == actual[i])
            << what << ": pair " << i << " expected " << Describe(expected[i]) << ", got " << Describe(actual[i]);
      }
   }

   /// Meshes of random points on a coarse lattice (many exact duplicates within
   /// and across meshes), with neighbours placed exactly at, just inside and just
   /// outside the tolerances, points that are not finite, and several submeshes.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> BuildLatticeFigure(unsigned seed)
   {
      std::mt19937 random(seed);
      std::uniform_int_distribution<int> cell(0, 6);
      std::uniform_int_distribution<int> pick(0, 9);
      const float steps[] = {0.0f, 0.000001f, 0.0000011f, 0.00001f, 0.000011f, 0.05f, 0.1f, 0.1000001f, -0.1f};
      const float infinity = std::numeric_limits<float>::infinity();
      // BEC is listed twice, so two meshes share a name.
      const char* names[] = {"ULW", "BEC", "OSL", "BEC", "KO"};
      std::vector<ZembrinTest::MeshSpec> meshes;
      for (const char* name : names)
      {
         ZembrinTest::MeshSpec mesh{name, {}};
         for (int s = 0; s < 2; ++s)
         {
            std::vector<ZembrinTest::VertexSpec> vertices;
            for (int v = 0; v < 90; ++v)
            {
               // Each coordinate is a multiple of 0.1 from 0 to 0.6. The 900 points of the model
               // therefore fall into 343 cells, and many land exactly on others.
               CalVector p(0.1f * cell(random), 0.1f * cell(random), 0.1f * cell(random));
               // Kinds 0 to 3 (four draws in ten) nudge the point, kind 4 makes y not finite, and
               // kinds 5 to 9 leave it on the lattice.
               const int kind = pick(random);
               if (kind < 4)
               {
                  // x draws from all nine steps, with index 0 taken by both pick 0 and pick 9,
                  // while y and z only use the first four steps.
                  p.x += steps[pick(random) % 9];
                  p.y += steps[pick(random) % 4];
                  // z is shifted the other way, so nudges reach both sides of a lattice point.
                  p.z -= steps[pick(random) % 4];
               }
               else if (kind == 4)
               {
                  p.y = pick(random) < 5 ? std::nanf("") : infinity;
               }
               vertices.push_back(ZembrinTest::VertexSpec{p, 0});
            }
            mesh.submeshes.push_back(vertices);
         }
         meshes.push_back(mesh);
      }
      return ZembrinTest::BuildModel({{"Root", -1, CalVector(0, 0, 0)}}, meshes);
   }

   TEST(OverlappedVertexIndexTest, MatchesTheExhaustiveSearchOnGeneratedFigures)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> figure = ZembrinTest::BuildSyntheticFigure(16, 6);
      ExpectSamePairs(*figure->GetCalCoreModel(), ZembrinTest::BodySeamTolerance, "synthetic, body tolerances");
      ExpectSamePairs(*figure->GetCalCoreModel(), ZembrinTest::TorsoSeamTolerance, "synthetic, torso tolerances");
      for (unsigned seed = 1; seed <= 5; ++seed)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> lattice = BuildLatticeFigure(seed);
         const std::string what = "lattice seed " + std::to_string(seed);
         ExpectSamePairs(*lattice->GetCalCoreModel(), ZembrinTest::BodySeamTolerance, what + ", body");
         ExpectSamePairs(*lattice->GetCalCoreModel(), ZembrinTest::TorsoSeamTolerance, what + ", torso");
         ExpectSamePairs(*lattice->GetCalCoreModel(),
                         [](const std::string&) { return Morvex::OverlappedDeviation{0.0f, 0.0f, 0.0f}; },
                         what + ", exact");
      }
   }

   TEST(OverlappedVertexIndexTest, MatchesTheExhaustiveSearchOnCally)
   {
      ZEMBRIN_REQUIRE_FIXTURE("cally");
      ZembrinTest::TempDir dir;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> cally =
         dtAnim::Cal3DDatabase::GetInstance().Load(ZembrinTest::WriteFixtureCharacter("cally", dir.Path()));
      ASSERT_TRUE(cally.valid());
      ExpectSamePairs(*cally->GetCalCoreModel(), ZembrinTest::BodySeamTolerance, "cally, body");
      ExpectSamePairs(*cally->GetCalCoreModel(), ZembrinTest::TorsoSeamTolerance, "cally, torso");
   }

   TEST(OverlappedVertexIndexTest, SeamPairsComeInBothDirectionsAndSelfPairsToo)
   {
      // Two meshes sharing a seam of two vertices; A holds a doubled vertex.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         {{"Root", -1, CalVector(0, 0, 0)}},
         {{"A", {ZembrinTest::VerticesOnBone(0, {CalVector(0, 0, 0), CalVector(1, 0, 0), CalVector(1, 0, 0)})}},
          {"B", {ZembrinTest::VerticesOnBone(0, {CalVector(5, 5, 5), CalVector(1, 0, 0), CalVector(0, 0, 0)})}}});
      const std::vector<OverlappedVertexPair> pairs =
         IndexedAllPairs(*model->GetCalCoreModel(), ZembrinTest::BodySeamTolerance);
      std::vector<std::string> described;
      for (const OverlappedVertexPair& pair : pairs)
      {
         described.push_back(Describe(pair));
      }
      // Pairs are grouped by the other end's mesh, in mesh order, and follow the source vertex
      // within each group. So A's pairs with A come before A's pairs with B, and B's pairs with A
      // come before B's pairs with itself. Each vertex meets one vertex of each mesh at its place:
      // the doubled A[0][2] meets A[0][1], not itself, and B[0][1] meets A[0][1], not A[0][2].
      // B[0][0], alone at (5,5,5), still pairs with itself.
      EXPECT_EQ(std::vector<std::string>({"A[0][0] / A[0][0]", "A[0][1] / A[0][1]", "A[0][2] / A[0][1]",
                                          "A[0][0] / B[0][2]", "A[0][1] / B[0][1]", "A[0][2] / B[0][1]",
                                          "B[0][1] / A[0][1]", "B[0][2] / A[0][0]", "B[0][0] / B[0][0]",
                                          "B[0][1] / B[0][1]", "B[0][2] / B[0][2]"}),
                described);
   }

   TEST(OverlappedVertexIndexTest, SeamsInLaterSubmeshesAreRestoredThere)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         {{"Root", -1, CalVector(0, 0, 0)}},
         {{"A", {ZembrinTest::VerticesOnBone(0, {CalVector(0, 0, 0)}), ZembrinTest::VerticesOnBone(0, {CalVector(1, 0, 0)})}},
          {"B", {ZembrinTest::VerticesOnBone(0, {CalVector(0, 0, 0), CalVector(1, 0, 0)})}}});
      std::vector<OverlappedVertexPair> pairs = IndexedAllPairs(*model->GetCalCoreModel(), ZembrinTest::BodySeamTolerance);
      // Moves only the vertex in A's second submesh. The pair gathered for it names submesh 1, so
      // the change must reach B[1] and leave A's submesh 0 and B[0] where they were.
      ZembrinTest::Vertices(*model, "A", 1)[0].position.x = 2.0f;
      Morvex::RestoreOverlappedVertices(*model->GetCalCoreModel(), pairs,
                                        [](const std::string& first, const std::string&) {
                                           return first == "A" ? Morvex::SeamWinner::First : Morvex::SeamWinner::Second;
                                        });
      EXPECT_EQ(2.0f, ZembrinTest::Vertices(*model, "B")[1].position.x);
      EXPECT_EQ(0.0f, ZembrinTest::Vertices(*model, "B")[0].position.x);
      EXPECT_EQ(0.0f, ZembrinTest::Vertices(*model, "A", 0)[0].position.x);
   }

   class RestoreTest : public ::testing::Test
   {
   protected:
      // A[0] and B[0] are 0.5 apart in x, a loose seam. A[1] and B[1] coincide, a closed one.
      RestoreTest()
         : mModel(ZembrinTest::BuildModel(
              {{"Root", -1, CalVector(0, 0, 0)}},
              {{"A", {ZembrinTest::VerticesOnBone(0, {CalVector(1, 1, 1), CalVector(2, 2, 2)})}},
               {"B", {ZembrinTest::VerticesOnBone(0, {CalVector(1.5f, 1, 1), CalVector(2, 2, 2)})}}}))
      {
      }

      // Returns a reference into the model, so tests move vertices by assigning to it.
      CalVector& Position(const std::string& mesh, int index)
      {
         return ZembrinTest::Vertices(*mModel, mesh)[index].position;
      }

      void Restore(const std::vector<OverlappedVertexPair>& pairs, Morvex::SeamWinner winner)
      {
         Morvex::RestoreOverlappedVertices(*mModel->GetCalCoreModel(), pairs,
                                           [winner](const std::string&, const std::string&) { return winner; });
      }

      /// A pair as gathered now (positions of ends that exist).
      OverlappedVertexPair Pair(const std::string& a, int i, const std::string& b, int k, int submeshB = 0)
      {
         // Ends that name no mesh, or an index outside 0..1, get the zero vector. submeshB plays
         // no part in reading the position.
         auto at = [this](const std::string& mesh, int index) {
            CalCoreModel* core = mModel->GetCalCoreModel();
            CalCoreMesh* found = core->getCoreMesh(core->getCoreMeshId(mesh));
            const bool exists = found != nullptr && index >= 0 && index < 2;
            return exists ? Position(mesh, index) : CalVector(0, 0, 0);
         };
         return OverlappedVertexPair{{a, 0, i, at(a, i)}, {b, submeshB, k, at(b, k)}};
      }

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
   };

   TEST_F(RestoreTest, ClosedSeamsCloseAgainAndLooseOnesKeepTheirOffset)
   {
      const std::vector<OverlappedVertexPair> pairs = {Pair("A", 0, "B", 0), Pair("A", 1, "B", 1)};
      Position("A", 0) = CalVector(1.2f, 1, 1);
      Position("A", 1) = CalVector(2.5f, 2, 2);
      Restore(pairs, Morvex::SeamWinner::None);
      EXPECT_EQ(1.5f, Position("B", 0).x);
      EXPECT_EQ(2.0f, Position("B", 1).x);
      Restore(pairs, Morvex::SeamWinner::First);
      EXPECT_TRUE(ZembrinTest::SameBits(Position("A", 1), Position("B", 1)));
      // The loose seam keeps its recorded 0.5 offset from its winner: A[0] at 1.2 puts B[0] at
      // 1.7, compared within 1e-6 because it is computed. The closed seam copies A[1] bit for bit.
      EXPECT_NEAR(1.7f, Position("B", 0).x, 1e-6f);
      Position("B", 1) = CalVector(3, 2, 2);
      // With B winning, A[1] takes B[1]'s new place exactly.
      Restore(pairs, Morvex::SeamWinner::Second);
      EXPECT_TRUE(ZembrinTest::SameBits(CalVector(3, 2, 2), Position("A", 1)));
   }

   TEST_F(RestoreTest, BadPairsAreSkippedAndAMissingMeshEndsTheRestoring)
   {
      // Index 5 is past A's two vertices, index -1 is negative, and submesh 3 does not exist in B.
      // Only the fourth pair is sound.
      const std::vector<OverlappedVertexPair> pairs = {Pair("A", 5, "B", 1), Pair("A", 1, "B", -1),
                                                       Pair("A", 1, "B", 1, 3), Pair("A", 1, "B", 1)};
      const std::vector<OverlappedVertexPair> stopped = {Pair("A", 1, "Gone", 0), Pair("A", 1, "B", 1)};
      Position("A", 1).x = 2.5f;
      // Gone is not a mesh and the restoring stops there, so the sound pair after it never acts
      // and B[1] stays at 2.
      Restore(stopped, Morvex::SeamWinner::First);
      EXPECT_EQ(2.0f, Position("B", 1).x);
      Restore(pairs, Morvex::SeamWinner::First);
      EXPECT_EQ(2.5f, Position("B", 1).x); // only the last, sound pair acted
   }
}
