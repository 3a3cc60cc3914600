/*
 * Checks that Morvex::SkeletonRetarget builds an output skeleton with the target's bone names,
 * ids, parents and children, but with positions taken from a skeleton that uses RAMSIS bone names.
 * Before each test, SetUp writes a joint-to-bone equivalence table to a temporary file and loads
 * it into the JointBoneLookup singleton. Retarget then builds the input from RAMSIS and the target
 * from a bone list, and calls PerformRetargeting. The table pairs some joints with input bones and
 * leaves others empty. It also names one bone that RAMSIS lacks and one joint that TARGET lacks,
 * so one run covers every mapping case.
 */
#include <Morvex/SkeletonRetarget.h>

#include <Ostrel/JointBoneLookup.h>

#include "HandBuiltModel.h"

#include <TestFiles.h>

#include <gtest/gtest.h>

namespace
{
   using ZembrinTest::BoneSpec;
   using ZembrinTest::ExpectNear;

   // Target layout as name, parent index and offset from the parent: a pelvis-torso-neck-head
   // chain, a left leg, and Extra_j, which the table never names. Index 1 is Pelvis_j, which one
   // test renames.
   const std::vector<BoneSpec> TARGET = {
      {"Avatar_j", -1, CalVector(0.0f, 0.0f, 0.0f)},      {"Pelvis_j", 0, CalVector(0.0f, 0.0f, 1.0f)},
      {"LowerTorso_j", 1, CalVector(0.0f, 0.0f, 0.1f)},   {"MiddleTorso_j", 2, CalVector(0.0f, 0.0f, 0.1f)},
      {"UpperTorso_j", 3, CalVector(0.0f, 0.0f, 0.1f)},   {"Neck_j", 4, CalVector(0.0f, 0.0f, 0.2f)},
      {"Head_j", 5, CalVector(0.0f, 0.0f, 0.1f)},         {"LeftHip_j", 1, CalVector(0.0f, 0.1f, -0.05f)},
      {"LeftKnee_j", 7, CalVector(0.0f, 0.0f, -0.4f)},    {"LeftAnkle_j", 8, CalVector(0.0f, 0.0f, -0.4f)},
      {"Extra_j", 0, CalVector(0.3f, 0.0f, 0.0f)}};

   // Input bones: BEC sits at height 1.2, OBW is 0.4 above it and UHW 0.2 above that, so UHW's
   // absolute height is 1.2 + 0.4 + 0.2 = 1.8. OSL and USL form a leg hanging from BEC.
   const std::vector<BoneSpec> RAMSIS = {
      {"BEC", -1, CalVector(0.0f, 0.0f, 1.2f)}, {"OBW", 0, CalVector(0.0f, 0.0f, 0.4f)},
      {"UHW", 1, CalVector(0.0f, 0.0f, 0.2f)},  {"OSL", 0, CalVector(0.0f, 0.12f, -0.05f)},
      {"USL", 3, CalVector(0.0f, 0.0f, -0.5f)}};

   // Each line pairs a target joint with an input bone. The empty quoted value marks a joint with
   // no equivalent, MISSING names no RAMSIS bone, and Ghost_j does not exist in TARGET.
   const char* const TABLE = "SECTION JOINT BONES EQUIVALENCE\n"
                             "Avatar_j,\"\"\n"
                             "Pelvis_j,BEC\n"
                             "LowerTorso_j,\"\"\n"
                             "MiddleTorso_j,\"\"\n"
                             "UpperTorso_j,OBW\n"
                             "Neck_j,UHW\n"
                             "Head_j,\"\"\n"
                             "LeftHip_j,OSL\n"
                             "LeftKnee_j,MISSING\n"
                             "LeftAnkle_j,USL\n"
                             "Ghost_j,BEC\n"
                             "END SECTION JOINT BONES EQUIVALENCE\n";

