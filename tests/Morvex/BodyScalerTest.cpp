/*
 * Checks how BodyScaler moves a character's vertices, using a synthetic figure made of vertex
 * rings, a separate torso model and scalers built without any model. Most tests take a snapshot of
 * every vertex position, run one scaler call, and take a second snapshot. They then compare the
 * two snapshots against geometry recomputed from the skeleton's absolute joint positions, or bit
 * for bit. A new BodyScaler is created for each operation, so the only state shared between steps
 * is the model's own meshes. The weight tests read their numbers from mass data installed by a
 * scope object, not from the model.
 */
#include <Morvex/BodyScaler.h>

#include "ExhaustiveOverlap.h"
#include "ScalerFixtures.h"

#include <Kelvo/Geometry.h>

namespace
{
   using ZembrinTest::Positions;

   const Ostrel::ScaleDirection ALL = {true, true, true};

   // Makes a scaler that is released on return; the vertex changes stay in the model, so callers
   // read positions afterwards from the model itself.
   void ScaleTotal(dtAnim::Cal3DModelWrapper& model, float factor)
   {
      dtCore::RefPtr<Morvex::BodyScaler> scaler = new Morvex::BodyScaler(&model);
      scaler->SetTotalWeight(factor);
   }

   CalVector Joint(dtAnim::Cal3DModelWrapper& model, const std::string& bone)
   {
      return model.GetCalCoreModel()->getCoreSkeleton()->getCoreBone(bone)->getTranslationAbsolute();
   }

   // Projects p onto the segment from a to b with Kelvo::DistanceToBone and writes the nearest
   // point into q; the extra output t is discarded.
   void FootPoint(const CalVector& p, const CalVector& a, const CalVector& b, CalVector& q)
   {
      float t = 0.0f;
      Kelvo::DistanceToBone(p.x, p.y, p.z, a.x, a.y, a.z, b.x, b.y, b.z, q.x, q.y, q.z, t);
   }

   class BodyScalerFigureTest : public ::testing::Test
   {
   protected:
      BodyScalerFigureTest()
         : mScope(16, 8)
      {
      }

      // Stops the test at once if the figure could not be built, so the tests never index meshes
      // that are missing.
      void SetUp() override { ASSERT_TRUE(mScope.IsValid()); }

      dtAnim::Cal3DModelWrapper& Figure() { return mScope.Figure(); }

      ZembrinTest::SyntheticFigureScope mScope;
   };

   TEST_F(BodyScalerFigureTest, ArmVertexMovesOutAlongItsSegmentNormal)
   {
      const Positions before = ZembrinTest::AllPositions(Figure());
      ScaleTotal(Figure(), 0.1f);
      const Positions after = ZembrinTest::AllPositions(Figure());
      // A middle ring of the left upper arm, scaled around the line through its
      // joint and its child's joint.
      const CalVector a = Joint(Figure(), "OAL");
      const CalVector b = Joint(Figure(), "UAL");
      // The test treats each ring as 16 consecutive vertices, so indices 48 to 63 form the fourth
      // ring of the arm.
      for (int index = 3 * 16; index < 4 * 16; ++index)
      {
         const CalVector& p = before.at("OAL")[index];
         const CalVector& moved = after.at("OAL")[index];
         CalVector q, movedQ;
         // Comparing the foot points before and after checks that each vertex moved perpendicular
         // to the axis, not along it.
         FootPoint(p, a, b, q);
         FootPoint(moved, a, b, movedQ);
         ZembrinTest::ExpectNear(q, movedQ, 1e-6f, "foot point");
         // Only the distance from the axis grows, by 1 + factor: a vertex 0.5 from the axis must
         // end 0.55 away.
         EXPECT_NEAR(1.1f * (p - q).length(), (moved - movedQ).length(), 1e-6f) << index;
      }
   }

