/*
 * Converts a loaded character to the skeleton of a target model, which is loaded from a fixed path
 * through the Cal3D database. Construction loads the target and creates a SkeletonRetarget only
 * when both models are usable. ConvertAvatar first checks that every vertex it will rebind has a
 * bone in the target. It then retargets the skeleton, rebinds single-influence vertices by bone
 * name through the joint-bone table, builds a new Cal3D instance on the changed core model and
 * blends the vertices. FindMissingTargetBone and ReassignMeshBones share
 * ForEachRebindableInfluence, so the check covers exactly the vertices that are rewritten.
 */
#include <Morvex/ConverterManager.h>

#include <Morvex/VertexBlender.h>

#include <Kelvo/Paths.h>
#include <Ostrel/JointBoneLookup.h>
#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/mesh.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <functional>
#include <map>

namespace Morvex
{
   namespace
   {
      /// KORIMO bone of the vertices of a RAMSIS segment mesh whose own bone
      /// has no equivalent in the joint-bone table.
      const std::map<std::string, std::string> MESH_BONES = {
         {"BEC", "Avatar_j"},          {"ULW", "Pelvis_j"},        {"OLW", "LowerTorso_j"},
         {"UBW", "MiddleTorso_j"},     {"OBW", "UpperTorso_j"},    {"UHW", "Neck_j"},
         {"SBL", "LeftClavicle_j"},    {"SBR", "RightClavicle_j"}, {"HAL", "LeftWrist_j"},
         {"HAR", "RightWrist_j"}};

      // Goes through the instance's skeleton, so after the core model's skeleton is replaced it
      // still yields the core skeleton that instance was built with.
      CalCoreSkeleton* CoreSkeletonOf(dtAnim::Cal3DModelWrapper& model)
      {
         return model.GetCalModel()->getSkeleton()->getCoreSkeleton();
      }
   }

