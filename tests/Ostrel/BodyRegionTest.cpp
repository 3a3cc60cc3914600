/*
 * Tests the body-region classes against a hand-built humanoid skeleton of sixteen bones whose
 * region table comes from a private description file. The fixture first installs that file through
 * DescriptionScope and then builds the skeleton. A test must call Validate before asking for name
 * lists, because those lists come from the bone groups that the SkeletonValidator singleton fills
 * during validation. The walk tests instead run SelectBodyRegion from the root bone and compare
 * the collected bone ids. The scope's destructor validates nullptr, so bone groups never carry
 * over from one test to the next.
 */
#include <Ostrel/ArmRegion.h>
#include <Ostrel/HandRegion.h>
#include <Ostrel/HeadRegion.h>
#include <Ostrel/LegRegion.h>
#include <Ostrel/TorsoRegion.h>

#include "../Morvex/HandBuiltModel.h"
#include "DescriptionScope.h"

#include <functional>

namespace
{
   using ZembrinTest::BoneSpec;

   /// A small humanoid: pelvis with spine and two legs, the chest branching into
   /// neck, left and right clavicle.
   std::vector<BoneSpec> Humanoid()
   {
      const CalVector up(0.0f, 0.0f, 0.1f);
      const CalVector down(0.0f, 0.0f, -0.2f);
      // Each entry gives a name, a parent id and an offset, and a bone's id is its position in the
      // list. Pelvis (0) therefore has three children (Spine1, LThigh, RThigh), and Chest (3) has
      // three (Neck, LClavicle, RClavicle). The walk expectations below depend on these two branch
      // points.
      return {{"Pelvis", -1, CalVector(0, 0, 0)},      {"Spine1", 0, up},   {"Spine2", 1, up},
              {"Chest", 2, up},                        {"Neck", 3, up},     {"Head", 4, up},
              {"LClavicle", 3, CalVector(0, -0.1f, 0)}, {"LArm", 6, down},  {"RClavicle", 3, CalVector(0, 0.1f, 0)},
              {"RArm", 8, down},                       {"LThigh", 0, down}, {"LShin", 10, down},
              {"LFoot", 11, down},                     {"RThigh", 0, down}, {"RShin", 13, down},
              {"RFoot", 14, down}};
   }

   // LArm is filed under LeftHand rather than LeftArm, so the left arm holds only LClavicle. No
   // bone is filed under RightHand, which the missing-region test relies on.
   const ZembrinTest::RegionEntries HUMANOID_REGIONS = {
      {"Torso", "Pelvis"},      {"Torso", "Spine1"},   {"Torso", "Spine2"},   {"Torso", "Chest"},
      {"Head", "Neck"},         {"Head", "Head"},      {"LeftArm", "LClavicle"}, {"LeftHand", "LArm"},
      {"RightArm", "RClavicle"}, {"RightArm", "RArm"}, {"LeftLeg", "LThigh"}, {"LeftLeg", "LShin"},
      {"LeftLeg", "LFoot"},     {"RightLeg", "RThigh"}, {"RightLeg", "RShin"}, {"RightLeg", "RFoot"}};

   class BodyRegionTest : public ::testing::Test
   {
   protected:
      // Members are built in declaration order, so the description table points at the test files
      // before the skeleton exists. The korimo text is empty.
      BodyRegionTest()
         : mScope(ZembrinTest::DescriptionText(HUMANOID_REGIONS, {}), "")
         , mSkeleton(ZembrinTest::BuildSkeleton(Humanoid()))
      {
      }

      // Validation reads the description files currently in the table and fills the singleton's
      // bone group map. The name-list tests below read that map.
      bool Validate() { return Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(mSkeleton.get()); }

      // Declared before mSkeleton, so it is destroyed last. Its destructor then restores the file
      // table and clears the groups after the skeleton is gone.
      ZembrinTest::DescriptionScope mScope;
      CalCoreSkeletonPtr mSkeleton;
   };

   typedef std::list<std::string> Names;

   TEST_F(BodyRegionTest, NameListsFollowTheSidesAndTheIdOrder)
   {
      ASSERT_TRUE(Validate());
      // No skeleton is needed here: the name-list queries are answered from the validator's
      // groups, not from the region's own skeleton.
      dtCore::RefPtr<Ostrel::ArmRegion> arm = new Ostrel::ArmRegion(nullptr);
      dtCore::RefPtr<Ostrel::LegRegion> leg = new Ostrel::LegRegion(nullptr);
      dtCore::RefPtr<Ostrel::TorsoRegion> torso = new Ostrel::TorsoRegion(nullptr);
      dtCore::RefPtr<Ostrel::HeadRegion> head = new Ostrel::HeadRegion(nullptr);
      Names names;
      // With both flags true, the left names come first and then the right ones. Only LClavicle is
      // left, because LArm belongs to LeftHand.
      EXPECT_TRUE(arm->GetArmBoneNameList(names, true, true));
      EXPECT_EQ(Names({"LClavicle", "RClavicle", "RArm"}), names);
      // The list is replaced, not appended to: the arm names it held are gone.
      EXPECT_TRUE(leg->GetLegBoneNameList(names, false, true));
      EXPECT_EQ(Names({"RThigh", "RShin", "RFoot"}), names);
      // With both flags false the call still returns true, but it leaves the list empty.
      EXPECT_TRUE(leg->GetLegBoneNameList(names, false, false));
      EXPECT_TRUE(names.empty());
      EXPECT_TRUE(torso->GetTorsoBoneNameList(names));
      EXPECT_EQ(Names({"Pelvis", "Spine1", "Spine2", "Chest"}), names);
      EXPECT_TRUE(head->GetHeadBoneNameList(names));
      EXPECT_EQ(Names({"Neck", "Head"}), names);
   }

