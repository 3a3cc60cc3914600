#include <Morvex/TorsoScaler.h>

#include "ScalerFixtures.h"

#include <Kelvo/Geometry.h>

namespace
{
   const Ostrel::ScaleDirection ALL = {true, true, true};

   /// The torso of TorsoScope. N (on the arm) has a vertex near T's middle
   /// vertex (within the seam tolerance of 0.00001 on every axis) and one 0.05
   /// off along x, E a vertex exactly on it.
   class TorsoScalerTest : public ::testing::Test
   {
   protected:
      TorsoScalerTest()
         : mTorso({{"N", {ZembrinTest::VerticesOnBone(2, {CalVector(-0.099995f, 0.000005f, -0.000005f),
                                                          CalVector(-0.05f, 0, 0)})}},
                   {"E", {ZembrinTest::VerticesOnBone(2, {CalVector(-0.1f, 0, 0)})}}})
         , mModel(&mTorso.Model())
      {
      }

      std::vector<CalCoreSubmesh::Vertex>& T() { return mTorso.T(); }

      void Scale(float factor, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction)
      {
         dtCore::RefPtr<Morvex::TorsoScaler> scaler = new Morvex::TorsoScaler(mModel.get());
         scaler->SetTorsoWeight(factor, region, direction);
      }

      ZembrinTest::TorsoScope mTorso;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
   };

   TEST_F(TorsoScalerTest, RegionsWeightAlongTheAxisFromTopToBottomOnTheFrontOnly)
   {
      ZembrinTest::ExpectRegionWeights(
         mTorso, [this](Ostrel::TORSO_REGION region) { Scale(0.2f, region, ALL); },
         [this](const std::vector<CalCoreSubmesh::Vertex>& original) {
            EXPECT_TRUE(ZembrinTest::SameBits(original[3].position, T()[3].position))
               << "the back (x greater than the lower axis point's) never moves";
         });
   }

   TEST_F(TorsoScalerTest, NeighboursFollowTheTorsoAndDirectionsLimitTheMove)
   {
      std::vector<CalCoreSubmesh::Vertex>& n = ZembrinTest::Vertices(*mModel, "N");
      const std::vector<CalCoreSubmesh::Vertex> original = n;
      Scale(0.2f, Ostrel::TORSO_TOTAL, {false, false, true});
      // The axis runs vertically through the pelvis joint: its foot points share
      // the vertices' heights, so a move along z alone leaves them in place.
      EXPECT_NEAR(-0.1f, T()[2].position.x, 1e-7f);
      EXPECT_TRUE(ZembrinTest::SameBits(original[0].position, n[0].position));

      Scale(0.2f, Ostrel::TORSO_TOTAL, {true, false, false});
      EXPECT_NEAR(-0.12f, T()[2].position.x, 1e-6f);
      EXPECT_EQ(0.0f, T()[2].position.y);
      // The vertex on the torso's stays on it; the one near it moves along.
      EXPECT_TRUE(ZembrinTest::SameBits(T()[2].position, ZembrinTest::Vertices(*mModel, "E")[0].position));
      EXPECT_NEAR(-0.119995f, n[0].position.x, 1e-6f);
      EXPECT_EQ(0.000005f, n[0].position.y);
      EXPECT_TRUE(ZembrinTest::SameBits(original[1].position, n[1].position)) << "0.05 off along x is no seam";
   }

   TEST_F(TorsoScalerTest, WithoutAnAxisNothingMoves)
   {
      for (CalCoreSubmesh::Vertex& vertex : T())
      {
         vertex.position.z = 0.0f;
      }
      const std::vector<CalCoreSubmesh::Vertex> original = T();
      Scale(0.2f, Ostrel::TORSO_TOTAL, ALL);
      for (std::size_t i = 0; i < original.size(); ++i)
      {
         EXPECT_TRUE(ZembrinTest::SameBits(original[i].position, T()[i].position)) << i;
      }
   }

   TEST(TorsoScalerWeightTest, WeightComesBackFromTheMassDataAfterBeingSet)
   {
      dtCore::RefPtr<Morvex::TorsoScaler> scaler = new Morvex::TorsoScaler;
      EXPECT_FLOAT_EQ(-1.0f, scaler->GetWeight(nullptr));
      ZembrinTest::MassDataScope masses({{"BEC", 40.0f}, {"KO", 35.5f}});
      scaler->SetWeight(nullptr, 80.0f);
      EXPECT_FLOAT_EQ(75.5f, scaler->GetWeight(nullptr));
   }
}