   class SkeletonRetargetTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ZembrinTest::WriteText(mDir.File("joint_bone.dat"), TABLE);
         // The lookup is a process-wide singleton, so every test reloads it. A failed load stops
         // the test before any retargeting is done.
         ASSERT_TRUE(Ostrel::JointBoneLookup::GetInstance()->LoadJointBoneMatches(mDir.File("joint_bone.dat")));
      }

      cal3d::RefPtr<CalCoreSkeleton> Retarget(const std::vector<BoneSpec>& target)
      {
         // Both skeletons are rebuilt on each call, so mInput and mTarget always belong to the
         // most recent retargeting.
         mInput = ZembrinTest::BuildSkeleton(RAMSIS);
         // a rotated RAMSIS bone: the result is described by translations alone
         mInput->getCoreBone("OBW")->setRotation(CalQuaternion(0.0f, 0.0f, 0.7071068f, 0.7071068f));
         mTarget = ZembrinTest::BuildSkeleton(target);
         return mRetarget->PerformRetargeting(mInput, mTarget);
      }

      ZembrinTest::TempDir mDir;
      dtCore::RefPtr<Morvex::SkeletonRetarget> mRetarget = new Morvex::SkeletonRetarget(nullptr);
      cal3d::RefPtr<CalCoreSkeleton> mInput;
      cal3d::RefPtr<CalCoreSkeleton> mTarget;
   };

   // Returns Cal3D's bone-space translation of the named bone. The name must exist, because the
   // returned pointer is dereferenced.
   CalVector BoneSpace(CalCoreSkeleton& skeleton, const std::string& name)
   {
      return skeleton.getCoreBone(name)->getTranslationBoneSpace();
   }

   TEST_F(SkeletonRetargetTest, ResultHasTheTargetsLayoutAndTheInputsPositions)
   {
      cal3d::RefPtr<CalCoreSkeleton> output = Retarget(TARGET);
      ASSERT_TRUE(output);
      // The retargeter keeps the skeleton it returns and both of its arguments, and its getters
      // hand back those same objects.
      EXPECT_EQ(output.get(), mRetarget->GetOutputSkeleton().get());
      EXPECT_EQ(mInput.get(), mRetarget->GetInputSkeleton().get());
      EXPECT_EQ(mTarget.get(), mRetarget->GetTargetSkeleton().get());
      ASSERT_EQ(TARGET.size(), output->getVectorCoreBone().size());
      const CalQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
      for (std::size_t id = 0; id < TARGET.size(); ++id)
      {
         CalCoreBone& bone = *output->getCoreBone(static_cast<int>(id));
         CalCoreBone& target = *mTarget->getCoreBone(static_cast<int>(id));
         EXPECT_EQ(target.getName(), bone.getName());
         EXPECT_EQ(static_cast<int>(id), output->getCoreBoneId(bone.getName()));
         EXPECT_EQ(target.getParentId(), bone.getParentId());
         EXPECT_EQ(target.getListChildId(), bone.getListChildId());
         // Every output bone is unrotated, even though the input's OBW is turned 90 degrees about
         // z.
         EXPECT_TRUE(bone.getRotation() == identity) << bone.getName();
         EXPECT_TRUE(bone.getRotationBoneSpace() == identity) << bone.getName();
         // The root and the leaves are skipped here; their translations are checked by name
         // further down.
         if (!bone.getListChildId().empty() && bone.getParentId() != -1)
         {
            // inner bones hang from their parents by the difference of bind positions
            CalCoreBone& parent = *output->getCoreBone(bone.getParentId());
            ExpectNear(parent.getTranslationBoneSpace() - bone.getTranslationBoneSpace(), bone.getTranslation(), 1e-6f,
                       bone.getName());
         }
      }
      const float tolerance = 1e-6f;
      // Avatar_j is the root and has no equivalent, so it stays at the origin in both bone space
      // and translation.
      ExpectNear(CalVector(0.0f, 0.0f, 0.0f), BoneSpace(*output, "Avatar_j"), tolerance, "no equivalent, inner");
      ExpectNear(CalVector(0.0f, 0.0f, 0.0f), output->getCoreBone("Avatar_j")->getTranslation(), tolerance, "root");
      // A joint with an equivalent copies that input bone's bone space.
      ExpectNear(BoneSpace(*mInput, "BEC"), BoneSpace(*output, "Pelvis_j"), tolerance, "Pelvis_j");
      ExpectNear(BoneSpace(*mInput, "OBW"), BoneSpace(*output, "UpperTorso_j"), tolerance, "UpperTorso_j");
      ExpectNear(BoneSpace(*mInput, "OSL"), BoneSpace(*output, "LeftHip_j"), tolerance, "LeftHip_j");
      // middle torso where the upper torso hangs from, lower torso halfway there
      ExpectNear(CalVector(0.0f, 0.0f, -1.2f), BoneSpace(*output, "MiddleTorso_j"), tolerance, "MiddleTorso_j");
      // -0.6 is half of the middle torso's -1.2.
      ExpectNear(CalVector(0.0f, 0.0f, -0.6f), BoneSpace(*output, "LowerTorso_j"), tolerance, "LowerTorso_j");
      // a leaf without equivalent sits on its parent
      ExpectNear(CalVector(0.0f, 0.0f, 0.0f), output->getCoreBone("Head_j")->getTranslation(), tolerance, "Head_j");
      // Neck_j maps to UHW and Head_j has a zero translation, so Head_j shares UHW's bone space.
      // Its absolute height is therefore 1.8.
      ExpectNear(BoneSpace(*mInput, "UHW"), BoneSpace(*output, "Head_j"), tolerance, "Head_j");
      // a leaf with equivalent keeps the input's offset
      ExpectNear(CalVector(0.0f, 0.0f, -0.5f), output->getCoreBone("LeftAnkle_j")->getTranslation(), tolerance,
                 "LeftAnkle_j");
      // an equivalent missing from the input, and a bone the table does not name,
      // keep the target's positions
      ExpectNear(BoneSpace(*mTarget, "LeftKnee_j"), BoneSpace(*output, "LeftKnee_j"), tolerance, "LeftKnee_j");
      // Extra_j keeps its TARGET offset of 0.3 along x.
      ExpectNear(CalVector(0.3f, 0.0f, 0.0f), output->getCoreBone("Extra_j")->getTranslation(), tolerance, "Extra_j");
      // absolute positions follow the translations
      ExpectNear(CalVector(0.0f, 0.0f, 1.8f), output->getCoreBone("Head_j")->getTranslationAbsolute(), 1e-5f,
                 "Head_j absolute");
   }

   TEST_F(SkeletonRetargetTest, WithoutPelvisTheTorsoBonesStayAtTheOrigin)
   {
      std::vector<BoneSpec> target = TARGET;
      // Renaming index 1 leaves the target with no joint named Pelvis_j while keeping the same
      // layout and table.
      target[1].name = "Hips_j";
      cal3d::RefPtr<CalCoreSkeleton> output = Retarget(target);
      ASSERT_TRUE(output);
      ExpectNear(CalVector(0.0f, 0.0f, 0.0f), BoneSpace(*output, "MiddleTorso_j"), 1e-6f, "MiddleTorso_j");
      ExpectNear(CalVector(0.0f, 0.0f, 0.0f), BoneSpace(*output, "LowerTorso_j"), 1e-6f, "LowerTorso_j");
   }

   TEST_F(SkeletonRetargetTest, MissingSkeletonIsRefusedWithAnError)
   {
      ZembrinTest::LogCapture log("Morvex::SkeletonRetarget::PerformRetargeting");
      cal3d::RefPtr<CalCoreSkeleton> input = ZembrinTest::BuildSkeleton(RAMSIS);
      // A null target makes PerformRetargeting return null, clear the stored input and leave an
      // output skeleton that has no bones. The log must hold exactly one error.
      EXPECT_FALSE(mRetarget->PerformRetargeting(input, cal3d::RefPtr<CalCoreSkeleton>()));
      EXPECT_FALSE(mRetarget->GetInputSkeleton());
      EXPECT_TRUE(mRetarget->GetOutputSkeleton()->getVectorCoreBone().empty());
      ASSERT_EQ(1u, log.Entries().size());
      EXPECT_EQ(dtUtil::Log::LOG_ERROR, log.Entries()[0].type);
      EXPECT_EQ("Retargeting operation could not be performed. Ramsis or Humanoid Skeleton were invalid cal3d skeletons.",
                log.Entries()[0].message);
   }
}
