#include <Morvex/HeightModifier.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <cmath>
#include <set>
#include <string>

namespace Morvex
{
   namespace
   {
      const float HEIGHT_TOLERANCE = 0.01f;

      /// Foot bones keep their offsets, so the feet keep their size while the
      /// body grows or shrinks.
      const std::set<std::string> UNSCALED_BONES = {
         "FBR", "FBL", "FUR", "FUL", "LeftToe_j", "RightToe_j", "LeftAnkle_j", "RightAnkle_j"};
   }

   HeightModifier::HeightModifier(dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
   {
   }

   HeightModifier::HeightModifier(const HeightModifier& other) = default;

   HeightModifier& HeightModifier::operator=(const HeightModifier& other) = default;

   HeightModifier::~HeightModifier() = default;

   float HeightModifier::GetAvatarHeight() const
   {
      float top = 0.0f;
      float bottom = 0.0f;
      CalCoreModel* coreModel = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      const int meshCount = coreModel != nullptr ? coreModel->getCoreMeshCount() : 0;
      for (int meshId = 0; meshId < meshCount; ++meshId)
      {
         CalCoreMesh* mesh = coreModel->getCoreMesh(meshId);
         if (mesh == nullptr)
         {
            continue;
         }
         for (CalCoreSubmesh* submesh : mesh->getVectorCoreSubmesh())
         {
            if (submesh == nullptr)
            {
               continue;
            }
            for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
            {
               top = vertex.position.z > top ? vertex.position.z : top;
               bottom = vertex.position.z < bottom ? vertex.position.z : bottom;
            }
         }
      }
      return std::fabs(top) + std::fabs(bottom);
   }

   void HeightModifier::SetAvatarHeight(float height)
   {
      const float current = GetAvatarHeight();
      if (std::fabs(current) <= HEIGHT_TOLERANCE || std::fabs(current - height) <= HEIGHT_TOLERANCE)
      {
         return;
      }
      SetTotalHeight(height / current);
   }

   void HeightModifier::SetTotalHeight(float factor)
   {
      if (!mModel.valid() || mModel->GetCalModel() == nullptr)
      {
         return;
      }
      CalCoreSkeleton* skeleton = mModel->GetCalModel()->getSkeleton()->getCoreSkeleton();
      for (CalCoreBone* bone : skeleton->getVectorCoreBone())
      {
         if (bone != nullptr && UNSCALED_BONES.count(bone->getName()) == 0)
         {
            bone->setTranslation(bone->getTranslation() * factor);
         }
      }
      skeleton->calculateState();
   }
}
