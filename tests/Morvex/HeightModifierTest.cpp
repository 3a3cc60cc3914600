/*
 * Tests HeightModifier on a hand-built figure and on converted sample characters. Figure places
 * one three-vertex body mesh on the Root of the BONES skeleton, reaching from a bottom z to a top
 * z. Each of Height, PosedHeight and SetHeight makes a fresh modifier, so every measurement reads
 * the model as it is at that moment. Offsets and BoneNames list the bones' relative translations
 * and names in id order, and ExpectOneFactor checks that a height change scaled every offset by
 * one common factor. The tests cover measured height, reaching a wanted height, the no-change
 * tolerance, refused inputs and two sample conversions.
 */
#include <Morvex/HeightModifier.h>

#include <Morvex/ConverterManager.h>

#include "ConvertedFigure.h"
#include "HandBuiltModel.h"

#include <limits>

#include <gtest/gtest.h>

namespace
{
   using ZembrinTest::BoneSpec;

   /// A chain of bones with the eight foot bones, which scale like the rest.
   const std::vector<BoneSpec> BONES = {
      {"Root", -1, CalVector(0.1f, 0.0f, 0.9f)}, {"FBR", 0, CalVector(0.0f, 0.1f, -0.8f)},
      {"FBL", 0, CalVector(0.0f, -0.1f, -0.8f)}, {"FUR", 0, CalVector(0.1f, 0.1f, -0.8f)},
      {"FUL", 0, CalVector(0.1f, -0.1f, -0.8f)}, {"LeftToe_j", 0, CalVector(0.2f, 0.0f, -0.8f)},
      {"RightToe_j", 0, CalVector(0.3f, 0.0f, -0.8f)}, {"LeftAnkle_j", 0, CalVector(0.0f, 0.2f, -0.8f)},
      {"RightAnkle_j", 0, CalVector(0.0f, 0.3f, -0.8f)}, {"FBRX", 0, CalVector(0.0f, 0.0f, 0.5f)},
      {"Head", 9, CalVector(0.0f, 0.0f, 0.25f)}};

   // The three vertices lie at the bottom, the top and the midpoint, all on bone 0. Figure(0.2,
   // 1.8) therefore has z values of 0.2, 1.8 and 1.0.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> Figure(float bottom, float top)
   {
      const std::vector<CalVector> positions = {CalVector(0.0f, 0.0f, bottom), CalVector(0.1f, 0.0f, top),
                                                CalVector(0.0f, 0.1f, (bottom + top) * 0.5f)};
      return ZembrinTest::BuildModel(BONES, {{"Body", {ZembrinTest::VerticesOnBone(0, positions)}}});
   }

   float Height(dtAnim::Cal3DModelWrapper* model)
   {
      // The RefPtr owns the modifier only for this call, so no state carries over between
      // measurements.
      dtCore::RefPtr<Morvex::HeightModifier> modifier = new Morvex::HeightModifier(model);
      return modifier->GetAvatarHeight();
   }

   float PosedHeight(dtAnim::Cal3DModelWrapper* model)
   {
      dtCore::RefPtr<Morvex::HeightModifier> modifier = new Morvex::HeightModifier(model);
      return modifier->GetPosedHeight();
   }

   bool SetHeight(dtAnim::Cal3DModelWrapper* model, float height)
   {
      dtCore::RefPtr<Morvex::HeightModifier> modifier = new Morvex::HeightModifier(model);
      return modifier->SetAvatarHeight(height);
   }

   /// Every offset is the old one times one common factor, which is returned.
   float ExpectOneFactor(const std::vector<CalVector>& before, const std::vector<CalVector>& after,
                         const std::vector<std::string>& names)
   {
      // The factor comes from the first bone whose old offset has a nonzero length. If every
      // offset has zero length, the factor stays 0 and every new offset is then expected to be
      // zero.
      float factor = 0.0f;
      for (std::size_t id = 0; id < names.size() && factor == 0.0f; ++id)
      {
         factor = before[id].length() > 0.0f ? after[id].length() / before[id].length() : 0.0f;
      }
      for (std::size_t id = 0; id < names.size(); ++id)
      {
         // Compares whole vectors, so a change in direction fails as well as a wrong length.
         ZembrinTest::ExpectNear(before[id] * factor, after[id], 1e-5f, names[id]);
      }
      return factor;
   }

   std::vector<std::string> BoneNames(dtAnim::Cal3DModelWrapper& model)
   {
      std::vector<std::string> names;
      for (CalCoreBone* bone : model.GetCalCoreModel()->getCoreSkeleton()->getVectorCoreBone())
      {
         names.push_back(bone->getName());
      }
      return names;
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
      // Vertices span 0.2 to 1.8, but the result is 1.8 rather than 1.6 because z = 0 is counted
      // in the extent.
      EXPECT_FLOAT_EQ(1.8f, Height(Figure(0.2f, 1.8f).get()));  // wholly above z = 0
      // From -0.9 up to 0.85 gives 1.75.
      EXPECT_FLOAT_EQ(1.75f, Height(Figure(-0.9f, 0.85f).get()));
      // With no meshes at all the height is 0.
      EXPECT_FLOAT_EQ(0.0f, Height(ZembrinTest::BuildModel(BONES, {}).get()));
   }

