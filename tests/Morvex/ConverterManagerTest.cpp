/*
 * Tests that a model built from the RAMSIS bone list is rewritten onto the KORIMO target skeleton,
 * and that every failure leaves the model as it was. SetUp writes a joint-bone table, loads it
 * into the shared JointBoneLookup singleton, and saves a KORIMO target under
 * zembrin_data/retarget_model in a temporary folder. Convert points the working directory and the
 * global paths at that folder only while the ConverterManager is constructed, restores both, and
 * then runs ConvertAvatar. The tests check the converted model's bone order, which vertices are
 * rebound, the seam weights, and the single logged message on each refused conversion. A sample
 * test runs the conversion on real exports and checks the result with SkeletonValidator, bind-pose
 * skinning and VertexBlender.
 */
#include <Morvex/ConverterManager.h>

#include <Morvex/AvatarSaver.h>
#include <Morvex/VertexBlender.h>
#include <Ostrel/JointBoneLookup.h>
#include <Ostrel/SkeletonValidator.h>

#include "ConvertedFigure.h"
#include "HandBuiltModel.h"

#include <Kelvo/Paths.h>
#include <TestFiles.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
   using ZembrinTest::BoneSpec;
   using ZembrinTest::VerticesOnBone;

   // Target bones, listed in bone-id order: the conversion test expects the converted skeleton's
   // names to match this list index by index. Each parent index points to an earlier entry, and -1
   // marks the root. RightWrist_j has no row in TABLE, and RightHand_j hangs from it (index 4).
   const std::vector<BoneSpec> KORIMO = {
      {"Avatar_j", -1, CalVector(0.0f, 0.0f, 0.0f)},    {"Pelvis_j", 0, CalVector(0.0f, 0.0f, 1.0f)},
      {"LeftHip_j", 1, CalVector(0.0f, 0.1f, -0.05f)},  {"LeftKnee_j", 2, CalVector(0.0f, 0.0f, -0.45f)},
      {"RightWrist_j", 1, CalVector(0.0f, -0.3f, 0.0f)}, {"RightHand_j", 4, CalVector(0.0f, -0.1f, 0.0f)}};

   // Source bones: BEC is the root, OSL and HAR hang from it, and USL hangs from OSL. TABLE maps
   // BEC, OSL and USL, while HAR appears in no row.
   const std::vector<BoneSpec> RAMSIS = {
      {"BEC", -1, CalVector(0.0f, 0.0f, 1.1f)}, {"OSL", 0, CalVector(0.0f, 0.1f, -0.05f)},
      {"USL", 1, CalVector(0.0f, 0.0f, -0.5f)}, {"HAR", 0, CalVector(0.0f, -0.35f, 0.0f)}};
   // Ids of OSL and HAR in the built source model. They are used to plant influences and to check
   // that those influences still point to these ids after conversion.
   const int RAMSIS_OSL = 1;
   const int RAMSIS_HAR = 3;

   // One row per KORIMO joint names its source bone between the section markers. Avatar_j and
   // RightHand_j carry a quoted empty field, and RightWrist_j has no row. One test inserts an
   // extra row right before "END SECTION".
   const char* const TABLE = "SECTION JOINT BONES EQUIVALENCE\n"
                             "Avatar_j,\"\"\n"
                             "Pelvis_j,BEC\n"
                             "LeftHip_j,OSL\n"
                             "LeftKnee_j,USL\n"
                             "RightHand_j,\"\"\n"
                             "END SECTION JOINT BONES EQUIVALENCE\n";

   /// Segment meshes; HAR's bone has no row in the table. The thigh's first
   /// vertex lies on the hip joint.
   std::vector<ZembrinTest::MeshSpec> RamsisMeshes()
   {
      // With BEC at height 1.1 and OSL offset by (0, 0.1, -0.05), the hip sits at (0, 0.1, 1.05),
      // which is the thigh's first vertex. The hand's first vertex likewise sits at HAR's own
      // position, 1.1 + 0 in height and -0.35 in y.
      const std::vector<CalVector> pelvis = {CalVector(0.0f, 0.0f, 1.2f)};
      const std::vector<CalVector> thigh = {CalVector(0.0f, 0.1f, 1.05f), CalVector(0.0f, 0.1f, 0.8f),
                                            CalVector(0.0f, 0.12f, 0.6f)};
      const std::vector<CalVector> hand = {CalVector(0.0f, -0.35f, 1.1f), CalVector(0.0f, -0.4f, 1.1f),
                                           CalVector(0.0f, -0.42f, 1.1f)};
      // Every vertex has one influence on the bone given. HARX repeats HAR's vertices and bone, so
      // it differs from HAR only by its name.
      return {{"BEC", {VerticesOnBone(0, pelvis)}},
              {"OSL", {VerticesOnBone(RAMSIS_OSL, thigh)}},
              {"HAR", {VerticesOnBone(RAMSIS_HAR, hand)}},
              {"HARX", {VerticesOnBone(RAMSIS_HAR, hand)}}};
   }

   /// Ships a KORIMO target character in a data folder of its own and points
   /// the global paths there while a converter is made.
   class ConverterManagerTest : public ::testing::Test
   {
   protected:
      // The table is loaded before anything else, so the converter later finds the matches in the
      // singleton. The target is saved at the path the global paths resolve to under mDir. The
      // target's single Body mesh is bound to Pelvis_j.
      void SetUp() override
      {
         ZembrinTest::WriteText(mDir.File("joint_bone.dat"), TABLE);
         ASSERT_TRUE(Ostrel::JointBoneLookup::GetInstance()->LoadJointBoneMatches(mDir.File("joint_bone.dat")));
         mTarget = ZembrinTest::BuildModel(KORIMO, {{"Body", {VerticesOnBone(1, {CalVector(0.0f, 0.0f, 1.0f)})}}});
         std::filesystem::create_directories(mDir.File("zembrin_data/retarget_model"));
         dtCore::RefPtr<Morvex::AvatarSaver> saver = new Morvex::AvatarSaver;
         Morvex::AvatarSaver::AvatarExtraData record(0.0f, 0.0f, Morvex::SpecialPointMap());
         ASSERT_TRUE(saver->SaveModel(mDir.File("zembrin_data/retarget_model/avatar.xml"), mTarget.get(), record));
      }

      /// Converts with the data folder under base (the test folder unless given).
      bool Convert(dtAnim::Cal3DModelWrapper* model, const std::string& base = std::string())
      {
         // The global paths are recomputed from the current directory, so the constructor sees
         // base/zembrin_data. Restoring the directory and paths before ConvertAvatar keeps later
         // tests on the normal paths. Init's failures are logged during construction, and
         // ConvertAvatar then returns false.
         const std::filesystem::path previous = std::filesystem::current_path();
         std::filesystem::current_path(base.empty() ? mDir.Path() : base);
         Kelvo::SetGlobalPaths();
         dtCore::RefPtr<Morvex::ConverterManager> converter = new Morvex::ConverterManager(model);
         std::filesystem::current_path(previous);
         Kelvo::SetGlobalPaths();
         return converter->ConvertAvatar();
      }

      // Bone ids of the saved target, which the converted model is expected to reuse because its
      // names line up with KORIMO index by index.
      int KorimoId(const std::string& name) const
      {
         return mTarget->GetCalCoreModel()->getCoreSkeleton()->getCoreBoneId(name);
      }

      // Temporary folder that holds the table and the target's data folder. It lives as long as
      // the fixture.
      ZembrinTest::TempDir mDir;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mTarget;
   };

   TEST_F(ConverterManagerTest, ConvertsSkeletonAndRebindsSingleInfluenceVertices)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(RAMSIS, RamsisMeshes());
      CalCoreModel* core = model->GetCalCoreModel();
      // a vertex with two influences is never rebound
      CalCoreSubmesh::Vertex& twoInfluences = ZembrinTest::Vertices(*model, "OSL")[2];
      // The zero-weight second influence on HAR gives this thigh vertex two influences, which
      // keeps it out of rebinding.
      twoInfluences.vectorInfluence.push_back(CalCoreSubmesh::Influence{RAMSIS_HAR, 0.0f});
      const CalModel* before = model->GetCalModel();

      ASSERT_TRUE(Convert(model.get()));

      // A new CalModel instance is made, while the same CalCoreModel object is kept and its
      // skeleton is replaced in place.
      EXPECT_NE(before, model->GetCalModel());
      EXPECT_EQ(core, model->GetCalModel()->getCoreModel());
      std::vector<std::string> names;
      model->GetCoreBoneNames(names);
      ASSERT_EQ(KORIMO.size(), names.size());
      for (std::size_t id = 0; id < KORIMO.size(); ++id)
      {
         EXPECT_EQ(KORIMO[id].name, names[id]);
      }
      EXPECT_EQ(core->getCoreSkeleton(), model->GetCalModel()->getSkeleton()->getCoreSkeleton());
      // All four core meshes end up attached to the new instance.
      EXPECT_EQ(4u, model->GetCalModel()->getVectorMesh().size());
      // BEC's row maps the pelvis vertex to Pelvis_j.
      EXPECT_EQ(KorimoId("Pelvis_j"), ZembrinTest::Vertices(*model, "BEC")[0].vectorInfluence[0].boneId);

      const std::vector<CalCoreSubmesh::Vertex>& thigh = ZembrinTest::Vertices(*model, "OSL");
      EXPECT_EQ(KorimoId("LeftHip_j"), thigh[1].vectorInfluence[0].boneId) << "bone mapped by the table";
      // The vertex still holds the raw source id 1, because it has two influences.
      EXPECT_EQ(RAMSIS_OSL, thigh[2].vectorInfluence[0].boneId) << "two influences: not rebound";
      // HAR has no table row, yet its vertex lands on RightWrist_j.
      EXPECT_EQ(KorimoId("RightWrist_j"), ZembrinTest::Vertices(*model, "HAR")[0].vectorInfluence[0].boneId)
         << "unmapped bone in the hand mesh";
      // HARX shares HAR's bone but keeps source id 3, so "HAR" does not match "HARX" as a prefix.
      EXPECT_EQ(RAMSIS_HAR, ZembrinTest::Vertices(*model, "HARX")[0].vectorInfluence[0].boneId)
         << "mesh names are compared whole";
   }

   TEST_F(ConverterManagerTest, SeamlessFixFollowsTheConversion)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(RAMSIS, RamsisMeshes());
      // three meshes attached out of order: the new instance gets core meshes 0 to 2
      model->GetCalModel()->detachMesh(3);
      model->GetCalModel()->detachMesh(0);
      model->GetCalModel()->attachMesh(0);
      ASSERT_TRUE(Convert(model.get()));
      std::vector<int> attached;
      for (CalMesh* mesh : model->GetCalModel()->getVectorMesh())
      {
         // Maps each attached mesh back to its core id through its name.
         attached.push_back(model->GetCalCoreModel()->getCoreMeshId(mesh->getCoreMesh()->getName()));
      }
      EXPECT_EQ((std::vector<int>{0, 1, 2}), attached);

      const CalCoreSubmesh::Vertex& hip = ZembrinTest::Vertices(*model, "OSL")[0];
      // The thigh vertex that sits on the hip joint gains a second influence on Pelvis_j with half
      // the weight.
      ASSERT_EQ(2u, hip.vectorInfluence.size()) << "the vertex on the hip joint leans on the pelvis";
      EXPECT_EQ(KorimoId("Pelvis_j"), hip.vectorInfluence[1].boneId);
      EXPECT_NEAR(0.5f, hip.vectorInfluence[1].weight, 1e-5);
      // All four core meshes are checked, including HARX, which is not attached after conversion.
      for (const char* mesh : {"BEC", "OSL", "HAR", "HARX"})
      {
         for (const CalCoreSubmesh::Vertex& vertex : ZembrinTest::Vertices(*model, mesh))
         {
            float sum = 0.0f;
            for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
            {
               sum += influence.weight;
            }
            EXPECT_NEAR(1.0f, sum, 1e-6) << mesh;
         }
      }
   }

   TEST_F(ConverterManagerTest, MissingTargetCharacterLeavesTheModelAlone)
   {
      // A folder with no zembrin_data, so loading the target fails in Init.
      ZembrinTest::TempDir empty;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(RAMSIS, RamsisMeshes());
      const CalModel* before = model->GetCalModel();
      ZembrinTest::LogCapture log("Morvex::ConverterManager::Init");
      EXPECT_FALSE(Convert(model.get(), empty.Path()));
      EXPECT_EQ(before, model->GetCalModel());
      // Bone 0 is still BEC, so the core skeleton was not replaced either.
      EXPECT_EQ("BEC", model->GetCalCoreModel()->getCoreSkeleton()->getCoreBone(0)->getName());
      ASSERT_EQ(1u, log.Entries().size());
      EXPECT_EQ("Problem encountered loading file.", log.Entries()[0].message);
      EXPECT_EQ(dtUtil::Log::LOG_ERROR, log.Entries()[0].type);
   }

   TEST_F(ConverterManagerTest, ATableRowNamingABoneTheTargetLacksRefusesTheConversion)
   {
      std::string table = TABLE;
      // Adds "Missing_j,HAR" as the last row. The next test's SetUp writes and reloads the
      // original table.
      table.insert(table.find("END SECTION"), "Missing_j,HAR\n");
      ZembrinTest::WriteText(mDir.File("joint_bone.dat"), table);
      ASSERT_TRUE(Ostrel::JointBoneLookup::GetInstance()->LoadJointBoneMatches(mDir.File("joint_bone.dat")));
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(RAMSIS, RamsisMeshes());
      const CalModel* before = model->GetCalModel();
      ZembrinTest::LogCapture log("Morvex::ConverterManager::ConvertAvatar");
      EXPECT_FALSE(Convert(model.get()));
      EXPECT_EQ(before, model->GetCalModel());
      // The hand vertex keeps source id 3, so no rebinding happened before the refusal.
      EXPECT_EQ(RAMSIS_HAR, ZembrinTest::Vertices(*model, "HAR")[0].vectorInfluence[0].boneId);
      ASSERT_EQ(1u, log.Entries().size());
      EXPECT_EQ("The KORIMO target character has no bone Missing_j, which the joint-bone table names: the character "
                "was not converted.",
                log.Entries()[0].message);
   }

   TEST_F(ConverterManagerTest, MalformedTargetCharacterIsAFailureNotACrash)
   {
      // A truncated XML text overwrites the saved target, and loading it is expected to fail in
      // Init.
      ZembrinTest::WriteText(mDir.File("zembrin_data/retarget_model/avatar.xml"), "<character><skeleton fileName=");
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(RAMSIS, RamsisMeshes());
      const CalModel* before = model->GetCalModel();
      ZembrinTest::LogCapture log("Morvex::ConverterManager::Init");
      EXPECT_FALSE(Convert(model.get()));
      EXPECT_EQ(before, model->GetCalModel());
      ASSERT_EQ(1u, log.Entries().size());
      EXPECT_EQ("Problem encountered loading file.", log.Entries()[0].message);
   }

   TEST_F(ConverterManagerTest, NullModelIsRefused)
   {
      // The directory and path switch still happens, and the constructor is given nullptr.
      EXPECT_FALSE(Convert(nullptr));
   }

   // Per vertex, its (bone id, weight) pairs in mesh, submesh and vertex order. Two states can be
   // compared with exact equality.
   typedef std::vector<std::vector<std::pair<int, float>>> InfluenceList;

   /// Every vertex's influences, mesh by mesh; checks that each vertex's
   /// weights sum to 1 and counts the vertices with several influences.
   InfluenceList Influences(CalCoreModel& core, int& blendedVertices)
   {
      InfluenceList all;
      // Reset here so a second call with the same counter recounts from zero.
      blendedVertices = 0;
      for (int meshId = 0; meshId < core.getCoreMeshCount(); ++meshId)
      {
         for (CalCoreSubmesh* submesh : core.getCoreMesh(meshId)->getVectorCoreSubmesh())
         {
            for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
            {
               std::vector<std::pair<int, float>> influences;
               float sum = 0.0f;
               for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
               {
                  influences.emplace_back(influence.boneId, influence.weight);
                  sum += influence.weight;
               }
               EXPECT_NEAR(1.0f, sum, 1e-5) << core.getCoreMesh(meshId)->getName();
               // A vertex counts as blended when it has more than one influence. A vertex with
               // none counts as zero.
               blendedVertices += influences.size() > 1 ? 1 : 0;
               all.push_back(influences);
            }
         }
      }
      return all;
   }

   /// Largest distance between a stored vertex and where the model's skeleton
   /// in its bind pose puts it through skinning.
   float BindPoseDeviation(dtAnim::Cal3DModelWrapper& model)
   {
      // With no animation, calculateState puts the skeleton in its core pose. In that pose each
      // bone's skinning rotation and bone-space translation should cancel out, so a correctly
      // bound vertex skins back onto its stored position.
      CalSkeleton& skeleton = *model.GetCalModel()->getSkeleton();
      skeleton.calculateState();
      CalCoreModel& core = *model.GetCalCoreModel();
      float deviation = 0.0f;
      for (int meshId = 0; meshId < core.getCoreMeshCount(); ++meshId)
      {
         for (CalCoreSubmesh* submesh : core.getCoreMesh(meshId)->getVectorCoreSubmesh())
         {
            for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
            {
               CalVector skinned(0.0f, 0.0f, 0.0f);
               for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
               {
                  // The same Cal3D skinning per influence: rotate by the bone's transform, add its
                  // bone-space translation, then weight.
                  CalBone& bone = *skeleton.getBone(influence.boneId);
                  CalVector position = vertex.position;
                  position *= bone.getTransformMatrix();
                  position += bone.getTranslationBoneSpace();
                  skinned += position * influence.weight;
               }
               deviation = std::max(deviation, (skinned - vertex.position).length());
            }
         }
      }
      return deviation;
   }

   TEST(ConverterManagerSampleTest, SampleExportsBecomeKorimoCharactersWithSeamlessWeights)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      Ostrel::SkeletonValidator& validator = *Ostrel::SkeletonValidator::GetInstance();
      for (const std::string& sample : ZembrinTest::SampleExports())
      {
         SCOPED_TRACE(sample);
         // The validator reports type 0 for the sample before conversion and 1 after it.
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample(sample);
         ASSERT_TRUE(model.valid());
         ASSERT_TRUE(validator.ValidateSkeletonModel(model->GetCalCoreModel()->getCoreSkeleton()));
         EXPECT_EQ(0, validator.GetSkeletonType());

         // Built without Convert's directory switch, so the target is read through the global
         // paths as they already stand.
         dtCore::RefPtr<Morvex::ConverterManager> converter = new Morvex::ConverterManager(model.get());
         ASSERT_TRUE(converter->ConvertAvatar());
         ASSERT_TRUE(validator.ValidateSkeletonModel(model->GetCalCoreModel()->getCoreSkeleton()));
         EXPECT_EQ(1, validator.GetSkeletonType());

         EXPECT_LT(BindPoseDeviation(*model), 0.001f) << "the converted figure keeps its shape";

         int blendedVertices = 0;
         const InfluenceList blended = Influences(*model->GetCalCoreModel(), blendedVertices);
         // Conversion must leave some vertices with several influences, which are the seams the
         // test name refers to.
         EXPECT_GT(blendedVertices, 0);

         dtCore::RefPtr<Morvex::VertexBlender> blender = new Morvex::VertexBlender(model.get());
         // VertexBlender refuses a model that already has blended vertices. The recount below must
         // equal the earlier list exactly, so nothing was changed.
         EXPECT_FALSE(blender->BlendVertex());
         EXPECT_EQ("The Seamless fix cannot be applied on vertices that have more than one influence bone.",
                   blender->GetLastErrorMessage());
         EXPECT_EQ(blended, Influences(*model->GetCalCoreModel(), blendedVertices));
      }
   }
}
