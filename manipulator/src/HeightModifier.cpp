/*
 * Reads and changes the height of a Cal3D figure. GetAvatarHeight takes the vertical span of the
 * stored core-mesh vertices, while GetPosedHeight and SetAvatarHeight use FigureMeasurement's
 * posed measure. SetAvatarHeight scales bone offsets, bind translations and vertices by the ratio
 * of the wanted height to the measured height, and repeats this at most four times. If it fails,
 * it scales the figure back and records a message through Refuse, which also logs it; mLastError
 * keeps the last refusal.
 */
#include <Morvex/HeightModifier.h>

#include <Morvex/FigureMeasurement.h>

#include "MeshGeometry.h"
#include "SkinnedPose.h"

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
      // Caps the correction loop; each step rescales by whatever ratio is still left.
      const int MAXIMUM_CORRECTIONS = 4;
      /// Coordinates beyond this are refused when a character is loaded, so a
      /// figure is never scaled past it.
      const float LARGEST_HEIGHT = 1.0e6f;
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
      // Only z coordinates count, so this is the span along z of the stored, unposed vertices.
      VerticalExtent extent;
      CalCoreModel* coreModel = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      const int meshCount = coreModel != nullptr ? coreModel->getCoreMeshCount() : 0;
      for (int meshId = 0; meshId < meshCount; ++meshId)
      {
         if (CalCoreMesh* mesh = coreModel->getCoreMesh(meshId))
         {
            ForEachVertex(*mesh, [&extent](int, int, const CalCoreSubmesh::Vertex& vertex)
            {
               extent.Add(vertex.position.z);
            });
         }
      }
      return extent.Height();
   }

   float HeightModifier::GetPosedHeight() const
   {
      CalCoreModel* coreModel = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      return coreModel != nullptr ? FigureMeasurement::MeasurePosedHeight(*coreModel) : 0.0f;
   }

   bool HeightModifier::SetAvatarHeight(float height)
   {
      // NaN, infinity, zero and negative values are refused before anything is measured, and the
      // refusal replaces the earlier message.
      if (!std::isfinite(height) || height <= 0.0f)
      {
         std::ostringstream message;
         message << "The height " << height << " m cannot be reached: a height must be a positive number of metres.";
         return Refuse(message.str());
      }
      // Cleared only once the input is valid, so every later true return leaves no message.
      mLastError.clear();
      CalCoreSkeleton* skeleton = GetSkeleton();
      // Without a live skeleton there is nothing to scale, and this counts as success.
      if (skeleton == nullptr)
      {
         return true;
      }
      CalCoreModel& model = *mModel->GetCalCoreModel();
      const float input = FigureMeasurement::MeasurePosedHeight(model);
      // A figure of at most 0.01 m, or one already within 0.0005 m of the request, is left
      // untouched and reported as set.
      if (std::fabs(input) <= MEASURABLE_HEIGHT || std::fabs(input - height) <= HEIGHT_TOLERANCE)
      {
         return true;
      }
      // This check comes after the tolerance test, so it is reached only when scaling would
      // actually be needed.
      if (height > LARGEST_HEIGHT)
      {
         std::ostringstream message;
         message << "The height " << height << " m cannot be reached: a figure is at most " << LARGEST_HEIGHT
                 << " m tall; it stays " << input << " m tall.";
         return Refuse(message.str());
      }
      // A scaled copy: the stature scales with the factor exactly but for
      // rounding, which one more step takes out.
      float current = input;
      // Example: a 1.8 m figure asked for 1.7 m is scaled by about 0.944. If rounding then gives
      // 1.70003 m, a second step scales by 1.7/1.70003. The loop stops within 0.00005 m or after
      // four steps.
      for (int step = 0; step < MAXIMUM_CORRECTIONS && !(std::fabs(current - height) <= CORRECTION_TARGET); ++step)
      {
         ScaleFigure(model, height / current);
         current = FigureMeasurement::MeasurePosedHeight(model);
      }
      // Missing the looser 0.0005 m tolerance undoes the scaling by input/current, which brings
      // the figure back to its starting height up to rounding.
      if (!(std::fabs(current - height) <= HEIGHT_TOLERANCE))
      {
         ScaleFigure(model, input / current);
         std::ostringstream message;
         message << "The height " << height << " m cannot be reached by scaling this figure; it stays " << input
                 << " m tall.";
         return Refuse(message.str());
      }
      return true;
   }

   // Returns false so callers can return its result directly; the log entry names SetAvatarHeight,
   // the only caller shown.
   bool HeightModifier::Refuse(const std::string& message)
   {
      mLastError = message;
      dtUtil::Log::GetInstance().LogMessage("Morvex::HeightModifier::SetAvatarHeight", __LINE__, mLastError,
                                            dtUtil::Log::LOG_ERROR);
      return false;
   }

   // Returns null when the wrapper is gone or has no live model; otherwise the core skeleton is
   // reached through the live model's skeleton.
   CalCoreSkeleton* HeightModifier::GetSkeleton() const
   {
      if (!mModel.valid() || mModel->GetCalModel() == nullptr)
      {
         return nullptr;
      }
      return mModel->GetCalModel()->getSkeleton()->getCoreSkeleton();
   }

   void HeightModifier::ScaleFigure(CalCoreModel& model, float factor)
   {
      // Every offset, its bind pose and every stored vertex grow alike, so the
      // posed figure is the same figure factor times as large.
      CalCoreSkeleton& skeleton = *model.getCoreSkeleton();
      // Null bones are skipped rather than treated as an error.
      for (CalCoreBone* bone : skeleton.getVectorCoreBone())
      {
         if (bone != nullptr)
         {
            bone->setTranslation(bone->getTranslation() * factor);
            bone->setTranslationBoneSpace(bone->getTranslationBoneSpace() * factor);
         }
      }
      // Recomputes the skeleton state from the scaled offsets before the vertices are scaled.
      skeleton.calculateState();
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         if (CalCoreMesh* mesh = model.getCoreMesh(id))
         {
            // Scales x, y and z about the origin, matching the scaled bone offsets.
            ForEachVertex(*mesh, [factor](int, int, CalCoreSubmesh::Vertex& vertex) { vertex.position *= factor; });
         }
      }
   }
}
