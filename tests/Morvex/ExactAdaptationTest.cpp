// Requested measures come out exact on the converted samples: the height on
// the posed figure as a scaled copy, volumes and weight on the measured
// volume, cuts at the asked segment length, all without opening seams.

#include <Morvex/AdaptationPipeline.h>
#include <Morvex/BodyScaler.h>
#include <Morvex/FigureMeasurement.h>
#include <Morvex/IntelligentAvatar.h>

#include "CalSkinnedFigure.h"
#include "ConvertedFigure.h"
#include "ScalerFixtures.h"

#include <Ostrel/EXPParser.h>
#include <Ostrel/SkeletonValidator.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
   /// Every posed vertex, mesh by mesh.
   std::vector<CalVector> PosedVertices(dtAnim::Cal3DModelWrapper& model)
   {
      // The skeleton state is computed first so calculateVertices poses with the current bones.
      // Only meshes attached to the instance are included.
      CalModel* instance = model.GetCalModel();
      instance->getSkeleton()->calculateState();
      std::vector<CalVector> posed;
      for (CalMesh* mesh : instance->getVectorMesh())
      {
         for (CalSubmesh* submesh : mesh->getVectorSubmesh())
         {
            std::vector<float> positions(3 * submesh->getVertexCount());
            instance->getPhysique()->calculateVertices(submesh, positions.data());
            // calculateVertices writes three floats per vertex. The i + 2 bound stops before any
            // incomplete triple.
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
      // Each test needs the sample exports. TearDown leaves the shared validator without one of
      // this test's skeletons.
      void SetUp() override { ZEMBRIN_REQUIRE_SAMPLES(); }
      void TearDown() override { Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr); }
   };

   using Measure = Morvex::FigureMeasurement;

   /// Extent along x (front to back) of the named meshes as Cal3D poses them.
   double Length(const ZembrinTest::CalSkinnedFigure& figure, const std::set<std::string>& meshes)
   {
      // If no triangle belongs to the named meshes, the result is -1e9 - 1e9 = -2e9.
      double lowest = 1e9;
      double highest = -1e9;
      for (const ZembrinTest::CalSkinnedFigure::Triangle& t : figure.Triangles())
      {
         if (meshes.count(t.mesh) > 0)
         {
            for (const CalVector& p : t.corner)
            {
               lowest = std::min(lowest, static_cast<double>(p.x));
               highest = std::max(highest, static_cast<double>(p.x));
            }
         }
      }
      return highest - lowest;
   }

   TEST_F(ExactAdaptationTest, HeightVolumeAndWeightKeepTheProportionsAndReachTheirValues)
   {
      // Measures expected to follow the height scale whatever volume or weight is asked.
      const Measure::Measure heights[] = {Measure::EYE_HEIGHT, Measure::ELBOW_HEIGHT, Measure::KNEE_HEIGHT,
                                          Measure::SPAN};
      // The acromion and the crotch lie on the torso's skin, which a volume moves.
      const Measure::Measure torsoHeights[] = {Measure::SHOULDER_HEIGHT, Measure::CROTCH_HEIGHT};
      const std::set<std::string> leftFoot = {"FUL", "FBL"};
      for (const std::string& sample : ZembrinTest::SampleExports())
      {
         // The sample's mass data is loaded before GetAvatarWeight reads the weight from it.
         Ostrel::EXPParser::GetInstance()->LoadMassData(ZembrinTest::RamsisDataPath(sample));
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reference = ZembrinTest::LoadKorimoSample(sample);
         ASSERT_TRUE(reference.valid()) << sample;
         dtCore::RefPtr<Morvex::IntelligentAvatar> input = new Morvex::IntelligentAvatar;
         input->SetModel(reference.get());
         const double inputWeight = input->GetAvatarWeight();
         ASSERT_GT(inputWeight, 0.0) << "the sample's mass section";
         // The reference measured against itself gives the baseline for every case.
         const Measure before(reference.get(), reference.get(), inputWeight);
         const double inputFoot = Length(ZembrinTest::CalSkinnedFigure(*reference->GetCalCoreModel()), leftFoot);
         // 5 heights × 3 volumes × 2 weight choices gives 30 adaptations per sample, each on a
         // freshly loaded model.
         for (const float height : {1.40f, 1.60f, 1.80f, 2.00f, 2.20f})
         {
            for (const float volume : {0.8f, 1.0f, 1.3f})
            {
               for (const bool withWeight : {false, true})
               {
                  SCOPED_TRACE(sample + " height " + std::to_string(height) + " volume " + std::to_string(volume) +
                               (withWeight ? " with weight" : ""));
                  dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadKorimoSample(sample);
                  ASSERT_TRUE(model.valid());
                  dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
                  avatar->SetModel(model.get());
                  Morvex::AdaptationPipeline::Options options;
                  options.height = height;
                  // A volume of 1.0 is not asked: then the weight shapes the body.
                  options.totalVolume = volume != 1.0f ? volume * 100.0f : -1.0f;
                  options.weight = withWeight ? static_cast<float>(1.15 * inputWeight) : -1.0f;
                  ASSERT_TRUE(Morvex::AdaptationPipeline().Run(*avatar, options).Complete());

                  const Measure after(model.get(), reference.get(), inputWeight);
                  // For example, a 1.75 stature asked to reach 1.40 gives a scale of 0.8.
                  const double scale = height / before.Get(Measure::STATURE);
                  // A volume is a factor on the scaled copy; a weight alone makes
                  // the volume the input's times the weight's share.
                  const double volumeFactor = volume != 1.0f ? volume * scale * scale * scale
                                                             : (withWeight ? 1.15 : scale * scale * scale);
                  EXPECT_NEAR(height, after.Get(Measure::STATURE), 0.0005);
                  EXPECT_LT(after.Get(Measure::SEAM_GAP), 0.0001);
                  const double litres = volumeFactor * before.Get(Measure::BODY_VOLUME);
                  EXPECT_NEAR(litres, after.Get(Measure::BODY_VOLUME), 0.005 * litres);
                  // The asked weight is met exactly only when it is asked without a volume.
                  // Otherwise the mass follows the volume factor, so an asked volume wins over an
                  // asked weight.
                  EXPECT_NEAR(withWeight && volume == 1.0f ? options.weight : inputWeight * volumeFactor,
                              after.Get(Measure::MASS), 0.005 * after.Get(Measure::MASS));
                  for (Measure::Measure m : heights)
                  {
                     EXPECT_NEAR(before.Get(m) * scale, after.Get(m), 0.005 * before.Get(m) * scale)
                        << Measure::GetLabel(m);
                  }
                  for (Measure::Measure m : torsoHeights)
                  {
                     // The shoulder and crotch heights are checked only when neither volume nor
                     // weight reshapes the torso.
                     if (volume == 1.0f && !withWeight)
                     {
                        EXPECT_NEAR(before.Get(m) * scale, after.Get(m), 0.005 * before.Get(m) * scale)
                           << Measure::GetLabel(m);
                     }
                  }
                  const double foot = Length(ZembrinTest::CalSkinnedFigure(*model->GetCalCoreModel()), leftFoot);
                  // Foot length follows the height scale alone, even when volume or weight is
                  // asked.
                  EXPECT_NEAR(inputFoot * scale, foot, 0.005 * inputFoot * scale) << "foot length";
               }
            }
         }
      }
   }

   /// Largest distance from the mid-point's y of the torso's skin on the left
   /// (-y) and on the right (+y), as Cal3D poses it.
   std::pair<double, double> TorsoHalfBreadths(dtAnim::Cal3DModelWrapper& model, double middle)
   {
      const std::set<std::string> torso = {"BEC", "ULW", "OLW", "UBW", "OBW", "SBL", "SBR"};
      // Both start at 0, so a side with no torso point beyond the middle gives 0.
      double left = 0.0;
      double right = 0.0;
      const ZembrinTest::CalSkinnedFigure figure(*model.GetCalCoreModel());
      for (const ZembrinTest::CalSkinnedFigure::Triangle& t : figure.Triangles())
      {
         for (const CalVector& p : t.corner)
         {
            if (torso.count(t.mesh) > 0)
            {
               left = std::max(left, middle - p.y);
               right = std::max(right, p.y - middle);
            }
         }
      }
      return {left, right};
   }

   TEST_F(ExactAdaptationTest, TorsoVolumeIsReachedWithClosedSeamsAndBothSidesAlike)
   {
      const struct
      {
         Ostrel::ScaleDirection axes;
         const char* name;
      } axesCases[] = {{{true, true, true}, "xyz"}, {{true, false, true}, "xz"}, {{false, true, false}, "y"}};
      for (const std::string& sample : ZembrinTest::SampleExports())
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reference = ZembrinTest::LoadKorimoSample(sample);
         ASSERT_TRUE(reference.valid()) << sample;
         const Measure before(reference.get(), reference.get());
         const ZembrinTest::CalSkinnedFigure input(*reference->GetCalCoreModel());
         // The midline is taken from the unadapted figure and used for every case, so symmetric
         // scaling gives equal halves.
         const double middle = 0.5 * (input.Joint("LeftClavicle_j").y + input.Joint("RightClavicle_j").y);
         for (const float volume : {0.8f, 1.2f, 1.5f})
         {
            for (Ostrel::TORSO_REGION region : {Ostrel::TORSO_TOTAL, Ostrel::TORSO_UPPER, Ostrel::TORSO_LOWER})
            {
               for (const auto& axes : axesCases)
               {
                  SCOPED_TRACE(sample + " torso volume " + std::to_string(volume) + " region " +
                               std::to_string(region) + " axes " + axes.name);
                  dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadKorimoSample(sample);
                  ASSERT_TRUE(model.valid());
                  dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
                  avatar->SetModel(model.get());
                  // The change is passed relative to 1, so 0.8 asks for -0.2 and expects 0.8 times
                  // the torso volume.
                  avatar->SetAvatarTorsoVolume(volume - 1.0f, axes.axes, region);
                  const Measure after(model.get(), reference.get());
                  const double litres = volume * before.Get(Measure::TORSO_VOLUME);
                  EXPECT_NEAR(litres, after.Get(Measure::TORSO_VOLUME), 0.005 * litres);
                  EXPECT_LT(after.Get(Measure::SEAM_GAP), 0.0001);
                  // Torso scaling must not change the figure's heights.
                  for (Measure::Measure m : {Measure::STATURE, Measure::EYE_HEIGHT, Measure::KNEE_HEIGHT})
                  {
                     EXPECT_NEAR(before.Get(m), after.Get(m), 0.001) << Measure::GetLabel(m);
                  }
                  const std::pair<double, double> halves = TorsoHalfBreadths(*model, middle);
                  EXPECT_NEAR(halves.first, halves.second, 0.001) << "left and right half-breadths";
               }
            }
         }
      }
   }

   TEST_F(ExactAdaptationTest, CutsEndTheSegmentAtTheAskedLengthAndSayWhatTheyLeave)
   {
      // The bone to cut away, its parent joint, and the mesh on the parent's segment whose end is
      // measured.
      const struct
      {
         const char* bone;
         const char* parent;
         const char* parentMesh;
      } cuts[] = {{"LeftWrist_j", "LeftElbow_j", "UAL"},
                  {"LeftElbow_j", "LeftShoulder_j", "OAL"},
                  {"RightKnee_j", "RightHip_j", "OSR"},
                  {"LeftAnkle_j", "LeftKnee_j", "USL"}};
      const std::string sample = ZembrinTest::SampleExports().front();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reference = ZembrinTest::LoadKorimoSample(sample);
      ASSERT_TRUE(reference.valid());
      const ZembrinTest::CalSkinnedFigure input(*reference->GetCalCoreModel());
      for (const auto& cut : cuts)
      {
         const CalVector joint = input.Joint(cut.parent);
         // Unit direction from the parent joint toward the bone on the unadapted figure, with
         // segment holding their distance.
         CalVector along = input.Joint(cut.bone) - joint;
         const float segment = along.length();
         along /= segment;
         for (const float share : {0.3f, 0.6f, 0.9f})
         {
            SCOPED_TRACE(std::string(cut.bone) + " cut to " + std::to_string(share));
            dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadKorimoSample(sample);
            ASSERT_TRUE(model.valid());
            dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
            avatar->SetModel(model.get());
            // For example, share 0.3 of a 0.25 segment asks for 0.075.
            std::map<std::string, float> lengths = {{cut.bone, share * segment}};
            const std::vector<std::string> notes = avatar->CutBones(lengths);
            // The cut bone is removed from the core skeleton.
            EXPECT_EQ(nullptr, model->GetCalCoreModel()->getCoreSkeleton()->getCoreBone(cut.bone));
            EXPECT_NEAR(share * segment,
                        Measure::MeasureSegmentLength(*model->GetCalCoreModel(), cut.bone, reference->GetCalCoreModel()),
                        0.0005);
            // Cal3D's own skinning: the parent's mesh ends at the asked length.
            double reach = -1.0;
            const ZembrinTest::CalSkinnedFigure cutFigure(*model->GetCalCoreModel());
            for (const ZembrinTest::CalSkinnedFigure::Triangle& t : cutFigure.Triangles())
            {
               for (const CalVector& p : t.corner)
               {
                  // The largest projection of the parent mesh's corners onto the segment
                  // direction, measured from the parent joint.
                  reach = t.mesh == cut.parentMesh ? std::max(reach, static_cast<double>((p - joint) * along)) : reach;
               }
            }
            EXPECT_NEAR(share * segment, reach, 0.0005);
            // True only for the left wrist and elbow cuts, which take off the hand. The left ankle
            // cut has USL as its parent mesh, and the right knee is not on the left.
            const bool hand = std::string(cut.bone).find("Left") == 0 && std::string(cut.parentMesh) != "USL";
            EXPECT_EQ(hand, std::any_of(notes.begin(), notes.end(), [](const std::string& note)
                                        { return note.find("LeftMiddleFingertip") != std::string::npos; }))
               << "a point on the cut-off hand is dropped with a note";
         }
      }

      // A length not shorter by more than 0.5 mm leaves the bone and says so.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadKorimoSample(sample);
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
      avatar->SetModel(model.get());
      const float forearm = (input.Joint("LeftWrist_j") - input.Joint("LeftElbow_j")).length();
      // Only 0.4 mm shorter, under the 0.5 mm limit, so the bone stays and a single note names it.
      std::map<std::string, float> lengths = {{"LeftWrist_j", forearm - 0.0004f}};
      const std::vector<std::string> notes = avatar->CutBones(lengths);
      EXPECT_NE(nullptr, model->GetCalCoreModel()->getCoreSkeleton()->getCoreBone("LeftWrist_j"));
      ASSERT_EQ(1u, notes.size());
      EXPECT_NE(std::string::npos, notes.front().find("LeftWrist_j")) << notes.front();
      EXPECT_NEAR(forearm, Measure::MeasureSegmentLength(*model->GetCalCoreModel(), "LeftWrist_j"), 1e-5);
   }

   TEST_F(ExactAdaptationTest, VolumeScalesAroundTheSameAxesBeforeAndAfterAHeightChange)
   {
      // A height change makes a scaled copy, so scaling the volumes before or
      // after it must give the same figure.
      const std::string sample = ZembrinTest::SampleExports().front();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> first = ZembrinTest::LoadKorimoSample(sample);
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> second = ZembrinTest::LoadKorimoSample(sample);
      ASSERT_TRUE(first.valid() && second.valid());
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
      avatar->SetModel(first.get());
      avatar->SetAvatarHeight(2.1f);
      avatar->SetAvatarTotalVolume(0.3f);
      avatar->SetAvatarTorsoVolume(0.2f, {true, true, true}, Ostrel::TORSO_UPPER);
      // The same avatar is pointed at the second model and applies the steps with the height
      // change last.
      avatar->SetModel(second.get());
      avatar->SetAvatarTotalVolume(0.3f);
      avatar->SetAvatarTorsoVolume(0.2f, {true, true, true}, Ostrel::TORSO_UPPER);
      avatar->SetAvatarHeight(2.1f);
      const std::vector<CalVector> a = PosedVertices(*first);
      const std::vector<CalVector> b = PosedVertices(*second);
      ASSERT_EQ(a.size(), b.size());
      float largest = 0.0f;
      for (std::size_t i = 0; i < a.size(); ++i)
      {
         largest = std::max(largest, (a[i] - b[i]).length());
      }
      // The two orders must agree within 0.00005 at every posed vertex.
      EXPECT_LT(largest, 0.00005f);
   }

   TEST_F(ExactAdaptationTest, PelvisVerticesOffTheSeamsMoveOnlyAsTheTorsoScalingMovesThem)
   {
      const char* const sample = "Adult175.exp";
      // Converted samples not retargeted to KORIMO. The skeleton is validated because the scalers
      // read the shared validator.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> scaled = ZembrinTest::LoadConvertedSample(sample);
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> torsoOnly = ZembrinTest::LoadConvertedSample(sample);
      ASSERT_TRUE(scaled.valid() && torsoOnly.valid());
      ASSERT_TRUE(Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(
         scaled->GetCalCoreModel()->getCoreSkeleton()));
      // Pelvis vertices that share their place with a vertex of another mesh.
      const ZembrinTest::Positions original = ZembrinTest::AllPositions(*scaled);
      // Indices of pelvis vertices whose position matches, bit for bit, a vertex of another mesh.
      // Every pair is compared.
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
      // A total-weight change on one copy and a torso-only scaling by the same 0.1 on the other.
      // Pelvis vertices off the seams must land on identical bits.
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
      // More than ten off-seam vertices must be compared, so the check cannot pass on an almost
      // empty set.
      EXPECT_GT(checked, 10);
   }
}
