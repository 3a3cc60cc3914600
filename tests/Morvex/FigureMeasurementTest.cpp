// Body measures of posed characters: generated figures measure what the
// generator built, at their own height and at the extremes of the height range;
// the samples measure what Cal3D's own skinning gives; ZembrinInfo prints them.

#include <Morvex/FigureMeasurement.h>
#include <Morvex/IntelligentAvatar.h>

#include "CalSkinnedFigure.h"
#include "ConvertedFigure.h"

#include <Figure/DataWriter.h>
#include <Figure/HumanFigure.h>
#include <Kelvo/CommandRunner.h>
#include <Ostrel/SkeletonValidator.h>

#include <cal3d/cal3d.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
   using Measure = Morvex::FigureMeasurement;

   class FigureMeasurementTest : public ::testing::Test
   {
   protected:
      // Validating a null skeleton leaves the singleton validator with no known skeleton, so one
      // test's body regions do not carry over into the next; the landmark-free test relies on the
      // same call.
      void TearDown() override { Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr); }

      /// The generated figure converted by Trandle and loaded, its skeleton
      /// validated (the landmarks come from its body regions).
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> Load(const std::string& character)
      {
         Kelvo::SetGlobalPaths();
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(character);
         // Validation runs only on a loaded model; when it fails the model is dropped and null is
         // returned, so the callers' ASSERT_TRUE(valid()) stops the test instead of measuring a
         // figure that has no landmarks.
         if (model.valid() &&
             !Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(model->GetCalCoreModel()->getCoreSkeleton()))
         {
            return nullptr;
         }
         return model;
      }

      // Temporary folder that holds each figure's export and its converted character.
      ZembrinTest::TempDir mDir;
   };

   TEST_F(FigureMeasurementTest, GeneratedFiguresMeasureWhatTheGeneratorBuiltAndReachEveryHeight)
   {
      // Height and girth are the first two fields, as the trace below prints them. The three
      // figures run from short and thin to tall and broad.
      const Figure::FigureParameters figures[] = {{1500.0, 45.0, 0.8, 1}, {1750.0, 75.0, 0.0, 1},
                                                  {2100.0, 120.0, 1.3, 1}};
      for (const Figure::FigureParameters& parameters : figures)
      {
         SCOPED_TRACE("height " + std::to_string(parameters.height) + " girth " + std::to_string(parameters.girth));
         // The integer height keeps every case in its own folder, for example 1750.0 becomes
         // "Figure1750".
         const std::string name = "Figure" + std::to_string(static_cast<int>(parameters.height));
         Figure::WriteExportWithSupportFiles(parameters, name, mDir.File(name));
         // The converter reads the .exp written into the figure's folder and writes into a
         // "converted" subfolder of it; an empty result means the conversion failed.
         const std::string character = ZembrinTest::ConvertExport(mDir.File(name) + "/" + name + ".exp",
                                                                  mDir.File(name + "/converted"));
         ASSERT_FALSE(character.empty());
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Load(character);
         ASSERT_TRUE(model.valid());

         // The generator's measures are in millimetres and the measured ones in metres, hence the
         // division by 1000 below.
         const Figure::TrueMeasures truth = Figure::HumanFigure(parameters).GetTrueMeasures();
         // The same model is given twice, so the figure is measured against itself; the height
         // loop below passes the unscaled original as the second model.
         const Measure measured(model.get(), model.get());
         const struct
         {
            Measure::Measure measure;
            double millimetres;
         } lengths[] = {{Measure::STATURE, truth.stature},
                        {Measure::EYE_HEIGHT, truth.eyeHeight},
                        {Measure::CROTCH_HEIGHT, truth.crotchHeight},
                        {Measure::KNEE_HEIGHT, truth.kneeHeight},
                        {Measure::SPAN, truth.span},
                        {Measure::SHOULDER_BREADTH, truth.shoulderBreadth},
                        {Measure::HIP_BREADTH, truth.hipBreadth}};
         for (const auto& length : lengths)
         {
            // Each length must match within 2 mm in absolute terms, for example a stature of 1750
            // mm allows 1.748 to 1.752 m.
            EXPECT_NEAR(length.millimetres / 1000.0, measured.Get(length.measure), 0.002)
               << Measure::GetLabel(length.measure);
         }
         const struct
         {
            Measure::Measure measure;
            double millimetres;
         } girths[] = {{Measure::CHEST_CIRCUMFERENCE, truth.chestCircumference},
                       {Measure::HIP_CIRCUMFERENCE, truth.hipCircumference}};
         for (const auto& girth : girths)
         {
            // Girths are allowed 1 % of their own size, for example a chest of 1000 mm allows 0.99
            // to 1.01 m.
            EXPECT_NEAR(girth.millimetres / 1000.0, measured.Get(girth.measure), 0.01 * girth.millimetres / 1000.0)
               << Measure::GetLabel(girth.measure);
         }
         // The generator's waist ring lies between the iliac crest and the lowest
         // ribs, and its lumbar rings are narrower: the natural waist is the
         // smallest of them, a few per cent below the ring.
         EXPECT_LE(measured.Get(Measure::WAIST_CIRCUMFERENCE), truth.waistCircumference / 1000.0 + 0.0005);
         // The measured waist must be at least 90 % of the ring and may exceed it by at most half
         // a millimetre.
         EXPECT_GT(measured.Get(Measure::WAIST_CIRCUMFERENCE), 0.9 * truth.waistCircumference / 1000.0);
         // SEAM_GAP must be below one micrometre (1e-6 m).
         EXPECT_LT(measured.Get(Measure::SEAM_GAP), 1e-6) << "the skeleton poses the figure as stored";

         // Both ends of the height range are tried, each on a fresh load, so the two scalings do
         // not compound.
         for (const float height : {1.0f, 2.3f})
         {
            dtCore::RefPtr<dtAnim::Cal3DModelWrapper> changed = Load(character);
            ASSERT_TRUE(changed.valid());
            dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
            avatar->SetModel(changed.get());
            // SetAvatarHeight reports whether the height could be set.
            EXPECT_TRUE(avatar->SetAvatarHeight(height));
            // The scaled copy is measured against the unscaled original.
            const Measure after(changed.get(), model.get());
            // Stature must reach the requested height within half a millimetre.
            EXPECT_NEAR(height, after.Get(Measure::STATURE), 0.0005) << height;
            // After scaling, the seam gap is allowed ten micrometres instead of one.
            EXPECT_LT(after.Get(Measure::SEAM_GAP), 0.00001) << height;
         }
      }
   }

   /// Mesh names of the converted samples (kept by the retargeting).
   const std::vector<std::string> SHOULDER_MESHES = {"BEC", "ULW", "OLW", "UBW", "OBW", "SBL", "SBR",
                                                     "OAL", "UAL", "OAR", "UAR"};

   TEST_F(FigureMeasurementTest, SamplesMeasureWhatCal3DsOwnSkinningGives)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      for (const std::string& sample : ZembrinTest::SampleExports())
      {
         // Each sample is measured twice: once as converted, and once after RetargetSkeleton has
         // replaced its skeleton.
         for (const bool retargeted : {false, true})
         {
            SCOPED_TRACE(sample + (retargeted ? " KORIMO" : " RAMSIS"));
            dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample(sample);
            ASSERT_TRUE(model.valid());
            dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
            avatar->SetModel(model.get());
            // Short-circuit: RetargetSkeleton is only called in the retargeted pass, and there it
            // must succeed.
            ASSERT_TRUE(!retargeted || avatar->RetargetSkeleton());
            // Validation comes after retargeting, so the landmarks are taken from the skeleton
            // that is actually measured.
            ASSERT_TRUE(Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(
               model->GetCalCoreModel()->getCoreSkeleton()));
            // 80.0 is the input weight, which MASS must echo back below.
            const Measure measured(model.get(), model.get(), 80.0);
            // An independent reference built from Cal3D's own skinned vertices, against which
            // FigureMeasurement is checked.
            const ZembrinTest::CalSkinnedFigure cal(*model->GetCalCoreModel());
            const double floor = cal.Floor();
            // The two skeletons name their shoulder and elbow joints differently, so the names are
            // chosen per pass; index 0 is the left side and 1 the right.
            const char* shoulders[2] = {retargeted ? "LeftShoulder_j" : "OAL", retargeted ? "RightShoulder_j" : "OAR"};
            const char* elbows[2] = {retargeted ? "LeftElbow_j" : "UAL", retargeted ? "RightElbow_j" : "UAR"};
            double acromion = 0.0;
            double elbow = 0.0;
            // Both heights are averages of the left and right sides, each side weighted by half.
            for (int side = 0; side < 2; ++side)
            {
               const CalVector shoulder = cal.Joint(shoulders[side]);
               // The acromion is taken as the highest skin point of the listed meshes straight
               // above the shoulder joint.
               acromion += 0.5 * cal.HighestHit(shoulder.x, shoulder.y, SHOULDER_MESHES);
               // The elbow height is the shoulder joint's height minus the upper arm's length, as
               // if the arm hung straight down: a shoulder at z 1.45 with an arm of 0.30 gives
               // 1.15.
               elbow += 0.5 * (shoulder.z - (cal.Joint(elbows[side]) - shoulder).length());
            }
            // Both reference heights are taken relative to the skinned figure's floor.
            EXPECT_NEAR(acromion - floor, measured.Get(Measure::SHOULDER_HEIGHT), 0.001);
            // The skin must lie at least 2 cm above the left shoulder joint.
            EXPECT_GT(measured.Get(Measure::SHOULDER_HEIGHT), cal.Joint(shoulders[0]).z - floor + 0.02)
               << "the skin lies above the joint";
            EXPECT_NEAR(elbow - floor, measured.Get(Measure::ELBOW_HEIGHT), 0.001);
            // The elbow must lie at least 25 cm below the shoulder height.
            EXPECT_LT(measured.Get(Measure::ELBOW_HEIGHT), measured.Get(Measure::SHOULDER_HEIGHT) - 0.25)
               << "the upper arm hangs";

            // The skin is closed: the volume is the same seen from anywhere.
            const double litres = cal.Litres(CalVector(0.0f, 0.0f, 0.0f));
            // The second point of view is arbitrary; the relative tolerance is one part in ten
            // thousand.
            EXPECT_NEAR(litres, cal.Litres(CalVector(0.3f, -0.2f, 1.1f)), litres * 1e-4);
            EXPECT_NEAR(litres, measured.Get(Measure::BODY_VOLUME), litres * 1e-4);
            // The torso must hold between 30 % and 70 % of the whole body volume.
            EXPECT_GT(measured.Get(Measure::TORSO_VOLUME), 0.3 * litres);
            EXPECT_LT(measured.Get(Measure::TORSO_VOLUME), 0.7 * litres);
            EXPECT_NEAR(80.0, measured.Get(Measure::MASS), 1e-9) << "the input's own weight";
            // A measure built from the model alone is given no weight, so its mass is NaN.
            EXPECT_TRUE(std::isnan(Measure(model.get()).Get(Measure::MASS))) << "no weight known";
         }
      }
   }

   TEST_F(FigureMeasurementTest, TheWaistStaysWhereItIsWhenTheSkinShiftsByAMicrometre)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      for (const std::string& sample : ZembrinTest::SampleExports())
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample(sample);
         ASSERT_TRUE(model.valid());
         ASSERT_TRUE(Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(
            model->GetCalCoreModel()->getCoreSkeleton()));
         // This is the baseline waist; any real figure's waist exceeds half a metre.
         const double waist = Measure(model.get()).Get(Measure::WAIST_CIRCUMFERENCE);
         EXPECT_GT(waist, 0.5) << sample;
         CalCoreModel* core = model->GetCalCoreModel();
         // The shifts add up: the skin moves to +1 µm, back to 0, then to −1 µm, so both sides of
         // the original position are tried.
         for (const float shift : {1e-6f, -1e-6f, -1e-6f})
         {
            for (int id = 0; id < core->getCoreMeshCount(); ++id)
            {
               for (CalCoreSubmesh* submesh : core->getCoreMesh(id)->getVectorCoreSubmesh())
               {
                  for (CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
                  {
                     // This edits the core model's vertices in place, so every Measure built
                     // afterwards sees the shifted skin.
                     vertex.position.z += shift;
                  }
               }
            }
            // The waist may move by at most half a millimetre whichever way the skin shifted.
            EXPECT_NEAR(waist, Measure(model.get()).Get(Measure::WAIST_CIRCUMFERENCE), 0.0005) << sample << shift;
         }
      }
   }

   TEST_F(FigureMeasurementTest, WithoutItsLandmarksAFigureMeasuresOnlyItsStature)
   {
      // A skeleton the validator does not know gives no body regions.
      Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr);
      ZEMBRIN_REQUIRE_SAMPLES();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample("Adult175.exp");
      ASSERT_TRUE(model.valid());
      // The validator is cleared again after the load, so no skeleton is known to it when the
      // measure is built.
      Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr);
      const Measure measured(model.get());
      // Stature needs no landmarks and is still measured, to within 2 mm of 1.75 m.
      EXPECT_NEAR(1.75, measured.Get(Measure::STATURE), 0.002);
      // Every measure that depends on landmarks must come back as NaN.
      for (Measure::Measure m : {Measure::SHOULDER_HEIGHT, Measure::KNEE_HEIGHT, Measure::HIP_CIRCUMFERENCE,
                                 Measure::SEAM_GAP})
      {
         EXPECT_TRUE(std::isnan(measured.Get(m))) << Measure::GetLabel(m);
      }
   }

   /// Runs the staged ZembrinInfo and returns its standard output.
   std::string RunInfo(const std::vector<std::string>& arguments, int& status)
   {
      // The staged program's path comes first, followed by the caller's arguments.
      std::vector<std::string> command = {std::string(ZEMBRIN_STAGE_DIR) + "/ZembrinInfo"};
      command.insert(command.end(), arguments.begin(), arguments.end());
      // Capture starts before the run and ends after it, so whatever reaches standard output in
      // between is returned; the exit status is passed back through status.
      testing::internal::CaptureStdout();
      status = Kelvo::RunProgram(command);
      return testing::internal::GetCapturedStdout();
   }

   TEST_F(FigureMeasurementTest, ZembrinInfoPrintsTheMeasuresAsATableOrAsJson)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      const std::string character = ZembrinTest::ConvertedSampleCharacter("Adult175.exp");
      ASSERT_FALSE(character.empty());
      int status = -1;
      const std::string table = RunInfo({"--measure", character}, status);
      EXPECT_EQ(0, status);
      // The table row pads the label to a fixed width and prints the value with three decimals.
      EXPECT_NE(std::string::npos, table.find("Stature                  1.750 m")) << table;
      EXPECT_NE(std::string::npos, table.find("Hip circumference")) << table;

      const std::string json = RunInfo({"--measure", "--json", character}, status);
      EXPECT_EQ(0, status);
      ASSERT_EQ('{', json.front()) << json;
      const std::string::size_type stature = json.find("\"stature\": ");
      ASSERT_NE(std::string::npos, stature) << json;
      // 11 is the length of "\"stature\": ", so stod parses the number that follows the key.
      EXPECT_NEAR(1.75, std::stod(json.substr(stature + 11)), 0.0005);
      // The seam gap is printed with six decimals, and volume is the key that follows it.
      EXPECT_NE(std::string::npos, json.find("\"seam_gap\": 0.000000, \"volume\": ")) << json;
      // No weight was given, so mass is printed as null, and it is the last key.
      EXPECT_NE(std::string::npos, json.find("\"mass\": null}")) << json;

      // Four malformed calls: --measure without a character, no --measure, an unknown option, and
      // two characters; each must exit with status 2.
      for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
              {"--measure"}, {"--json", character}, {"--size", character}, {"--measure", character, character}})
      {
         RunInfo(wrong, status);
         EXPECT_EQ(2, status) << wrong.front();
      }
   }
}