   ConverterManager::ConverterManager(dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
      , mTargetModelPath(Kelvo::GetTargetModelPath())
      , mDatabase(&dtAnim::Cal3DDatabase::GetInstance())
      , mJointBoneTable(Ostrel::JointBoneLookup::GetInstance())
   {
      Init();
   }

   ConverterManager::ConverterManager(const ConverterManager& other) = default;

   ConverterManager& ConverterManager::operator=(const ConverterManager& other) = default;

   ConverterManager::~ConverterManager() = default;

   void ConverterManager::Init()
   {
      mInputModel = mModel;
      mTargetModel = mDatabase->Load(mTargetModelPath);
      // Without a valid input instance and target, mRetargeter stays unset and ConvertAvatar
      // returns false without touching anything.
      if (mInputModel.valid() && mInputModel->GetCalModel() != nullptr && mTargetModel.valid())
      {
         mRetargeter = new SkeletonRetarget(mModel.get());
         return;
      }
      dtUtil::Log::GetInstance().LogMessage("Morvex::ConverterManager::Init", __LINE__,
         "Problem encountered loading file.", dtUtil::Log::LOG_ERROR);
   }

   bool ConverterManager::ConvertAvatar()
   {
      if (!mRetargeter.valid())
      {
         return false;
      }
      // A vertex bound to a bone the target lacks would name bone -1, which
      // skinning reads out of bounds: refuse before anything changes.
      const std::string missing = FindMissingTargetBone();
      if (!missing.empty())
      {
         dtUtil::Log::GetInstance().LogMessage("Morvex::ConverterManager::ConvertAvatar", __LINE__,
            "The KORIMO target character has no bone " + missing +
               ", which the joint-bone table names: the character was not converted.",
            dtUtil::Log::LOG_ERROR);
         return false;
      }
      dtUtil::Log::GetInstance().LogMessage("Morvex::ConverterManager::ConvertAvatar", __LINE__,
         "\nConvert Ramsis Model to Korimo Model...\n", dtUtil::Log::LOG_DEBUG);
      // Both core skeletons are read through their instances; the returned output skeleton is held
      // in mOutputSkeleton and becomes the core model's skeleton just below.
      mOutputSkeleton = mRetargeter->PerformRetargeting(CoreSkeletonOf(*mInputModel), CoreSkeletonOf(*mTargetModel));

      // The old instance keeps its skeleton on the RAMSIS core skeleton (the
      // retargeter holds a reference to it), so the RAMSIS bone names stay
      // readable while the meshes are rebound.
      CalCoreModel* coreModel = mInputModel->GetCalCoreModel();
      CalModel* oldModel = mInputModel->GetCalModel();
      coreModel->setCoreSkeleton(mOutputSkeleton.get());
      // Created after the skeleton swap, so the new instance is built on the output skeleton; the
      // old instance is still read below for its bones and mesh count.
      CalModel* newModel = new CalModel(coreModel);
      ReassignMeshBones();
      // Core meshes are attached by id, from 0 up to the number the old instance had attached.
      const int attachedMeshCount = static_cast<int>(oldModel->getVectorMesh().size());
      for (int meshId = 0; meshId < attachedMeshCount; ++meshId)
      {
         newModel->attachMesh(meshId);
      }
      // The loader shows every character with material set 0; keep showing
      // the converted one the same way.
      newModel->setMaterialSet(0);
      mInputModel->SetCalModel(newModel);

      // Blending runs on the wrapper only after it holds the new instance.
      dtCore::RefPtr<VertexBlender> blender = new VertexBlender(mModel.get());
      blender->BlendVertex();
      return true;
   }

   void ConverterManager::ForEachRebindableInfluence(
      const std::function<void(CalCoreSubmesh::Influence&, const std::string&)>& visit)
   {
      CalModel* oldModel = mInputModel->GetCalModel();
      // The old instance's skeleton still names the input bones, which is what the table lookup
      // needs.
      CalCoreSkeleton* ramsis = oldModel->getSkeleton()->getCoreSkeleton();
      const Ostrel::JointBoneLookup::MatchVector::const_iterator noMatch = mJointBoneTable->GetMatchesVector().end();
      for (CalMesh* mesh : oldModel->getVectorMesh())
      {
         CalCoreMesh* coreMesh = mesh != nullptr ? mesh->getCoreMesh() : nullptr;
         if (coreMesh == nullptr)
         {
            continue;
         }
         const std::map<std::string, std::string>::const_iterator meshBone = MESH_BONES.find(coreMesh->getName());
         for (CalCoreSubmesh* submesh : coreMesh->getVectorCoreSubmesh())
         {
            if (submesh == nullptr)
            {
               continue;
            }
            for (CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
            {
               // Only vertices with exactly one influence are rebound; those with none or with
               // blended weights keep their bone ids.
               if (vertex.vectorInfluence.size() != 1)
               {
                  continue;
               }
               CalCoreSubmesh::Influence& influence = vertex.vectorInfluence.front();
               CalCoreBone* ramsisBone = ramsis->getCoreBone(influence.boneId);
               // The table's bone for the input bone's name is used when the row names one,
               // otherwise the bone listed for this mesh's name. When neither applies, the
               // influence is not visited and keeps its id.
               const Ostrel::JointBoneLookup::MatchVector::const_iterator row =
                  ramsisBone != nullptr ? mJointBoneTable->JointLookup(ramsisBone->getName()) : noMatch;
               if (row != noMatch && !row->bone.empty())
               {
                  // Influences belong to the core submesh, so what the visitor writes is seen by
                  // every instance of this core model.
                  visit(influence, row->bone);
               }
               else if (meshBone != MESH_BONES.end())
               {
                  visit(influence, meshBone->second);
               }
            }
         }
      }
   }

   std::string ConverterManager::FindMissingTargetBone()
   {
      CalCoreSkeleton* korimo = CoreSkeletonOf(*mTargetModel);
      std::string missing;
      // Only the first missing name is kept; an empty result means every visited bone exists in
      // the target.
      ForEachRebindableInfluence([&](CalCoreSubmesh::Influence&, const std::string& bone) {
         if (missing.empty() && korimo->getCoreBoneId(bone) < 0)
         {
            missing = bone;
         }
      });
      return missing;
   }

   void ConverterManager::ReassignMeshBones()
   {
      CalCoreSkeleton* korimo = CoreSkeletonOf(*mTargetModel);
      // Ids come from the target model's core skeleton; since the check walked the same
      // influences, each lookup here finds its bone.
      ForEachRebindableInfluence([korimo](CalCoreSubmesh::Influence& influence, const std::string& bone) {
         influence.boneId = korimo->getCoreBoneId(bone);
      });
   }
}
