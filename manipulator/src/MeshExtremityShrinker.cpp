/*
 * Pulls back the mesh vertices that lie beyond a bone's new end. ShrinkExtremityMesh finds the
 * mesh tied to the bone through GetAssociatedMesh and takes the bone's bind-pose joint as the
 * start of an axis to the given end. ForEachVertexOnAxis then hands it each vertex with its
 * parameter along that axis. A null bone, a missing model or mesh, or a degenerate axis returns
 * without change.
 */
#include <Morvex/MeshExtremityShrinker.h>

#include "MeshGeometry.h"

#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

namespace Morvex
{
   MeshExtremityShrinker::MeshExtremityShrinker(dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
   {
   }

   MeshExtremityShrinker::MeshExtremityShrinker(const MeshExtremityShrinker& other) = default;

   MeshExtremityShrinker& MeshExtremityShrinker::operator=(const MeshExtremityShrinker& other) = default;

   MeshExtremityShrinker::~MeshExtremityShrinker() = default;

   void MeshExtremityShrinker::ShrinkExtremityMesh(CalCoreBone* bone, const CalVector& end)
   {
      if (bone == nullptr)
      {
         return;
      }
      dtUtil::Log::GetInstance().LogMessage("Morvex::MeshExtremityShrinker::ShrinkExtremityMesh", __LINE__,
         "\nShrink mesh for the new lenght of the bone...\n", dtUtil::Log::LOG_DEBUG);
      CalModel* model = mModel.valid() ? mModel->GetCalModel() : nullptr;
      if (model == nullptr || model->getSkeleton() == nullptr)
      {
         return;
      }
      CalCoreSkeleton* skeleton = model->getSkeleton()->getCoreSkeleton();
      // A negative mesh id means no mesh is tied to the bone, and the method stops below.
      const int meshId = GetAssociatedMesh(skeleton->getCoreBoneId(bone->getName()));
      CalCoreMesh* mesh = meshId < 0 ? nullptr : mModel->GetCalCoreModel()->getCoreMesh(meshId);
      const CalVector start = BindPoseJoint(*bone);
      // An end on the bone's own joint gives no axis to shrink along.
      if (mesh == nullptr || !IsAxis(start, end))
      {
         return;
      }
      ForEachVertexOnAxis(*mesh, start, end, [&end](CalVector& p, const CalVector& q, float t)
      {
         if (t > 1.0f) // past the new end: slide back along the axis onto it
         {
            // p moves by the same offset that takes q to end, so its offset from q is kept;
            // vertices with t up to 1 stay where they are.
            p.x -= q.x - end.x;
            p.y -= q.y - end.y;
            p.z -= q.z - end.z;
         }
      });
   }

   int MeshExtremityShrinker::GetAssociatedMesh(int boneId) const
   {
      // Without a core model no mesh can be looked up, so the result is -1.
      CalCoreModel* coreModel = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      return coreModel != nullptr ? FindBoneMeshId(*coreModel, boneId) : -1;
   }
}
