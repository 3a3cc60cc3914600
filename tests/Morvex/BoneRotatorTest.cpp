/*
 * Builds a ten-bone chain with the hand-built model helper, attaches a BoneRotator to it and
 * inspects the dummy animation the rotator adds to the core model. The tests check that the
 * animation has one track per non-root bone, each with a single keyframe at time 0 holding the
 * bone's pose. They also check that imposed rotations are multiplied onto that keyframe and that
 * clearing unloads the animation and its mixer action. A Cal3D fixture character repeats the track
 * count on a real skeleton.
 */
#include <Morvex/BoneRotator.h>

#include "HandBuiltModel.h"
#include "TestFiles.h"

#include <dtAnim/cal3ddatabase.h>

#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

namespace
{
   /// Ten bones in a chain, each turned a little about x.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> BuildChain()
   {
      std::vector<ZembrinTest::BoneSpec> bones;
      for (int id = 0; id < 10; ++id)
      {
         // Parent id is id - 1, so Bone0 gets -1 and is the root. The z offset grows by 0.1 per
         // bone, so Bone4 sits at 0.4, as the keyframe check expects.
         bones.push_back({"Bone" + std::to_string(id), id - 1, CalVector(0, 0, 0.1f * id)});
      }
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(bones, {});
      for (CalCoreBone* bone : model->GetCalCoreModel()->getCoreSkeleton()->getVectorCoreBone())
      {
         // The quaternion has sin(0.1) in x and cos(0.1) in w, a turn of 0.2 rad about x, so every
         // keyframe starts from a non-identity rotation.
         bone->setRotation(CalQuaternion(0.0998334f, 0, 0, 0.9950042f));
      }
      return model;
   }

   // Yields null when the dummy animation, the bone's track or keyframe 0 is missing, so callers
   // can assert on it instead of crashing.
   CalCoreKeyframe* Keyframe(Morvex::BoneRotator& rotator, dtAnim::Cal3DModelWrapper& model, int bone)
   {
      CalCoreAnimation* animation = model.GetCalCoreModel()->getCoreAnimation(rotator.GetDummyAnimationID());
      CalCoreTrack* track = animation != nullptr ? animation->getCoreTrack(bone) : nullptr;
      return track != nullptr ? track->getCoreKeyframe(0) : nullptr;
   }

   // Compares component by component within 1e-6, so a negated quaternion fails even though it is
   // the same rotation.
   void ExpectSameRotation(const CalQuaternion& expected, const CalQuaternion& actual)
   {
      EXPECT_NEAR(expected.x, actual.x, 1e-6f);
      EXPECT_NEAR(expected.y, actual.y, 1e-6f);
      EXPECT_NEAR(expected.z, actual.z, 1e-6f);
      EXPECT_NEAR(expected.w, actual.w, 1e-6f);
   }

