// Requested measures come out exact on the converted samples: the height on
// the posed figure, with the volume scaled too, and without opening seams.

#include <Morvex/BodyScaler.h>
#include <Morvex/FigureMeasurement.h>
#include <Morvex/IntelligentAvatar.h>

#include "ConvertedFigure.h"
#include "ScalerFixtures.h"

#include <Ostrel/SkeletonValidator.h>

#include <cmath>
#include <set>

namespace
{
   /// Every posed vertex, mesh by mesh.
   std::vector<CalVector> PosedVertices(dtAnim::Cal3DModelWrapper& model)
   {
      CalModel* instance = model.GetCalModel();
      instance->getSkeleton()->calculateState();
      std::vector<CalVector> posed;
      for (CalMesh* mesh : instance->getVectorMesh())
      {
         for (CalSubmesh* submesh : mesh->getVectorSubmesh())
         {
            std::vector<float> positions(3 * submesh->getVertexCount());
            instance->getPhysique()->calculateVertices(submesh, positions.data());
            for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
            {
               posed.push_back(CalVector(positions[i], positions[i + 1], positions[i + 2]));
            }
         }
      }
      return posed;
   }

   class ExactAdaptationTest : public ::testing::Test
   {
   protected:
      void SetUp() override { ZEMBRIN_REQUIRE_SAMPLES(); }
      void TearDown() override { Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr); }
   };

   TEST_F(ExactAdaptationTest, HeightAndVolumeReachTheRequestedStatureWithClosedSeams)
   {
      for (const std::string& sample : ZembrinTest::SampleExports())
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reference = ZembrinTest::LoadKorimoSample(sample);
         ASSERT_TRUE(reference.valid()) << sample;
         for (const float height : {1.50f, 1.75f, 1.90f, 2.10f})
         {
            for (const float volume : {0.9f, 1.0f, 1.3f})
            {
               SCOPED_TRACE(sample + " height " + std::to_string(height) + " volume " + std::to_string(volume));
               dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadKorimoSample(sample);
               ASSERT_TRUE(model.valid());
               dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
               avatar->SetModel(model.get());
               EXPECT_TRUE(avatar->SetAvatarHeight(height));
               avatar->SetAvatarTotalVolume(volume - 1.0f);
               const Morvex::FigureMeasurement measured(model.get(), reference.get());
               EXPECT_NEAR(height, measured.Get(Morvex::FigureMeasurement::STATURE), 0.0005);
               EXPECT_LT(measured.Get(Morvex::FigureMeasurement::SEAM_GAP), 0.00001);
               EXPECT_NEAR(height, ZembrinTest::RenderedHeight(*model), 0.0005) << "as the renderer skins it";
            }
         }
      }
   }

   TEST_F(ExactAdaptationTest, VolumeScalesAroundTheSameAxesBeforeAndAfterAHeightChange)
   {
      // Above the knees a height change scales the whole figure, so scaling the
      // volume before or after it must give the same figure; below them the
      // shanks and feet move rigidly while the legs scale around the hips'
      // vertical line, and the two orders may differ there.
      const std::string sample = ZembrinTest::SampleExports().front();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> first = ZembrinTest::LoadKorimoSample(sample);
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> second = ZembrinTest::LoadKorimoSample(sample);
      ASSERT_TRUE(first.valid() && second.valid());
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
      avatar->SetModel(first.get());
      avatar->SetAvatarHeight(2.1f);
      avatar->SetAvatarTotalVolume(0.3f);
      avatar->SetAvatarTorsoVolume(0.2f, {true, true, true}, Ostrel::TORSO_UPPER);
      avatar->SetModel(second.get());
      avatar->SetAvatarTotalVolume(0.3f);
      avatar->SetAvatarTorsoVolume(0.2f, {true, true, true}, Ostrel::TORSO_UPPER);
      avatar->SetAvatarHeight(2.1f);
      CalCoreSkeleton* skeleton = first->GetCalCoreModel()->getCoreSkeleton();
      const float knees = std::max(skeleton->getCoreBone("LeftKnee_j")->getTranslationAbsolute().z,
                                   skeleton->getCoreBone("RightKnee_j")->getTranslationAbsolute().z);
      const std::vector<CalVector> a = PosedVertices(*first);
      const std::vector<CalVector> b = PosedVertices(*second);
      ASSERT_EQ(a.size(), b.size());
      float largest = 0.0f;
      int compared = 0;
      for (std::size_t i = 0; i < a.size(); ++i)
      {
         if (a[i].z > knees)
         {
            largest = std::max(largest, (a[i] - b[i]).length());
            ++compared;
         }
      }
      EXPECT_GT(compared, static_cast<int>(a.size()) / 2);
      EXPECT_LT(largest, 0.00005f);
   }

   TEST_F(ExactAdaptationTest, PelvisVerticesOffTheSeamsMoveOnlyAsTheTorsoScalingMovesThem)
   {
      const char* const sample = "Adult175.exp";
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> scaled = ZembrinTest::LoadConvertedSample(sample);
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> torsoOnly = ZembrinTest::LoadConvertedSample(sample);
      ASSERT_TRUE(scaled.valid() && torsoOnly.valid());
      ASSERT_TRUE(Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(
         scaled->GetCalCoreModel()->getCoreSkeleton()));
      // Pelvis vertices that share their place with a vertex of another mesh.
      const ZembrinTest::Positions original = ZembrinTest::AllPositions(*scaled);
      std::set<std::size_t> onSeams;
      const std::vector<CalVector>& pelvis = original.at("BEC");
      for (std::size_t i = 0; i < pelvis.size(); ++i)
      {
         for (const auto& mesh : original)
         {
            for (const CalVector& p : mesh.second)
            {
               if (mesh.first != "BEC" && ZembrinTest::SameBits(p, pelvis[i]))
               {
                  onSeams.insert(i);
               }
            }
         }
      }

      dtCore::RefPtr<Morvex::BodyScaler> body = new Morvex::BodyScaler(scaled.get());
      body->SetTotalWeight(0.1f);
      dtCore::RefPtr<Morvex::BodyScaler> torso = new Morvex::BodyScaler(torsoOnly.get());
      torso->ScaleTorso(0.1f, Ostrel::TORSO_TOTAL, {true, true, true});
      const std::vector<CalVector> expected = ZembrinTest::AllPositions(*torsoOnly).at("BEC");
      const std::vector<CalVector> actual = ZembrinTest::AllPositions(*scaled).at("BEC");
      int checked = 0;
      for (std::size_t i = 0; i < pelvis.size(); ++i)
      {
         if (onSeams.count(i) == 0)
         {
            EXPECT_TRUE(ZembrinTest::SameBits(expected[i], actual[i])) << "BEC vertex " << i << " off by " << (expected[i] - actual[i]).length() << " at " << pelvis[i].x << " " << pelvis[i].y << " " << pelvis[i].z;
            ++checked;
         }
      }
      EXPECT_GT(checked, 10);
   }
}
