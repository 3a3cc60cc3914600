#include <Morvex/TorsoScaler.h>

#include <Morvex/FigureMeasurement.h>
#include <Morvex/OverlappedVertexIndex.h>

#include <Ostrel/EXPParser.h>
#include <Ostrel/TorsoRegion.h>

#include "MeshGeometry.h"

#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>

#include <cmath>

namespace Morvex
{
   namespace
   {
      /// Neighbouring meshes meet the torso on its very vertices.
      const OverlappedDeviation TORSO_SEAM_TOLERANCE = {0.00001f, 0.00001f, 0.00001f};

      /// The torso's axis runs up the middle of the body: from the root joint
      /// of the torso to the mid-point of the two clavicle joints (the parents
      /// of the shoulder bones), at the heights of the torso's lowest and
      /// highest vertices. A skeleton without both keeps the axis it was given.
      void CentreAxis(CalCoreModel& model, CalVector& lower, CalVector& upper)
      {
         CalCoreSkeleton* skeleton = model.getCoreSkeleton();
         const std::vector<std::string> torso = TorsoBoneNames();
         CalCoreBone* root = torso.empty() ? nullptr : skeleton->getCoreBone(torso.front());
         CalCoreBone* clavicles[2] = {nullptr, nullptr};
         for (int side = 0; side < 2; ++side)
         {
            const std::vector<std::string> arm = ArmBoneNames(side == 0);
            CalCoreBone* shoulder = arm.empty() ? nullptr : skeleton->getCoreBone(arm.front());
            clavicles[side] = shoulder != nullptr ? skeleton->getCoreBone(shoulder->getParentId()) : nullptr;
         }
         if (root == nullptr || clavicles[0] == nullptr || clavicles[1] == nullptr)
         {
            return;
         }
         const CalVector bottom = BindPoseJoint(*root);
         const CalVector top = (BindPoseJoint(*clavicles[0]) + BindPoseJoint(*clavicles[1])) * 0.5f;
         lower.x = bottom.x;
         lower.y = bottom.y;
         upper.x = top.x;
         upper.y = top.y;
      }
   }

   TorsoScaler::TorsoScaler()
      : TorsoScaler(nullptr)
   {
   }

   TorsoScaler::TorsoScaler(dtAnim::Cal3DModelWrapper* model)
      : mParser(Ostrel::EXPParser::GetInstance())
      , mWeight(-1.0f)
   {
      Init(model);
   }

   TorsoScaler::TorsoScaler(const TorsoScaler& other) = default;

   TorsoScaler::~TorsoScaler() = default;

   void TorsoScaler::Init(dtAnim::Cal3DModelWrapper* model)
   {
      mModel = model;
      mWeight = SumSegmentMasses(*mParser);
   }

   float TorsoScaler::GetWeight(dtAnim::Cal3DModelWrapper* model)
   {
      Init(model);
      return mWeight;
   }

   void TorsoScaler::SetWeight(dtAnim::Cal3DModelWrapper* /*model*/, float weight)
   {
      mWeight = weight;
   }

   void TorsoScaler::SetTorsoWeight(float factor, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction)
   {
      dtUtil::Log::GetInstance().LogMessage("Morvex::TorsoScaler::SetTorsoWeight", 112,
         "\n Torso scaling applied...\n", dtUtil::Log::LOG_DEBUG);
      std::list<std::string> names;
      if (GetTorsoNames(names))
      {
         CheckVertexOverlap(names);
         UpdateVertexPositions(names, factor, region, direction);
      }
   }