   TEST(HeightModifierTest, RequestedHeightIsReachedWithOneFactorOnEveryOffsetAndVertex)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Figure(0.0f, 1.6f);
      const std::vector<CalVector> before = Offsets(*model);
      // From 1.6 to 3.2, so the expected factor is 2.
      EXPECT_TRUE(SetHeight(model.get(), 3.2f));
      EXPECT_NEAR(3.2f, PosedHeight(model.get()), 0.0005f);
      const float factor = ExpectOneFactor(before, Offsets(*model), BoneNames(*model));
      EXPECT_NEAR(2.0f, factor, 1e-5f);
      // absolute positions follow: Head = factor * (Root + FBRX + Head offsets)
      CalCoreBone* head = model->GetCalCoreModel()->getCoreSkeleton()->getCoreBone("Head");
      // The absolute position is rebuilt from the scaled offsets: 2 × (0.9 + 0.5 + 0.25) = 3.3.
      EXPECT_NEAR(factor * (0.9f + 0.5f + 0.25f), head->getTranslationAbsolute().z, 1e-5f);
      // the stored vertices grew alike
      EXPECT_NEAR(3.2f, Height(model.get()), 0.0005f);
   }

   TEST(HeightModifierTest, HeightsWithinHalfAMillimetreChangeNothingAndOthersAreReached)
   {
      struct Case
      {
         float bottom;
         float top;
         float wanted;
         bool changes;
      };
      // 1.6004 is 0.4 mm from the current height and 1.6006 is 0.6 mm, which brackets the 0.5 mm
      // no-change tolerance. The last figure is only 5 mm tall and is left untouched.
      const Case cases[] = {
         {0.0f, 1.6f, 1.6f, false},     // already that tall
         {0.0f, 1.6f, 1.6004f, false},  // within 0.5 mm
         {0.0f, 1.6f, 1.6006f, true},   // 0.6 mm more
         {0.0f, 1.6f, 1.605f, true},    // 5 mm more
         {0.0f, 1.6f, 1.595f, true},    // 5 mm less
         {-0.9f, 0.85f, 1.5f, true},    // standing around its origin
         {0.0f, 0.005f, 2.0f, false},   // no measurable height
      };
      for (const Case& c : cases)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Figure(c.bottom, c.top);
         const std::vector<CalVector> before = Offsets(*model);
         // SetAvatarHeight reports success even in the cases where nothing is changed.
         EXPECT_TRUE(SetHeight(model.get(), c.wanted));
         const std::vector<CalVector> after = Offsets(*model);
         if (c.changes)
         {
            EXPECT_NEAR(c.wanted, PosedHeight(model.get()), 0.0005f) << c.wanted;
            continue;
         }
         for (std::size_t id = 0; id < BONES.size(); ++id)
         {
            // Exact equality, because an untouched offset must keep its exact value.
            EXPECT_EQ(before[id].z, after[id].z) << "wanted " << c.wanted << ", bone " << BONES[id].name;
         }
      }
   }

   TEST(HeightModifierTest, HeightsThatAreNotPositiveNumbersOrTooLargeAreRefusedWithoutChange)
   {
      // NaN and infinity are expected to be refused with the same "positive" wording as zero and
      // negative values, and only the oversized value with "at most".
      const struct
      {
         float wanted;
         const char* mentions;
      } cases[] = {{0.0f, "positive"},
                   {-1.75f, "positive"},
                   {std::numeric_limits<float>::quiet_NaN(), "positive"},
                   {std::numeric_limits<float>::infinity(), "positive"},
                   {2.0e6f, "at most"}};
      for (const auto& c : cases)
      {
         const float wanted = c.wanted;
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Figure(-0.9f, 0.85f);
         const std::vector<CalVector> before = Offsets(*model);
         dtCore::RefPtr<Morvex::HeightModifier> modifier = new Morvex::HeightModifier(model.get());
         EXPECT_FALSE(modifier->SetAvatarHeight(wanted)) << wanted;
         EXPECT_NE(std::string::npos, modifier->GetLastErrorMessage().find(c.mentions)) << wanted;
         const std::vector<CalVector> after = Offsets(*model);
         for (std::size_t id = 0; id < BONES.size(); ++id)
         {
            // All three components must be exactly equal, so a refused request leaves every offset
            // as it was.
            EXPECT_TRUE(before[id].x == after[id].x && before[id].y == after[id].y && before[id].z == after[id].z)
               << wanted << " " << BONES[id].name;
         }
      }
   }

   TEST(HeightModifierSampleTest, DefaultFigureMeasuresItsGeneratorHeight)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample("Adult175.exp");
      ASSERT_TRUE(model.valid());
      // Allows 1 cm either side of 1.75 m.
      EXPECT_NEAR(1.75f, Height(model.get()), 0.01f);
   }

   TEST(HeightModifierSampleTest, DoublingTheSampleScalesEveryOffsetAndReachesTheHeight)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      // Runs once on the skeleton as loaded and once after ConvertAvatar; SCOPED_TRACE labels any
      // failure with the skeleton in use.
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
         // The target is taken from the posed height of whichever skeleton is in place, so both
         // runs double their own height.
         const float wanted = 2.0f * PosedHeight(model.get());
         EXPECT_TRUE(SetHeight(model.get(), wanted));
         EXPECT_NEAR(wanted, PosedHeight(model.get()), 0.0005f);
         EXPECT_NEAR(2.0f, ExpectOneFactor(before, Offsets(*model), BoneNames(*model)), 0.0005f);
      }
   }
}