   TEST_F(BodyRegionTest, MissingRegionAnswersFalseAndIsAddedEmpty)
   {
      ASSERT_TRUE(Validate());
      dtCore::RefPtr<Ostrel::HandRegion> hand = new Ostrel::HandRegion(mSkeleton.get());
      Names names = {"untouched"};
      // The left hand is found (LArm) but RightHand has no entry, so the call returns false. The
      // list still holds the left names, and the placeholder is gone.
      EXPECT_FALSE(hand->GetHandBoneNameList(names, true, true));
      EXPECT_EQ(Names({"LArm"}), names); // the left names stay
      Ostrel::BoneGroupMap& groups = Ostrel::SkeletonValidator::GetInstance()->GetBoneGroupMap();
      // The failed lookup leaves an empty RightHand group behind in the validator's map.
      ASSERT_EQ(1u, groups.count("RightHand"));
      EXPECT_TRUE(groups["RightHand"].empty());
   }

   TEST_F(BodyRegionTest, WithoutValidationEveryNameListIsFalseAndUntouched)
   {
      // Validating nullptr empties the bone groups, so every name-list query below returns false
      // and leaves the caller's list as it was.
      Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr);
      dtCore::RefPtr<Ostrel::TorsoRegion> torso = new Ostrel::TorsoRegion(nullptr);
      dtCore::RefPtr<Ostrel::ArmRegion> arm = new Ostrel::ArmRegion(nullptr);
      Names names = {"kept"};
      EXPECT_FALSE(torso->GetTorsoBoneNameList(names));
      EXPECT_FALSE(arm->GetArmBoneNameList(names, true, false));
      EXPECT_EQ(Names({"kept"}), names);
   }

   // One walk: a label for failure messages, a factory for the region, the expected result of
   // SelectBodyRegion and the expected set of bone ids.
   struct WalkCase
   {
      const char* region;
      std::function<Ostrel::BodyRegion*(CalCoreSkeleton*)> make;
      bool found;
      std::set<int> bones;
   };

   TEST_F(BodyRegionTest, TopologicalWalksCollectTheirBones)
   {
      const std::vector<WalkCase> cases = {
         // The spine up to the first three-way branch above the pelvis.
         {"torso", [](CalCoreSkeleton* s) { return new Ostrel::TorsoRegion(s); }, true, {0, 1, 2, 3}},
         // Restarted below the chest junction, ends at the first leaf.
         {"head", [](CalCoreSkeleton* s) { return new Ostrel::HeadRegion(s); }, true, {4, 5}},
         // Never stops; keeps what followed the last clearing (the chest).
         {"leg", [](CalCoreSkeleton* s) { return new Ostrel::LegRegion(s); }, false,
          {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
         // Arms need long chains below a branch: none here.
         {"arm", [](CalCoreSkeleton* s) { return new Ostrel::ArmRegion(s); }, false, {}},
         // Hands are known by name only.
         {"hand", [](CalCoreSkeleton* s) { return new Ostrel::HandRegion(s); }, false, {}}};
      for (const WalkCase& walk : cases)
      {
         // The factory returns a freshly allocated region, which the RefPtr adopts.
         dtCore::RefPtr<Ostrel::BodyRegion> region = walk.make(mSkeleton.get());
         // Each walk starts at the root bone, id 0, with 0 as the second argument.
         EXPECT_EQ(walk.found, region->SelectBodyRegion(mSkeleton->getCoreBone(0), 0)) << walk.region;
         EXPECT_EQ(walk.bones, region->GetBoneList()) << walk.region;
      }
   }

   TEST_F(BodyRegionTest, WalkWithoutBoneOrSkeletonSelectsNothing)
   {
      // A region without a skeleton selects nothing, even from a real bone.
      dtCore::RefPtr<Ostrel::TorsoRegion> noSkeleton = new Ostrel::TorsoRegion(nullptr);
      EXPECT_FALSE(noSkeleton->SelectBodyRegion(mSkeleton->getCoreBone(0), 0));
      dtCore::RefPtr<Ostrel::TorsoRegion> torso = new Ostrel::TorsoRegion(mSkeleton.get());
      // A null start bone also fails, and it leaves the bone list empty.
      EXPECT_FALSE(torso->SelectBodyRegion(nullptr, 0));
      EXPECT_TRUE(torso->GetBoneList().empty());
   }

   TEST_F(BodyRegionTest, WalkRoundALoopingChildListEnds)
   {
      // The head bone names the spine as its child: a walk that never ends.
      mSkeleton->getCoreBone(5)->addChildId(1);
      dtCore::RefPtr<Ostrel::LegRegion> leg = new Ostrel::LegRegion(mSkeleton.get());
      EXPECT_FALSE(leg->SelectBodyRegion(mSkeleton->getCoreBone(0), 0));
   }
}