   void TorsoScaler::SetTorsoVolume(float change, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction)
   {
      CalCoreModel* core = GetCoreModel();
      std::list<std::string> names;
      if (core == nullptr || core->getCoreSkeleton() == nullptr || !GetTorsoNames(names))
      {
         return;
      }
      dtUtil::Log::GetInstance().LogMessage("Morvex::TorsoScaler::SetTorsoVolume", __LINE__,
         "\n Torso scaling applied...\n", dtUtil::Log::LOG_DEBUG);
      CheckVertexOverlap(names);
      const std::vector<CalVector> stored = StoredPositions(*core);
      const double current = FigureMeasurement::MeasureTorsoVolume(*core);
      ReachVolume(current, current * (1.0 + change), [&](float radial)
      {
         RestorePositions(*core, stored);
         UpdateVertexPositions(names, radial, region, direction);
         return FigureMeasurement::MeasureTorsoVolume(*core);
      });
   }

   bool TorsoScaler::GetTorsoNames(std::list<std::string>& names) const
   {
      dtCore::RefPtr<Ostrel::TorsoRegion> torso = new Ostrel::TorsoRegion(nullptr);
      return torso->GetTorsoBoneNameList(names);
   }

   void TorsoScaler::UpdateVertexPositions(std::list<std::string>& boneNames, float factor,
                                           Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction)
   {
      CalCoreModel* coreModel = GetCoreModel();
      if (coreModel == nullptr || coreModel->getCoreSkeleton() == nullptr)
      {
         return;
      }
      CalVector lower(0.0f, 0.0f, 0.0f);
      CalVector upper(0.0f, 0.0f, 0.0f);
      GetVerticalProjectionLine(*coreModel, boneNames, lower, upper);
      CentreAxis(*coreModel, lower, upper);
      // Without an axis there is no foot point: nothing moves, the seams are
      // restored all the same.
      const bool hasAxis = IsAxis(upper, lower);
      for (const std::string& name : boneNames)
      {
         CalCoreMesh* mesh = FindBoneMesh(*coreModel, coreModel->getCoreSkeleton()->getCoreBoneId(name));
         if (mesh == nullptr || !hasAxis)
         {
            continue;
         }
         ForEachVertexOnAxis(*mesh, upper, lower, [&](CalVector& p, const CalVector& q, float t)
         {
            // Only the front of the torso moves: the figure faces -x.
            if (p.x <= lower.x)
            {
               MoveFromAxis(p, q, RegionWeight(region, std::fabs(1.0f - t), t) * factor, direction);
            }
         });
      }
      UpdateOverlappedVerteces();
   }

   void TorsoScaler::CheckVertexOverlap(std::list<std::string>& boneNames)
   {
      mOverlappedVertices.clear();
      CalCoreModel* coreModel = GetCoreModel();
      CalCoreSkeleton* skeleton = coreModel != nullptr ? coreModel->getCoreSkeleton() : nullptr;
      if (skeleton == nullptr)
      {
         return;
      }
      const OverlappedVertexIndex index(*coreModel,
                                        [](const std::string&) { return TORSO_SEAM_TOLERANCE; });
      mTorsoMeshNames.clear();
      for (const std::string& name : boneNames)
      {
         CalCoreMesh* source = skeleton->getCoreBone(name) != nullptr
                                  ? FindBoneMesh(*coreModel, skeleton->getCoreBoneId(name))
                                  : nullptr;
         if (source != nullptr)
         {
            index.AppendPairs(*source, mOverlappedVertices);
            mTorsoMeshNames.insert(source->getName());
         }
      }
   }

   void TorsoScaler::UpdateOverlappedVerteces()
   {
      CalCoreModel* coreModel = GetCoreModel();
      if (coreModel != nullptr)
      {
         // The torso mesh keeps its position and its neighbours follow. Two torso
         // vertices were both placed by the scaling itself: where they coincided
         // they moved alike, and one that lay up to the x tolerance away from a
         // moved one must not be pulled onto it (it would leave its place in the
         // mesh, or move although it lies in front of the axis).
         RestoreOverlappedVertices(*coreModel, mOverlappedVertices,
                                   [this](const std::string&, const std::string& second)
                                   {
                                      return mTorsoMeshNames.count(second) > 0 ? SeamWinner::None
                                                                                : SeamWinner::First;
                                   });
      }
   }

   CalCoreModel* TorsoScaler::GetCoreModel() const
   {
      return mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
   }
}
