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
      const int MAXIMUM_CORRECTIONS = 8;

      /// The vertices as posed now, and where a height factor takes them. The
      /// skeleton scales every offset but the feet's: joints above the knees
      /// move to factor times their place, the shanks and feet move rigidly with
      /// their knees. The meshes follow the same map, blended along the shank
      /// from the knee (scaled) to the ankle (moved rigidly): so every segment
      /// stretches with its bones, and vertices that lay on one point stay on
      /// one point.
      class HeightStretch
      {
      public:
         explicit HeightStretch(CalCoreModel& model)
         {
            for (bool left : {true, false})
            {
               const std::vector<std::string> leg = LegBoneNames(left);
               CalCoreSkeleton* skeleton = model.getCoreSkeleton();
               CalCoreBone* knee = leg.size() > 2 ? skeleton->getCoreBone(leg[1]) : nullptr;
               CalCoreBone* ankle = leg.size() > 2 ? skeleton->getCoreBone(leg[2]) : nullptr;
               if (knee != nullptr && ankle != nullptr &&
                   knee->getTranslationAbsolute().z > ankle->getTranslationAbsolute().z)
               {
                  mLegs.push_back(Leg{knee->getTranslationAbsolute(), ankle->getTranslationAbsolute()});
               }
            }
            const std::vector<BoneTransform> bones = PoseTransforms(model);
            for (int id = 0; id < model.getCoreMeshCount(); ++id)
            {
               if (CalCoreMesh* mesh = model.getCoreMesh(id))
               {
                  ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex& vertex)
                  {
                     mPosed.push_back(PosedPosition(bones, vertex));
                     mNormals.push_back(PosedNormal(bones, vertex));
                  });
               }
            }
         }

         /// Height of the figure as posed now.
         float PosedHeight() const
         {
            VerticalExtent extent;
            for (const CalVector& p : mPosed)
            {
               extent.Add(p.z);
            }
            return extent.Height();
         }

         /// Height of the stretched figure, measured as the posed height is.
         float Height(float factor) const
         {
            VerticalExtent extent;
            for (const CalVector& p : mPosed)
            {
               extent.Add(Stretched(p, factor).z);
            }
            return extent.Height();
         }

         /// Stores the stretched figure as the bind pose of the skeleton as it
         /// is posed now, so that skinning shows exactly it.
         void Apply(CalCoreModel& model, float factor) const
         {
            MakePoseTheBindPose(*model.getCoreSkeleton());
            std::size_t next = 0;
            for (int id = 0; id < model.getCoreMeshCount(); ++id)
            {
               if (CalCoreMesh* mesh = model.getCoreMesh(id))
               {
                  ForEachVertex(*mesh, [&](int, int, CalCoreSubmesh::Vertex& vertex)
                  {
                     vertex.position = Stretched(mPosed[next], factor);
                     vertex.normal = mNormals[next];
                     ++next;
                  });
               }
            }
         }

      private:
         struct Leg
         {
            CalVector knee;
            CalVector ankle;
         };

         CalVector Stretched(const CalVector& p, float factor) const
         {
            const Leg* leg = NearestLeg(p);
            if (leg == nullptr || p.z >= leg->knee.z)
            {
               return p * factor;
            }
            const CalVector rigid = p + leg->knee * (factor - 1.0f);
            if (p.z <= leg->ankle.z)
            {
               return rigid;
            }
            const float scaled = (p.z - leg->ankle.z) / (leg->knee.z - leg->ankle.z);
            return p * (factor * scaled) + rigid * (1.0f - scaled);
         }

         /// The leg whose knee is horizontally nearest.
         const Leg* NearestLeg(const CalVector& p) const
         {
            const Leg* nearest = nullptr;
            float best = 0.0f;
            for (const Leg& leg : mLegs)
            {
               const float dx = p.x - leg.knee.x;
               const float dy = p.y - leg.knee.y;
               if (nearest == nullptr || dx * dx + dy * dy < best)
               {
                  nearest = &leg;
                  best = dx * dx + dy * dy;
               }
            }
            return nearest;
         }

         std::vector<Leg> mLegs;
         std::vector<CalVector> mPosed;
         std::vector<CalVector> mNormals;
      };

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
      if (!std::isfinite(height) || height <= 0.0f)
      {
         std::ostringstream message;
         message << "The height " << height << " m cannot be reached: a height must be a positive number of metres.";
         return Refuse(message.str());
      }
      mLastError.clear();
      CalCoreSkeleton* skeleton = GetSkeleton();
      if (skeleton == nullptr)
      {
         return true;
      }
      const HeightStretch stretch(*mModel->GetCalCoreModel());
      const float current = stretch.PosedHeight();
      if (std::fabs(current) <= MEASURABLE_HEIGHT || std::fabs(current - height) <= HEIGHT_TOLERANCE)
      {
         return true;
      }
      // The stretched height is piecewise affine in the factor, so secant
      // steps reach it in one or two corrections. The factor applied is always
      // one whose height was measured.
      double previousFactor = 1.0;
      double previousError = static_cast<double>(current) - height;
      double factor = height / static_cast<double>(current);
      double error = static_cast<double>(stretch.Height(static_cast<float>(factor))) - height;
      for (int step = 1; step < MAXIMUM_CORRECTIONS && std::fabs(error) > CORRECTION_TARGET && error != previousError;
           ++step)
      {
         const double next = factor - error * (factor - previousFactor) / (error - previousError);
         if (!std::isfinite(next))
         {
            break;
         }
         previousFactor = factor;
         previousError = error;
         factor = next;
         error = static_cast<double>(stretch.Height(static_cast<float>(factor))) - height;
      }
      if (!(std::fabs(error) <= HEIGHT_TOLERANCE))
      {
         std::ostringstream message;
         message << "The height " << height << " m cannot be reached by scaling this figure's skeleton; it stays "
                 << current << " m tall.";
         return Refuse(message.str());
      }
      ScaleOffsets(*skeleton, static_cast<float>(factor));
      stretch.Apply(*mModel->GetCalCoreModel(), static_cast<float>(factor));
      return true;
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

   void HeightModifier::ScaleOffsets(CalCoreSkeleton& skeleton, float factor)
   {
      for (CalCoreBone* bone : skeleton.getVectorCoreBone())
      {
         if (bone != nullptr && UNSCALED_BONES.count(bone->getName()) == 0)
         {
            bone->setTranslation(bone->getTranslation() * factor);
         }
      }
      skeleton.calculateState();
   }
}
