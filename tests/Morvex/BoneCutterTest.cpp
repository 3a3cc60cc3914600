/*
 * Checks BoneCutter on a small hand-built skeleton. Making a bone shorter clamps the vertices
 * beyond its new end, while cutting a bone away removes it, its descendants and their meshes. Each
 * cut goes through a new cutter, whose notes are returned. The tests then read bone names, ids,
 * child lists, vertex positions and influences straight from the Cal3D core model. Removing bones
 * renumbers the bones that remain, so parent ids, child ids and vertex influences are checked
 * against the shifted ids. The rebuilt model instance is run with update and, in one test, saved
 * with AvatarSaver and loaded again.
 */
#include <Morvex/AvatarSaver.h>
#include <Morvex/BoneCutter.h>

#include "HandBuiltModel.h"
#include "TestFiles.h"

#include <dtAnim/cal3ddatabase.h>

namespace
{
   using ZembrinTest::VerticesOnBone;

   /// Root with a foot and toe below it and an arm with a hand and two fingers.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> BuildLimbs()
   {
      // Bone ids follow the list order (Root 0 to Finger2 6), the second field is the parent's
      // index, and each vector is the offset from the parent's joint, so Toe is 0.2 long and Hand
      // is 1.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         {{"Root", -1, CalVector(0, 0, 0)},        {"Foot", 0, CalVector(0, 0, -1)},
          {"Toe", 1, CalVector(-0.2f, 0, 0)},      {"Arm", 0, CalVector(0, 1, 0)},
          {"Hand", 3, CalVector(0, 1, 0)},         {"Finger1", 4, CalVector(0, 0.1f, 0)},
          {"Finger2", 4, CalVector(0.05f, 0.1f, 0)}},
         {{"FootMesh", {VerticesOnBone(1, {CalVector(-0.05f, 0, -1), CalVector(-0.25f, 0.03f, -1),
                                            CalVector(0.05f, 0, -1)})}},
          {"ToeMesh", {VerticesOnBone(2, {CalVector(-0.3f, 0, -1)})}},
          {"ArmMesh", {VerticesOnBone(3, {CalVector(0, 1.5f, 0), CalVector(0, 2.2f, 0)})}},
          {"HandMesh", {VerticesOnBone(4, {CalVector(0, 2.05f, 0)})}},
          {"FingerMesh", {VerticesOnBone(5, {CalVector(0, 2.15f, 0)})}}});
      // A foot vertex partly on the toe.
      CalCoreSubmesh::Vertex& mixed = ZembrinTest::Vertices(*model, "FootMesh")[0];
      mixed.vectorInfluence[0].weight = 0.7f;
      // The toe's share of 0.3 lets a cut test check where an influence on a removed bone ends up.
      mixed.vectorInfluence.push_back(CalCoreSubmesh::Influence{2, 0.3f});
      return model;
   }

   std::vector<std::string> BoneNames(dtAnim::Cal3DModelWrapper& model)
   {
      std::vector<std::string> names;
      model.GetCoreBoneNames(names);
      return names;
   }

   std::vector<std::string> AttachedMeshes(dtAnim::Cal3DModelWrapper& model)
   {
      std::vector<std::string> names;
      for (CalMesh* mesh : model.GetCalModel()->getVectorMesh())
      {
         names.push_back(mesh->getCoreMesh()->getName());
      }
      return names;
   }

   /// Cuts and returns the cutter's notes.
   std::vector<std::string> Cut(dtAnim::Cal3DModelWrapper& model, std::map<std::string, float> lengths)
   {
      dtCore::RefPtr<Morvex::BoneCutter> cutter = new Morvex::BoneCutter(&model);
      cutter->CutBones(lengths);
      return cutter->GetNotes();
   }

   /// The bone's segment: from its parent's joint to its joint.
   float Length(dtAnim::Cal3DModelWrapper& model, const std::string& bone)
   {
      // getTranslation is the offset from the parent's joint, unlike the absolute joint positions,
      // so its length is the length of the segment.
      return model.GetCalCoreModel()->getCoreSkeleton()->getCoreBone(bone)->getTranslation().length();
   }

   TEST(BoneCutterTest, ToeCutToHalfShrinksTheFootAndRenumbersTheBones)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = BuildLimbs();
      // Toe is 0.2 long, so this asks for 0.1.
      Cut(*model, {{"Toe", 0.5f * Length(*model, "Toe")}});

      // Removing Toe (id 2) shifts every later id down by one: Arm goes from 3 to 2, Hand from 4
      // to 3, and the fingers from 5 and 6 to 4 and 5, which the next checks follow.
      EXPECT_EQ(std::vector<std::string>({"Root", "Foot", "Arm", "Hand", "Finger1", "Finger2"}), BoneNames(*model));
      CalCoreSkeleton* skeleton = model->GetCalCoreModel()->getCoreSkeleton();
      EXPECT_EQ(2, skeleton->getCoreBoneId("Arm"));
      EXPECT_EQ(3, skeleton->getCoreBone("Finger2")->getParentId());
      EXPECT_EQ(std::list<int>({1, 2}), skeleton->getCoreBone("Root")->getListChildId());
      EXPECT_EQ(std::list<int>({4, 5}), skeleton->getCoreBone("Hand")->getListChildId());
      EXPECT_TRUE(skeleton->getCoreBone("Foot")->getListChildId().empty());

      // The foot ends halfway along the toe bone, at x = -0.1.
      const std::vector<CalCoreSubmesh::Vertex>& foot = ZembrinTest::Vertices(*model, "FootMesh");
      ZembrinTest::ExpectNear(CalVector(-0.1f, 0.03f, -1), foot[1].position, 1e-6f, "beyond the new end");
      // Vertices that lie inside the new end keep their exact x values.
      EXPECT_EQ(-0.05f, foot[0].position.x);
      EXPECT_EQ(0.05f, foot[2].position.x);
      // The toe's share of the mixed vertex went to its first influence.
      ASSERT_EQ(1u, foot[0].vectorInfluence.size());
      // The foot's 0.7 plus the toe's 0.3 leave a single influence with weight 1.
      EXPECT_FLOAT_EQ(1.0f, foot[0].vectorInfluence[0].weight);
      // The ArmMesh vertex was bound to bone 3, which the renumbering turns into 2.
      EXPECT_EQ(2, ZembrinTest::Vertices(*model, "ArmMesh")[0].vectorInfluence[0].boneId);
      // The toe's own mesh is gone; the model instance was rebuilt without it.
      EXPECT_EQ(std::vector<std::string>({"FootMesh", "ArmMesh", "HandMesh", "FingerMesh"}), AttachedMeshes(*model));
      // Core mesh id 1 was ToeMesh, and that id no longer resolves to a mesh.
      EXPECT_EQ(nullptr, model->GetCalCoreModel()->getCoreMesh(1));
      EXPECT_EQ(6u, model->GetCalModel()->getSkeleton()->getVectorBone().size());
      // Updating the rebuilt instance checks that its skeleton and its meshes still agree after
      // the cut.
      model->GetCalModel()->update(0.1f);
   }

   TEST(BoneCutterTest, WristCutRemovesTheWholeHandAndItsMeshes)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = BuildLimbs();
      const float hand = Length(*model, "Hand");
      // Not shorter by more than 0.5 mm: nothing is cut, and the note says why.
      const std::vector<std::string> notes = Cut(*model, {{"Hand", hand - 0.0004f}});
      EXPECT_EQ(7u, BoneNames(*model).size());
      ASSERT_EQ(1u, notes.size());
      EXPECT_EQ(0u, notes.front().find("Hand: ")) << notes.front();

      // A name that matches no bone is skipped without any note, so the notes are empty even
      // though one entry names no bone.
      EXPECT_TRUE(Cut(*model, {{"Hand", hand - 0.005f}, {"Unknown", 1.0f}}).empty());
      // Cutting Hand also removes both fingers, which leaves four bones.
      EXPECT_EQ(std::vector<std::string>({"Root", "Foot", "Toe", "Arm"}), BoneNames(*model));
      EXPECT_EQ(std::vector<std::string>({"FootMesh", "ToeMesh", "ArmMesh"}), AttachedMeshes(*model));
      // 5 mm shorter: the arm now ends 0.995 from its joint at y = 1.
      EXPECT_NEAR(1.995f, ZembrinTest::Vertices(*model, "ArmMesh")[1].position.y, 1e-6f);
      EXPECT_TRUE(model->GetCalCoreModel()->getCoreSkeleton()->getCoreBone("Arm")->getListChildId().empty());
      model->GetCalModel()->update(0.1f);

      // The cut character saves and loads again.
      ZembrinTest::TempDir dir;
      dtCore::RefPtr<Morvex::AvatarSaver> saver = new Morvex::AvatarSaver;
      Morvex::AvatarSaver::AvatarExtraData record(0.0f, 0.0f, Morvex::SpecialPointMap());
      // When the save fails, the saver's last error message is printed with the failure.
      ASSERT_TRUE(saver->SaveModel(dir.File("cut.xml"), model.get(), record)) << saver->GetLastErrorMessage();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reloaded = dtAnim::Cal3DDatabase::GetInstance().Load(dir.File("cut.xml"));
      ASSERT_TRUE(reloaded.valid());
      EXPECT_EQ(BoneNames(*model), BoneNames(*reloaded));
      // Only FootMesh, ToeMesh and ArmMesh are left after saving and loading again.
      EXPECT_EQ(3, reloaded->GetCalCoreModel()->getCoreMeshCount());
   }

   TEST(BoneCutterTest, ChildIdsNamingNoBoneDoNotStopTheCut)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = BuildLimbs();
      // Id 99 names no bone in this seven-bone skeleton.
      model->GetCalCoreModel()->getCoreSkeleton()->getCoreBone("Toe")->addChildId(99);
      // Length 0 removes Foot entirely, and with it Toe and Toe's dangling child id.
      Cut(*model, {{"Foot", 0.0f}});
      EXPECT_EQ(std::vector<std::string>({"Root", "Arm", "Hand", "Finger1", "Finger2"}), BoneNames(*model));
      model->GetCalModel()->update(0.1f);
   }

   TEST(BoneCutterTest, EmptyMapChangesNothing)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = BuildLimbs();
      CalModel* instance = model->GetCalModel();
      Cut(*model, {});
      EXPECT_EQ(7u, BoneNames(*model).size());
      // The same CalModel pointer shows that the instance is not rebuilt when nothing is cut.
      EXPECT_EQ(instance, model->GetCalModel());
      // A name that matches no bone leaves the model just as an empty map does.
      Cut(*model, {{"Nothing", 0.0f}});
      EXPECT_EQ(7u, BoneNames(*model).size());
   }
}