   TEST_F(BodyScalerFigureTest, SeamsStayClosedAndUnscaledMeshesOnlyFollowThem)
   {
      // The seams: every pair of exactly coincident vertices before the scaling.
      const std::vector<Morvex::OverlappedVertexPair> seams = ZembrinTest::ExhaustiveAllPairs(
         *Figure().GetCalCoreModel(), [](const std::string&) { return Morvex::OverlappedDeviation{0, 0, 0}; });
      const Positions before = ZembrinTest::AllPositions(Figure());
      ScaleTotal(Figure(), 0.1f);
      const Positions after = ZembrinTest::AllPositions(Figure());

      std::map<std::string, std::set<int>> onSeam;
      for (const Morvex::OverlappedVertexPair& seam : seams)
      {
         const CalVector& first = after.at(seam.first.mesh)[seam.first.index];
         const CalVector& second = after.at(seam.second.mesh)[seam.second.index];
         // The test stops at the first seam that opened, because the counting below relies on
         // every recorded pair still coinciding.
         ASSERT_TRUE(ZembrinTest::SameBits(first, second)) << seam.first.mesh << " / " << seam.second.mesh;
         // Pairs within one mesh are skipped, so onSeam holds only vertices that a mesh shares
         // with a different mesh.
         if (seam.first.mesh != seam.second.mesh)
         {
            onSeam[seam.first.mesh].insert(seam.first.index);
         }
      }
      std::map<std::string, int> moved;
      // These meshes are not scaled themselves, so every vertex of theirs that moved must be one
      // that onSeam recorded.
      for (const char* mesh : {"HAL", "HAR", "FBR", "FUR", "FBL", "FUL", "KO"})
      {
         for (std::size_t index = 0; index < before.at(mesh).size(); ++index)
         {
            if (!ZembrinTest::SameBits(before.at(mesh)[index], after.at(mesh)[index]))
            {
               ++moved[mesh];
               // Indexing onSeam with [] creates an empty set for a mesh that has no seams, so any
               // moved vertex of such a mesh fails here.
               EXPECT_EQ(1u, onSeam[mesh].count(static_cast<int>(index))) << mesh << " vertex " << index;
            }
         }
      }
      // The head follows the scaled neck; hands and feet meet forearms and shanks,
      // which follow them.
      EXPECT_EQ(16, moved["KO"]);
      EXPECT_EQ(0, moved["HAL"]);
      // Index 7 * 16 = 112 starts the eighth ring of UAL; after scaling it sits exactly on the
      // first vertex of the unmoved hand.
      EXPECT_TRUE(ZembrinTest::SameBits(before.at("HAL")[0], after.at("UAL")[7 * 16]));
      // The shank follows the thigh at the knee, the thigh keeps its ring.
      EXPECT_TRUE(ZembrinTest::SameBits(after.at("OSL")[7 * 16], after.at("USL")[0]));
      EXPECT_FALSE(ZembrinTest::SameBits(before.at("OSL")[7 * 16], after.at("OSL")[7 * 16]));
   }

   TEST_F(BodyScalerFigureTest, LegScalesAroundOneVerticalLineAndZeroChangesNothing)
   {
      const Positions before = ZembrinTest::AllPositions(Figure());
      // Factor 0 is checked with exact map equality on the untouched figure, before the leg is
      // scaled on that same figure.
      ScaleTotal(Figure(), 0.0f);
      EXPECT_TRUE(before == ZembrinTest::AllPositions(Figure())) << "factor 0 moves nothing";

      dtCore::RefPtr<Morvex::BodyScaler> scaler = new Morvex::BodyScaler(&Figure());
      // The first argument picks the leg that USL and OSL belong to; OSR, from the other leg, must
      // not change.
      scaler->ScaleLeg(true, 0.5f);
      const Positions after = ZembrinTest::AllPositions(Figure());
      // The axis runs vertically through the thigh's joint (its mesh holds the
      // leg's highest vertex); a shank vertex keeps its z.
      const CalVector hip = Joint(Figure(), "OSL");
      const CalVector& p = before.at("USL")[20];
      const CalVector& moved = after.at("USL")[20];
      EXPECT_FLOAT_EQ(p.z, moved.z);
      // Horizontal offsets from the hip grow by the factor: with 0.5, a vertex 0.2 from the axis
      // in x ends 0.3 away, while z stays the same.
      EXPECT_NEAR(p.x + 0.5f * (p.x - hip.x), moved.x, 1e-6f);
      EXPECT_NEAR(p.y + 0.5f * (p.y - hip.y), moved.y, 1e-6f);
      EXPECT_TRUE(before.at("FUL") == after.at("FUL")) << "feet are not scaled";
      EXPECT_TRUE(before.at("OSR") == after.at("OSR")) << "the other leg stays";
   }

