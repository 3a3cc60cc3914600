#include <Morvex/HeightModifier.h>

#include <Morvex/ConverterManager.h>

#include "ConvertedFigure.h"
#include "HandBuiltModel.h"

#include <set>

#include <gtest/gtest.h>

namespace
{
   using ZembrinTest::BoneSpec;

   /// A chain of bones with the eight foot bones whose offsets never scale,
   /// and FBRX, which merely begins like one of them.
   const std::vector<BoneSpec> BONES = {
      {"Root", -1, CalVector(0.1f, 0.0f, 0.9f)}, {"FBR", 0, CalVector(0.0f, 0.1f, -0.8f)},
      {"FBL", 0, CalVector(0.0f, -0.1f, -0.8f)}, {"FUR", 0, CalVector(0.1f, 0.1f, -0.8f)},
      {"FUL", 0, CalVector(0.1f, -0.1f, -0.8f)}, {"LeftToe_j", 0, CalVector(0.2f, 0.0f, -0.8f)},
      {"RightToe_j", 0, CalVector(0.3f, 0.0f, -0.8f)}, {"LeftAnkle_j", 0, CalVector(0.0f, 0.2f, -0.8f)},
      {"RightAnkle_j", 0, CalVector(0.0f, 0.3f, -0.8f)}, {"FBRX", 0, CalVector(0.0f, 0.0f, 0.5f)},
      {"Head", 9, CalVector(0.0f, 0.0f, 0.25f)}};

   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> Figure(float bottom, float top)
   {
      const std::vector<CalVector> positions = {CalVector(0.0f, 0.0f, bottom), CalVector(0.1f, 0.0f, top),
                                                CalVector(0.0f, 0.1f, (bottom + top) * 0.5f)};
      return ZembrinTest::BuildModel(BONES, {{"Body", {ZembrinTest::VerticesOnBone(0, positions)}}});
   }

   float Height(dtAnim::Cal3DModelWrapper* model)
   {
      dtCore::RefPtr<Morvex::HeightModifier> modifier = new Morvex::HeightModifier(model);
      return modifier->GetAvatarHeight();
   }

   void SetHeight(dtAnim::Cal3DModelWrapper* model, float height)
   {
      dtCore::RefPtr<Morvex::HeightModifier> modifier = new Morvex::HeightModifier(model);
      modifier->SetAvatarHeight(height);
   }

   std::vector<CalVector> Offsets(dtAnim::Cal3DModelWrapper& model)
   {
      std::vector<CalVector> offsets;
      for (CalCoreBone* bone : model.GetCalCoreModel()->getCoreSkeleton()->getVectorCoreBone())
      {
         offsets.push_back(bone->getTranslation());
      }
      return offsets;
   }

   TEST(HeightModifierTest, HeightIsTheVerticalExtentIncludingTheGround)
   {
      EXPECT_FLOAT_EQ(1.8f, Height(Figure(0.2f, 1.8f).get()));  // wholly above z = 0
      EXPECT_FLOAT_EQ(1.75f, Height(Figure(-0.9f, 0.85f).get()));
      EXPECT_FLOAT_EQ(0.0f, Height(ZembrinTest::BuildModel(BONES, {}).get()));
   }

   TEST(HeightModifierTest, DoublingScalesEveryOffsetButTheFeet)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Figure(0.0f, 1.6f);
      const std::vector<CalVector> before = Offsets(*model);
      SetHeight(model.get(), 3.2f);
      const std::vector<CalVector> after = Offsets(*model);
      for (std::size_t id = 0; id < BONES.size(); ++id)
      {
         const bool foot = id >= 1 && id <= 8;
         const float factor = foot ? 1.0f : 2.0f;
         EXPECT_FLOAT_EQ(before[id].x * factor, after[id].x) << BONES[id].name;
         EXPECT_FLOAT_EQ(before[id].y * factor, after[id].y) << BONES[id].name;
         EXPECT_FLOAT_EQ(before[id].z * factor, after[id].z) << BONES[id].name;
      }
      // absolute positions follow: Head = 2 * (Root + FBRX + Head offsets)
      CalCoreBone* head = model->GetCalCoreModel()->getCoreSkeleton()->getCoreBone("Head");
      EXPECT_FLOAT_EQ(2.0f * (0.9f + 0.5f + 0.25f), head->getTranslationAbsolute().z);
      // the stored vertices did not move
      EXPECT_FLOAT_EQ(1.6f, Height(model.get()));
   }

   TEST(HeightModifierTest, HeightsWithinToleranceChangeNothing)
   {
      struct Case
      {
         float bottom;
         float top;
         float wanted;
      };
      const Case cases[] = {
         {0.0f, 1.6f, 1.6f},    // already that tall
         {0.0f, 1.6f, 1.595f},  // within 0.01
         {0.0f, 0.005f, 2.0f},  // no measurable height
      };
      for (const Case& c : cases)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Figure(c.bottom, c.top);
         const std::vector<CalVector> before = Offsets(*model);
         SetHeight(model.get(), c.wanted);
         const std::vector<CalVector> after = Offsets(*model);
         for (std::size_t id = 0; id < BONES.size(); ++id)
         {
            EXPECT_EQ(before[id].z, after[id].z) << "wanted " << c.wanted << ", bone " << BONES[id].name;
         }
      }
   }

   TEST(HeightModifierSampleTest, DefaultFigureMeasuresItsGeneratorHeight)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample("Adult175.exp");
      ASSERT_TRUE(model.valid());
      EXPECT_NEAR(1.75f, Height(model.get()), 0.01f);
   }

   TEST(HeightModifierSampleTest, DoublingTheSampleDoublesEveryOffsetButTheFeet)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      const std::set<std::string> feet = {"FBR", "FBL", "FUR", "FUL", "LeftToe_j", "RightToe_j", "LeftAnkle_j",
                                          "RightAnkle_j"};
      for (const bool retargeted : {false, true})
      {
         SCOPED_TRACE(retargeted ? "KORIMO skeleton" : "RAMSIS skeleton");
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample("Adult175.exp");
         ASSERT_TRUE(model.valid());
         if (retargeted)
         {
            dtCore::RefPtr<Morvex::ConverterManager> converter = new Morvex::ConverterManager(model.get());
            ASSERT_TRUE(converter->ConvertAvatar());
         }
         const std::vector<CalVector> before = Offsets(*model);
         SetHeight(model.get(), 2.0f * Height(model.get()));
         const std::vector<CalVector> after = Offsets(*model);
         std::vector<CalCoreBone*>& bones = model->GetCalCoreModel()->getCoreSkeleton()->getVectorCoreBone();
         int unscaled = 0;
         for (std::size_t id = 0; id < bones.size(); ++id)
         {
            const bool foot = feet.count(bones[id]->getName()) != 0;
            unscaled += foot ? 1 : 0;
            ZembrinTest::ExpectNear(before[id] * (foot ? 1.0f : 2.0f), after[id], 1e-6f, bones[id]->getName());
         }
         EXPECT_GE(unscaled, 4) << "the feet of the skeleton are among the listed bones";
      }
   }
}
