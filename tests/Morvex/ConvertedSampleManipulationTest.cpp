// Volume scaling, cutting, colouring and saving on a converted RAMSIS sample,
// with the shipped description files.

#include <Morvex/AvatarColorization.h>
#include <Morvex/BodyScaler.h>
#include <Morvex/BoneCutter.h>
#include <Morvex/IntelligentAvatar.h>
#include <Morvex/OverlappedVertexIndex.h>
#include <Morvex/TorsoScaler.h>

#include "ConvertedFigure.h"
#include "ExhaustiveOverlap.h"
#include "ScalerFixtures.h"

#include <Kelvo/Geometry.h>
#include <Ostrel/SkeletonValidator.h>

#include <algorithm>
#include <set>

namespace
{
   using ZembrinTest::Positions;
   // Keys a vertex by its mesh name and its vertex index in that mesh.
   typedef std::set<std::pair<std::string, int>> VertexSet;

   const char* const SAMPLE = "Adult175.exp";

   // Each test loads the sample anew, while the conversion itself is cached per run. SetUp
   // requires the validator to accept the skeleton and report type 0, then attaches a fresh
   // IntelligentAvatar.
   class ConvertedSampleTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         // GTEST_SKIP inside SetUp returns from SetUp and skips the test body.
         ZEMBRIN_REQUIRE_SAMPLES();
         mModel = ZembrinTest::LoadConvertedSample(SAMPLE);
         ASSERT_TRUE(mModel.valid());
         ASSERT_TRUE(Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(Core().getCoreSkeleton()));
         ASSERT_EQ(0, Ostrel::SkeletonValidator::GetInstance()->GetSkeletonType());
         mAvatar = new Morvex::IntelligentAvatar;
         mAvatar->SetModel(mModel.get());
      }

      // The validator is a singleton shared by every test, so each test ends by handing it null
      // instead of this model's skeleton.
      void TearDown() override { Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr); }

      CalCoreModel& Core() { return *mModel->GetCalCoreModel(); }

      CalCoreBone* Bone(const std::string& name) { return Core().getCoreSkeleton()->getCoreBone(name); }

      /// The mesh a bone's first vertex hangs on first, by the bone's name.
      std::string MeshOfBone(const std::string& bone)
      {
         const int id = Core().getCoreSkeleton()->getCoreBoneId(bone);
         for (int m = 0; m < Core().getCoreMeshCount(); ++m)
         {
            CalCoreMesh* mesh = Core().getCoreMesh(m);
            // Looks only at the first influence of the first vertex of submesh 0. The first mesh
            // whose vertex hangs on the bone wins, and an empty string means none does.
            if (mesh != nullptr && mesh->getCoreSubmesh(0)->getVectorVertex()[0].vectorInfluence[0].boneId == id)
            {
               return mesh->getName();
            }
         }
         return std::string();
      }

      /// Vertices that take part in a pair with another vertex.
      VertexSet PairedVertices(const ZembrinTest::ToleranceRule& tolerance)
      {
         VertexSet paired;
         // The exhaustive search may pair a vertex with itself; such pairs are dropped, so only
         // vertices overlapping a different vertex are collected.
         for (const Morvex::OverlappedVertexPair& pair : ZembrinTest::ExhaustiveAllPairs(Core(), tolerance))
         {
            if (!(pair.first == pair.second))
            {
               paired.insert({pair.first.mesh, pair.first.index});
               paired.insert({pair.second.mesh, pair.second.index});
            }
         }
         return paired;
      }

      std::vector<std::string> Names(const std::string& region)
      {
         std::vector<std::string> names;
         for (const Ostrel::BoneTag& tag : Ostrel::SkeletonValidator::GetInstance()->GetBoneGroupMap()[region])
         {
            names.push_back(tag.name);
         }
         return names;
      }

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      dtCore::RefPtr<Morvex::IntelligentAvatar> mAvatar;
   };

   // Perpendicular distance from p to the line a-b: DistanceToBone writes the foot point into
   // foot, and its parameter t is discarded.
   float Distance(const CalVector& p, const CalVector& a, const CalVector& b, CalVector& foot)
   {
      float t = 0.0f;
      Kelvo::DistanceToBone(p.x, p.y, p.z, a.x, a.y, a.z, b.x, b.y, b.z, foot.x, foot.y, foot.z, t);
      return (p - foot).length();
   }

   TEST_F(ConvertedSampleTest, IndexedGatheringMatchesTheExhaustiveSearch)
   {
      // The same check runs under both the body and the torso seam tolerance.
      for (const auto& rule : {ZembrinTest::ToleranceRule(ZembrinTest::BodySeamTolerance),
                               ZembrinTest::ToleranceRule(ZembrinTest::TorsoSeamTolerance)})
      {
         const std::vector<Morvex::OverlappedVertexPair> expected = ZembrinTest::ExhaustiveAllPairs(Core(), rule);
         const Morvex::OverlappedVertexIndex index(Core(), rule);
         std::vector<Morvex::OverlappedVertexPair> actual;
         for (int id = 0; id < Core().getCoreMeshCount(); ++id)
         {
            index.AppendPairs(*Core().getCoreMesh(id), actual);
         }
         // Vector equality demands the same pairs in the same order, so the index must emit them
         // mesh by mesh in mesh-id order. The size check keeps two empty lists from passing.
         EXPECT_TRUE(expected == actual);
         EXPECT_GT(expected.size(), 0u);
      }
   }

   TEST_F(ConvertedSampleTest, TotalVolumeMovesArmsOutAndKeepsEverySeam)
   {
      // A tolerance of zero in every axis collects the pairs that must still coincide after
      // scaling.
      const std::vector<Morvex::OverlappedVertexPair> seams = ZembrinTest::ExhaustiveAllPairs(
         Core(), [](const std::string&) { return Morvex::OverlappedDeviation{0, 0, 0}; });
      // Vertices on a seam are left out of the radial check below, since the scaler may move them
      // differently.
      const VertexSet paired = PairedVertices(ZembrinTest::BodySeamTolerance);
      const Positions before = ZembrinTest::AllPositions(*mModel);
      dtCore::RefPtr<Morvex::BodyScaler> scaler = new Morvex::BodyScaler(mModel.get());
      // A total weight of 0.1 is expected to push off-seam arm vertices out to 1.1 times their
      // distance from the axis. For example, 2 cm becomes 2.2 cm.
      scaler->SetTotalWeight(0.1f);
      const Positions after = ZembrinTest::AllPositions(*mModel);

      // Arm vertices off the seams: 1.1 times further from their segment's axis,
      // at the same foot point.
      int checked = 0;
      for (const char* boneName : {"OAL", "UAL", "OAR", "UAR"})
      {
         CalCoreBone* bone = Bone(boneName);
         ASSERT_NE(nullptr, bone);
         const CalVector a = bone->getTranslationAbsolute();
         // The segment runs from the bone's joint to the joint of its first child.
         const CalVector b =
            Core().getCoreSkeleton()->getCoreBone(bone->getListChildId().front())->getTranslationAbsolute();
         const std::string mesh = MeshOfBone(boneName);
         for (std::size_t i = 0; i < before.at(mesh).size(); ++i)
         {
            if (paired.count({mesh, static_cast<int>(i)}) > 0)
            {
               continue;
            }
            CalVector foot, movedFoot;
            const float d = Distance(before.at(mesh)[i], a, b, foot);
            const float moved = Distance(after.at(mesh)[i], a, b, movedFoot);
            ZembrinTest::ExpectNear(foot, movedFoot, 1e-5f, mesh + " foot point");
            EXPECT_NEAR(1.1f * d, moved, 1e-5f) << mesh << " vertex " << i;
            ++checked;
         }
      }
      // Guards against the loop passing with hardly any vertices checked.
      EXPECT_GT(checked, 40);

      for (const Morvex::OverlappedVertexPair& seam : seams)
      {
         // Seam partners must stay bit-identical after scaling, not merely close.
         ASSERT_TRUE(ZembrinTest::SameBits(after.at(seam.first.mesh)[seam.first.index],
                                           after.at(seam.second.mesh)[seam.second.index]))
            << seam.first.mesh << " " << seam.first.index << " / " << seam.second.mesh << " " << seam.second.index;
      }
      // Vertices of these meshes may only move if they belong to a seam pair.
      for (const char* mesh : {"HAL", "HAR", "FBR", "FUR", "FBL", "FUL"})
      {
         for (std::size_t i = 0; i < before.at(mesh).size(); ++i)
         {
            if (!ZembrinTest::SameBits(before.at(mesh)[i], after.at(mesh)[i]))
            {
               EXPECT_EQ(1u, paired.count({mesh, static_cast<int>(i)})) << mesh << " vertex " << i << " moved";
            }
         }
      }
   }

   TEST_F(ConvertedSampleTest, TorsoScalingMovesOnlyTheFrontAsItsRegionSays)
   {
      // The torso axis runs up the middle: from the pelvis joint to the mid-point
      // of the clavicle joints, at the z of the lowest and the highest torso vertex.
      const CalVector pelvis = Bone(Names("Torso").front())->getTranslationAbsolute();
      // The clavicle end of the axis is the mid-point of the SBL and SBR joints.
      const CalVector clavicles = (Bone("SBL")->getTranslationAbsolute() + Bone("SBR")->getTranslationAbsolute()) * 0.5f;
      // z starts at 0 before the min/max scan, so lower.z ends at most 0 and upper.z at least 0.
      CalVector lower(pelvis.x, pelvis.y, 0.0f), upper(clavicles.x, clavicles.y, 0.0f);
      std::set<std::string> torsoMeshes;
      for (const std::string& name : Names("Torso"))
      {
         const std::string mesh = MeshOfBone(name);
         torsoMeshes.insert(mesh);
         for (const CalCoreSubmesh::Vertex& vertex : ZembrinTest::Vertices(*mModel, mesh))
         {
            lower.z = std::min(lower.z, vertex.position.z);
            upper.z = std::max(upper.z, vertex.position.z);
         }
      }
      const VertexSet paired = PairedVertices(ZembrinTest::TorsoSeamTolerance);
      const Positions original = ZembrinTest::AllPositions(*mModel);

      dtCore::RefPtr<Morvex::TorsoScaler> unweighted = new Morvex::TorsoScaler(mModel.get());
      // Region value 2 is passed as a cast, not a named region, and the test expects it to leave
      // every position unchanged.
      unweighted->SetTorsoWeight(0.2f, static_cast<Ostrel::TORSO_REGION>(2), {true, true, true});
      EXPECT_TRUE(original == ZembrinTest::AllPositions(*mModel)) << "region value 2 changes nothing";

      for (Ostrel::TORSO_REGION region : {Ostrel::TORSO_UPPER, Ostrel::TORSO_LOWER})
      {
         // Each region works on a freshly loaded model, so the two scalings do not add up.
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> fresh = ZembrinTest::LoadConvertedSample(SAMPLE);
         dtCore::RefPtr<Morvex::TorsoScaler> scaler = new Morvex::TorsoScaler(fresh.get());
         scaler->SetTorsoWeight(0.2f, region, {true, true, true});
         const Positions after = ZembrinTest::AllPositions(*fresh);
         int moving = 0;
         for (const std::string& mesh : torsoMeshes)
         {
            for (std::size_t i = 0; i < original.at(mesh).size(); ++i)
            {
               const CalVector& p = original.at(mesh)[i];
               // Vertices with x above the pelvis x must not move at all. Only those at or below
               // it are checked for movement.
               if (p.x > lower.x)
               {
                  EXPECT_TRUE(ZembrinTest::SameBits(p, after.at(mesh)[i])) << mesh << " " << i;
                  continue;
               }
               if (paired.count({mesh, static_cast<int>(i)}) > 0)
               {
                  continue;
               }
               // t runs from the upper (0) to the lower axis point (1).
               CalVector foot;
               float t = 0.0f;
               Kelvo::DistanceToBone(p.x, p.y, p.z, upper.x, upper.y, upper.z, lower.x, lower.y, lower.z, foot.x,
                                     foot.y, foot.z, t);
               // The upper region weighs by 1 - t and the lower region by t. For example, at t =
               // 0.25 the upper weight is 0.75, so the expected point moves away from the axis by
               // 0.2 × 0.75 = 0.15 of its distance to the foot point.
               const float weight = region == Ostrel::TORSO_UPPER ? std::fabs(1.0f - t) : t;
               ZembrinTest::ExpectNear(p - (foot - p) * (0.2f * weight), after.at(mesh)[i], 1e-5f, mesh);
               ++moving;
            }
         }
         // Requires that enough vertices were actually checked for each region.
         EXPECT_GT(moving, 20) << region;
      }
   }

   TEST_F(ConvertedSampleTest, CutToeShrinksTheRearFootAndTheCharacterStillSavesAndLoads)
   {
      CalCoreBone* toe = Bone("FBL");
      ASSERT_NE(nullptr, toe);
      const int toeId = Core().getCoreSkeleton()->getCoreBoneId("FBL");
      const std::size_t bones = Core().getCoreSkeleton()->getVectorCoreBone().size();
      const std::string lastBone = Core().getCoreSkeleton()->getVectorCoreBone().back()->getName();
      const std::string rearFoot = MeshOfBone("FUL");
      const CalVector heel = Bone("FUL")->getTranslationAbsolute();
      // The halfway point lies between the heel joint (FUL) and the toe joint (FBL), in absolute
      // coordinates.
      const CalVector halfway = heel + (toe->getTranslationAbsolute() - heel) * 0.5f;
      // A unit vector along the toe bone's translation relative to its parent, used to project
      // rear-foot vertices.
      const CalVector direction = toe->getTranslation() / toe->getTranslation().length();

      // Cuts the toe to half its bone length.
      std::map<std::string, float> lengths = {{"FBL", 0.5f * toe->getTranslation().length()}};
      mAvatar->CutBones(lengths);

      // The toe bone is gone and the count drops by one. The former last bone moves down one id,
      // and ids still match names after the removal.
      EXPECT_EQ(nullptr, Bone("FBL"));
      EXPECT_EQ(bones - 1, Core().getCoreSkeleton()->getVectorCoreBone().size());
      EXPECT_EQ(static_cast<int>(bones) - 2, Core().getCoreSkeleton()->getCoreBoneId(lastBone));
      EXPECT_EQ(toeId, Core().getCoreSkeleton()->getCoreBoneId(
                          Core().getCoreSkeleton()->getVectorCoreBone()[toeId]->getName()));
      // No rear-foot vertex reaches past the halfway point along the toe.
      for (const CalCoreSubmesh::Vertex& vertex : ZembrinTest::Vertices(*mModel, rearFoot))
      {
         // Each rear-foot vertex, projected on the toe direction from the halfway point, may
         // exceed it by at most 1e-5.
         EXPECT_LE((vertex.position - halfway) * direction, 1e-5f);
      }
      // Updating shows the cut model still runs before it is saved.
      mModel->GetCalModel()->update(0.1f);

      ZembrinTest::TempDir dir;
      ASSERT_TRUE(mAvatar->SaveModel(dir.File("cut.xml")));
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reloaded = dtAnim::Cal3DDatabase::GetInstance().Load(dir.File("cut.xml"));
      ASSERT_TRUE(reloaded.valid());
      // The saved file reloads with the reduced bone count.
      EXPECT_EQ(bones - 1, reloaded->GetCalCoreModel()->getCoreSkeleton()->getVectorCoreBone().size());
   }

   TEST_F(ConvertedSampleTest, CutWristRemovesTheHandWithItsMeshes)
   {
      // The wrist bone plus the LeftHand group. The set removes duplicates, so the count check
      // below subtracts each bone once.
      std::set<std::string> handBones = {"HAL"};
      for (const std::string& name : Names("LeftHand"))
      {
         handBones.insert(name);
      }
      std::set<std::string> handMeshes;
      for (const std::string& bone : handBones)
      {
         handMeshes.insert(MeshOfBone(bone));
      }
      const std::size_t bones = Core().getCoreSkeleton()->getVectorCoreBone().size();
      const std::size_t meshes = mModel->GetCalModel()->getVectorMesh().size();

      // A length of 0 is expected to remove the wrist with every hand bone and each mesh those
      // bones carry.
      std::map<std::string, float> lengths = {{"HAL", 0.0f}};
      mAvatar->CutBones(lengths);

      for (const std::string& bone : handBones)
      {
         EXPECT_EQ(nullptr, Bone(bone)) << bone;
      }
      EXPECT_EQ(bones - handBones.size(), Core().getCoreSkeleton()->getVectorCoreBone().size());
      EXPECT_EQ(meshes - handMeshes.size(), mModel->GetCalModel()->getVectorMesh().size());
      for (CalMesh* mesh : mModel->GetCalModel()->getVectorMesh())
      {
         EXPECT_EQ(0u, handMeshes.count(mesh->getCoreMesh()->getName()));
      }
      mModel->GetCalModel()->update(0.1f);

      ZembrinTest::TempDir dir;
      ASSERT_TRUE(mAvatar->SaveModel(dir.File("cut.xml")));
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reloaded = dtAnim::Cal3DDatabase::GetInstance().Load(dir.File("cut.xml"));
      ASSERT_TRUE(reloaded.valid());
      EXPECT_EQ(meshes - handMeshes.size(), reloaded->GetCalModel()->getVectorMesh().size());
   }

   TEST_F(ConvertedSampleTest, ColouringGivesTheSchemeAndSkinColouredHeadAndHands)
   {
      mAvatar->DoColor();
      CalCoreModel& core = Core();
      auto materialOf = [&core](const std::string& mesh) {
         // The material is read from submesh 0's material thread, in material set 0.
         const int thread = core.getCoreMesh(core.getCoreMeshId(mesh))->getCoreSubmesh(0)->getCoreMaterialThreadId();
         return core.getCoreMaterial(core.getCoreMaterialId(thread, 0));
      };
      for (const char* mesh : {"KO", "HAL", "HAR", "DG3L", "ZG1R"})
      {
         EXPECT_EQ("SkinColor", materialOf(mesh)->getName()) << mesh;
      }
      EXPECT_EQ("TorsoColor", materialOf("OAL")->getName());
      EXPECT_EQ("LegColor", materialOf("USR")->getName());
      EXPECT_EQ("FootColor", materialOf("FBL")->getName());
      const CalCoreMaterial::Color torso = materialOf("BEC")->getDiffuseColor();
      // The torso's diffuse colour is expected as RGBA 108, 45, 53, 255.
      EXPECT_EQ(std::vector<int>({108, 45, 53, 255}), std::vector<int>({torso.red, torso.green, torso.blue, torso.alpha}));
   }

   TEST_F(ConvertedSampleTest, SavedHeightIsTheHeightOfTheTallerFigure)
   {
      const float before = mAvatar->GetAvatarHeight();
      mAvatar->SetAvatarHeight(1.90f);
      mAvatar->SetAvatarWeight(81.0f);
      ZembrinTest::TempDir dir;
      ASSERT_TRUE(mAvatar->SaveModel(dir.File("tall.xml")));
      const std::string info = ZembrinTest::ReadText(dir.File("tall_ZembrinInfo.xml"));
      EXPECT_NE(std::string::npos, info.find("<weight>81</weight>"));
      // Adding 8 skips the "<height>" tag itself. The number runs up to "</height>".
      const std::string::size_type at = info.find("<height>") + 8;
      const float saved = std::stof(info.substr(at, info.find("</height>") - at));
      // The skeleton grew by 1.90 / 1.75; the rigid segments and the feet did not.
      EXPECT_GT(saved, before + 0.05f);
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reloaded = dtAnim::Cal3DDatabase::GetInstance().Load(dir.File("tall.xml"));
      ASSERT_TRUE(reloaded.valid());
      // The reloaded figure's rendered height must match the saved height within 1e-4.
      EXPECT_NEAR(ZembrinTest::RenderedHeight(*reloaded), saved, 1e-4f);
   }
}
