#include <Morvex/HeightModifier.h>

#include <Morvex/FigureMeasurement.h>

#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

namespace Morvex
{
   namespace
   {
      /// A figure this short has no measurable height and is left alone.
      const float MEASURABLE_HEIGHT = 0.01f;
      /// A request this close to the posed height is already met.
      const float HEIGHT_TOLERANCE = 0.0005f;
      /// What the correction steps aim for, well inside the tolerance.
      const float CORRECTION_TARGET = 0.00005f;
      const int MAXIMUM_CORRECTIONS = 8;

      std::vector<CalVector> Offsets(CalCoreSkeleton& skeleton)
      {
         std::vector<CalVector> offsets;
         for (CalCoreBone* bone : skeleton.getVectorCoreBone())
         {
            offsets.push_back(bone != nullptr ? bone->getTranslation() : CalVector());
         }
         return offsets;
      }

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

   float HeightModifier::GetPosedHeight() const
   {
      CalCoreModel* coreModel = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      return coreModel != nullptr ? FigureMeasurement::MeasurePosedHeight(*coreModel) : 0.0f;
   }

   bool HeightModifier::SetAvatarHeight(float height)
   {
      if (!std::isfinite(height) || height <= 0.0f)
      {
         std::ostringstream message;
         message << "The height " << height << " m cannot be reached: a height must be a positive number of metres.";
         return Refuse(message.str());
      }
      mLastError.clear();
      const float current = GetPosedHeight();
      if (std::fabs(current) <= MEASURABLE_HEIGHT || std::fabs(current - height) <= HEIGHT_TOLERANCE)
      {
         return true;
      }
      CalCoreSkeleton* skeleton = GetSkeleton();
      if (skeleton == nullptr)
      {
         return true;
      }
      // Scaling the offsets by height / current misses the height because the
      // feet keep their size; the posed height is affine in the factor while
      // no other vertex becomes the highest or lowest, so secant steps on the
      // factor reach it in one or two corrections.
      const std::vector<CalVector> original = Offsets(*skeleton);
      double previousFactor = 1.0;
      double previousError = static_cast<double>(current) - height;
      double factor = height / static_cast<double>(current);
      double error = previousError;
      for (int step = 0; step < MAXIMUM_CORRECTIONS && std::isfinite(factor); ++step)
      {
         ScaleOffsets(*skeleton, original, static_cast<float>(factor));
         error = static_cast<double>(GetPosedHeight()) - height;
         if (std::fabs(error) <= CORRECTION_TARGET || error == previousError)
         {
            break;
         }
         const double next = factor - error * (factor - previousFactor) / (error - previousError);
         previousFactor = factor;
         previousError = error;
         factor = next;
      }
      if (std::fabs(error) <= HEIGHT_TOLERANCE)
      {
         return true;
      }
      // Scaling the skeleton does not change this figure's height (its meshes
      // hang rigidly on bones that move as a whole): leave it as it was.
      ScaleOffsets(*skeleton, original, 1.0f);
      std::ostringstream message;
      message << "The height " << height << " m cannot be reached by scaling this figure's skeleton; it stays "
              << current << " m tall.";
      return Refuse(message.str());
   }

   bool HeightModifier::Refuse(const std::string& message)
   {
      mLastError = message;
      dtUtil::Log::GetInstance().LogMessage("Morvex::HeightModifier::SetAvatarHeight", __LINE__, mLastError,
                                            dtUtil::Log::LOG_ERROR);
      return false;
   }

   CalCoreSkeleton* HeightModifier::GetSkeleton() const
   {
      if (!mModel.valid() || mModel->GetCalModel() == nullptr)
      {
         return nullptr;
      }
      return mModel->GetCalModel()->getSkeleton()->getCoreSkeleton();
   }

   void HeightModifier::ScaleOffsets(CalCoreSkeleton& skeleton, const std::vector<CalVector>& original, float factor)
   {
      std::vector<CalCoreBone*>& bones = skeleton.getVectorCoreBone();
      for (std::size_t id = 0; id < bones.size() && id < original.size(); ++id)
      {
         if (bones[id] != nullptr && UNSCALED_BONES.count(bones[id]->getName()) == 0)
         {
            bones[id]->setTranslation(original[id] * factor);
         }
      }
      skeleton.calculateState();
   }
}