   class BodyScalerTorsoTest : public ::testing::Test
   {
   protected:
      BodyScalerTorsoTest()
         : mModel(&mTorso.Model())
      {
      }

      ZembrinTest::TorsoScope mTorso;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
   };

   TEST_F(BodyScalerTorsoTest, RegionsWeightAlongTheAxisFromBottomToTop)
   {
      ZembrinTest::ExpectRegionWeights(
         mTorso,
         [this](Ostrel::TORSO_REGION region) {
            // A new scaler is built for each region over the same model; the empty callback after
            // this one adds no checks of its own.
            dtCore::RefPtr<Morvex::BodyScaler> scaler = new Morvex::BodyScaler(mModel.get());
            scaler->SetTorsoWeight(0.2f, region, ALL);
         },
         [](const std::vector<CalCoreSubmesh::Vertex>&) {});
   }

   TEST_F(BodyScalerTorsoTest, WithoutAnAxisNothingMovesAndNothingBecomesNaN)
   {
      // Every vertex on z = 0: both axis points stay at the origin.
      std::vector<CalCoreSubmesh::Vertex>& vertices = ZembrinTest::Vertices(*mModel, "T");
      for (CalCoreSubmesh::Vertex& vertex : vertices)
      {
         vertex.position.z = 0.0f;
      }
      const Positions before = ZembrinTest::AllPositions(*mModel);
      dtCore::RefPtr<Morvex::BodyScaler> scaler = new Morvex::BodyScaler(mModel.get());
      scaler->SetTorsoWeight(0.2f, Ostrel::TORSO_TOTAL, ALL);
      // The comparison is exact, and NaN never equals itself, so any NaN produced from the
      // degenerate axis would make it fail.
      EXPECT_TRUE(before == ZembrinTest::AllPositions(*mModel));
   }

   TEST(BodyScalerTest, WeightIsTheSumOfTheSegmentMasses)
   {
      dtCore::RefPtr<Morvex::BodyScaler> scaler = new Morvex::BodyScaler(nullptr);
      // A scaler needs no model to report a weight; it reports -1 while no mass data scope exists.
      EXPECT_FLOAT_EQ(-1.0f, scaler->GetWeight());
      ZembrinTest::MassDataScope masses({{"BEC", 40.0f}, {"KO", 35.5f}});
      // The scaler was built before the masses were installed and still sees them, so GetWeight
      // reads the mass data at call time: 40 + 35.5 = 75.5.
      EXPECT_FLOAT_EQ(75.5f, scaler->GetWeight());
   }

   TEST(BodyScalerTest, NoModelChangesNothingAndDoesNotCrash)
   {
      // Without a model there is nothing to scale: nothing is thrown, and the
      // mass data the weight comes from stays as it is.
      ZembrinTest::MassDataScope masses({{"BEC", 40.0f}, {"KO", 35.5f}});
      dtCore::RefPtr<Morvex::BodyScaler> scaler = new Morvex::BodyScaler(nullptr);
      EXPECT_NO_THROW(scaler->SetTotalWeight(0.1f));
      EXPECT_NO_THROW(scaler->SetTorsoWeight(0.1f, Ostrel::TORSO_UPPER, ALL));
      EXPECT_NO_THROW(scaler->ScaleArm(true, 0.1f));
      EXPECT_NO_THROW(scaler->ScaleLeg(false, 0.1f));
      EXPECT_FLOAT_EQ(75.5f, scaler->GetWeight());
   }
}