   TEST(BoneRotatorTest, DummyAnimationHoldsEveryBoneBelowTheRootInItsPose)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = BuildChain();
      dtCore::RefPtr<Morvex::BoneRotator> rotator = new Morvex::BoneRotator(*model);
      CalCoreAnimation* animation = model->GetCalCoreModel()->getCoreAnimation(rotator->GetDummyAnimationID());
      ASSERT_NE(nullptr, animation);
      EXPECT_EQ("DirectBoneControlDummyAnimation", animation->getName());
      // Nine tracks for ten bones: the root Bone0 gets none, which is why its track lookup below
      // is null.
      EXPECT_EQ(9u, animation->getTrackCount());
      EXPECT_EQ(nullptr, animation->getCoreTrack(0));
      CalCoreKeyframe* keyframe = Keyframe(*rotator, *model, 4);
      ASSERT_NE(nullptr, keyframe);
      EXPECT_EQ(0.0f, keyframe->getTime());
      EXPECT_FLOAT_EQ(0.4f, keyframe->getTranslation().z);
      EXPECT_FLOAT_EQ(0.0998334f, keyframe->getRotation().x);
      // The rotator leaves exactly one action running in the mixer.
      EXPECT_EQ(1u, model->GetCalModel()->getMixer()->getAnimationActionList().size());
      // Setting a 5 s duration leaves the core animation's own duration at 1.
      rotator->SetAnimationDuration(5.0f);
      EXPECT_FLOAT_EQ(1.0f, animation->getDuration());
   }

   TEST(BoneRotatorTest, RollTurnsAboutZAndRotationsAccumulate)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = BuildChain();
      dtCore::RefPtr<Morvex::BoneRotator> rotator = new Morvex::BoneRotator(*model);
      const CalQuaternion before = Keyframe(*rotator, *model, 3)->getRotation();
      const CalQuaternion quarterAboutZ(0.0f, 0.0f, 0.70710677f, 0.70710677f);

      // A (0, 0, 90) vector is taken as degrees, a quarter turn about z. The expected value is the
      // old keyframe rotation times that turn, in Cal3D's multiplication order.
      rotator->ImposeBoneRotation(3u, osg::Vec3f(0.0f, 0.0f, 90.0f));
      CalQuaternion once = before;
      once *= quarterAboutZ;
      ExpectSameRotation(once, Keyframe(*rotator, *model, 3)->getRotation());

      // The same quarter turn given as an osg::Quat is applied on top of the first, so rotations
      // accumulate rather than replace.
      rotator->ImposeBoneRotation(3u, osg::Quat(0.0, 0.0, 0.70710678, 0.70710678));
      CalQuaternion twice = once;
      twice *= quarterAboutZ;
      ExpectSameRotation(twice, Keyframe(*rotator, *model, 3)->getRotation());

      rotator->ImposeBoneRotation(0u, osg::Vec3f(0.0f, 0.0f, 90.0f)); // no track: nothing
      // A bone id beyond the chain must also be ignored, and the model must still update
      // afterwards.
      rotator->ImposeBoneRotation(99u, osg::Vec3f(0.0f, 0.0f, 90.0f));
      model->GetCalModel()->update(0.1f);
   }

   TEST(BoneRotatorTest, ClearingUnloadsTheAnimationOnce)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = BuildChain();
      dtCore::RefPtr<Morvex::BoneRotator> rotator = new Morvex::BoneRotator(*model);
      const int id = rotator->GetDummyAnimationID();
      // Clearing unloads the core animation and removes the mixer action. The second clear and the
      // later impose must then do nothing.
      rotator->ClearBoneRotation();
      EXPECT_EQ(nullptr, model->GetCalCoreModel()->getCoreAnimation(id));
      EXPECT_TRUE(model->GetCalModel()->getMixer()->getAnimationActionList().empty());
      rotator->ClearBoneRotation();
      rotator->ImposeBoneRotation(3u, osg::Vec3f(0.0f, 0.0f, 90.0f));
      rotator = nullptr;
      model->GetCalModel()->update(0.1f); // the mixer no longer refers to the animation

      // A rotator built without a model must tolerate both calls.
      dtCore::RefPtr<Morvex::BoneRotator> idle = new Morvex::BoneRotator;
      idle->ImposeBoneRotation(1u, osg::Vec3f(0.0f, 0.0f, 90.0f));
      idle->ClearBoneRotation();
   }

   TEST(BoneRotatorTest, CallyGetsATrackForEveryBoneButTheRoot)
   {
      ZEMBRIN_REQUIRE_FIXTURE("cally");
      ZembrinTest::TempDir dir;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> cally =
         dtAnim::Cal3DDatabase::GetInstance().Load(ZembrinTest::WriteFixtureCharacter("cally", dir.Path()));
      ASSERT_TRUE(cally.valid());
      dtCore::RefPtr<Morvex::BoneRotator> rotator = new Morvex::BoneRotator(*cally);
      // The cally skeleton yields 36 tracks, one per bone except the root.
      EXPECT_EQ(36u, cally->GetCalCoreModel()->getCoreAnimation(rotator->GetDummyAnimationID())->getTrackCount());
   }
}
