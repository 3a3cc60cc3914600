/*
 * Thickens or thins a cal3d figure by moving each limb and torso mesh's vertices relative to an
 * axis through its bones, while keeping the seams between meshes closed. Each public scaling call
 * first gathers pairs of vertices that lie together across meshes
 * (BuildOverlappedResizedVerticesList). It then scales, recording every mesh it moved in
 * mResizedMeshNames, and then pulls each remaining pair back together (UpdateOverlappedVerteces),
 * where a scaled mesh's vertex normally decides the position. Torso scaling hands its region and
 * axes to the per-vertex step through mTorsoMode, mTorsoRegion and mScaleDirection. SetTotalVolume
 * repeats the whole-body scaling from stored positions until the measured volume meets a target.
 */
#include <Morvex/BodyScaler.h>

#include <Morvex/FigureMeasurement.h>
#include <Morvex/OverlappedVertexIndex.h>

#include <Ostrel/ArmRegion.h>
#include <Ostrel/EXPParser.h>
#include <Ostrel/LegRegion.h>
#include <Ostrel/TorsoRegion.h>

#include "MeshGeometry.h"

#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace Morvex
{
   namespace
   {
      // Default per-axis distance within which two vertices count as one seam point; the x
      // component is replaced per target mesh in BuildOverlappedResizedVerticesList.
      const float SEAM_TOLERANCE = 0.000001f;
      /// The pelvis mesh's seams are matched loosely along x.
      const float PELVIS_SEAM_TOLERANCE_X = 0.1f;
      // Scaling on all three axes, used for limbs and for torso scaling inside whole-body passes.
      const Ostrel::ScaleDirection ALL_AXES = {true, true, true};

      bool IsOneOf(const std::string& name, const std::set<std::string>& names)
      {
         return names.count(name) > 0;
      }
   }

   // Starts with torso mode off and mDeviation at SEAM_TOLERANCE on every axis; the parser is
   // taken from EXPParser::GetInstance().
   BodyScaler::BodyScaler(dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
      , mParser(Ostrel::EXPParser::GetInstance())
      , mDeviation{SEAM_TOLERANCE, SEAM_TOLERANCE, SEAM_TOLERANCE}
      , mTorsoMode(false)
      , mTorsoRegion(Ostrel::TORSO_TOTAL)
      , mScaleDirection(ALL_AXES)
   {
   }

   BodyScaler::BodyScaler(const BodyScaler& other) = default;

   BodyScaler& BodyScaler::operator=(const BodyScaler& other) = default;

   BodyScaler::~BodyScaler() = default;

   void BodyScaler::SetTotalWeight(float factor)
   {
      dtUtil::Log::GetInstance().LogMessage("Morvex::BodyScaler::SetTotalWeight", 98,
         "\n Total avatr rescale applied.\n", dtUtil::Log::LOG_DEBUG);
      ScaleKeepingSeams([this, factor]() { ScaleWholeBody(factor); });
   }

   // Target volume is current * (1 + change): a volume of 0.070 with change 0.1 gives 0.077.
   // ReachVolume calls the lambda with trial radial factors; each trial first restores the stored
   // vertex positions so factors never compound, and clears mResizedMeshNames so seam winners
   // reflect only that trial.
   void BodyScaler::SetTotalVolume(float change)
   {
      CalCoreModel* core = GetCoreModel();
      if (core == nullptr || core->getCoreSkeleton() == nullptr)
      {
         return;
      }
      dtUtil::Log::GetInstance().LogMessage("Morvex::BodyScaler::SetTotalVolume", __LINE__,
         "\n Total avatr rescale applied.\n", dtUtil::Log::LOG_DEBUG);
      // The seams are gathered once, on the figure every try starts from.
      mResizedMeshNames.clear();
      mOverlappedVertices.clear();
      BuildOverlappedResizedVerticesList();
      // Taken after the seam pairs are gathered and before any scaling.
      const std::vector<CalVector> stored = StoredPositions(*core);
      const double current = FigureMeasurement::MeasureBodyVolume(*core);
      ReachVolume(current, current * (1.0 + change), [&](float radial)
      {
         RestorePositions(*core, stored);
         mResizedMeshNames.clear();
         ScaleWholeBody(radial);
         UpdateOverlappedVerteces();
         return FigureMeasurement::MeasureBodyVolume(*core);
      });
   }

   // Both arms, the whole torso on all axes, then both legs; each mesh is scaled by factor about
   // its own bone axis.
   void BodyScaler::ScaleWholeBody(float factor)
   {
      ScaleArm(true, factor);
      ScaleArm(false, factor);
      ScaleTorso(factor, Ostrel::TORSO_TOTAL, ALL_AXES);
      ScaleLeg(true, factor);
      ScaleLeg(false, factor);
   }

   void BodyScaler::SetTorsoWeight(float factor, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction)
   {
      ScaleKeepingSeams([this, factor, region, direction]() { ScaleTorso(factor, region, direction); });
   }

   // Seam pairs must be gathered before scale() runs, while their vertices still coincide; both
   // lists are cleared first because they are only ever appended to. UpdateOverlappedVerteces then
   // relies on the mesh names scale() recorded.
   template <class Scaling>
   void BodyScaler::ScaleKeepingSeams(Scaling scale)
   {
      mResizedMeshNames.clear();
      mOverlappedVertices.clear();
      BuildOverlappedResizedVerticesList();
      scale();
      UpdateOverlappedVerteces();
   }

   // Each arm bone that has a child and a mesh is scaled about the line between its joint and its
   // first child's joint, both in the bind pose; meshes named HAL and HAR are skipped.
   void BodyScaler::ScaleArm(bool left, float factor)
   {
      CalCoreModel* coreModel = GetCoreModel();
      CalCoreSkeleton* skeleton = coreModel != nullptr ? coreModel->getCoreSkeleton() : nullptr;
      if (skeleton == nullptr)
      {
         return;
      }
      dtCore::RefPtr<Ostrel::ArmRegion> arm = new Ostrel::ArmRegion(nullptr);
      std::list<std::string> names;
      arm->GetArmBoneNameList(names, left, !left);
      for (const std::string& name : names)
      {
         CalCoreBone* bone = skeleton->getCoreBone(name);
         // A bone without a child has no segment axis: it is left as it is.
         if (bone == nullptr || bone->getListChildId().empty())
         {
            continue;
         }
         CalCoreBone* child = skeleton->getCoreBone(bone->getListChildId().front());
         CalCoreMesh* mesh = GetDirectAssociatedMesh(skeleton->getCoreBoneId(name));
         if (child == nullptr || mesh == nullptr || IsOneOf(mesh->getName(), {"HAL", "HAR"}))
         {
            continue;
         }
         CalVector end = BindPoseJoint(*bone);
         CalVector start = BindPoseJoint(*child);
         UpdateVertexPositionsUniform(mesh, end, start, factor);
      }
   }

   // Legs share one axis for all their meshes, taken from the projection line of the whole bone
   // list; meshes named FBR, FUR, FBL and FUL are left unscaled.
   void BodyScaler::ScaleLeg(bool left, float factor)
   {
      CalCoreModel* coreModel = GetCoreModel();
      if (coreModel == nullptr || coreModel->getCoreSkeleton() == nullptr)
      {
         return;
      }
      dtCore::RefPtr<Ostrel::LegRegion> leg = new Ostrel::LegRegion(nullptr);
      std::list<std::string> names;
      leg->GetLegBoneNameList(names, left, !left);
      if (names.empty())
      {
         return;
      }
      CalVector lower(0.0f, 0.0f, 0.0f);
      CalVector upper(0.0f, 0.0f, 0.0f);
      GetVerticalProjectionLine(*coreModel, names, lower, upper);
      // One vertical line for the whole leg, even where it is bent.
      lower.x = upper.x;
      lower.y = upper.y;
      for (const std::string& name : names)
      {
         CalCoreMesh* mesh = GetDirectAssociatedMesh(coreModel->getCoreSkeleton()->getCoreBoneId(name));
         if (mesh != nullptr && !IsOneOf(mesh->getName(), {"FBR", "FUR", "FBL", "FUL"}))
         {
            UpdateVertexPositionsUniform(mesh, upper, lower, factor);
         }
      }
   }

   // The torso fields are set before any mesh is scaled because the per-vertex lambda in
   // UpdateVertexPositionsUniform reads them. mTorsoMode is cleared afterwards so later limb
   // scaling uses the plain factor, while mTorsoRegion and mScaleDirection keep their last values.
   void BodyScaler::ScaleTorso(float factor, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction)
   {
      CalCoreModel* coreModel = GetCoreModel();
      if (coreModel == nullptr || coreModel->getCoreSkeleton() == nullptr)
      {
         return;
      }
      dtCore::RefPtr<Ostrel::TorsoRegion> torso = new Ostrel::TorsoRegion(nullptr);
      std::list<std::string> names;
      torso->GetTorsoBoneNameList(names);
      if (names.empty())
      {
         return;
      }
      mTorsoMode = true;
      mTorsoRegion = region;
      mScaleDirection = direction;
      CalVector lower(0.0f, 0.0f, 0.0f);
      CalVector upper(0.0f, 0.0f, 0.0f);
      GetVerticalProjectionLine(*coreModel, names, lower, upper);
      for (const std::string& name : names)
      {
         // A bone without a mesh yields null here, which UpdateVertexPositionsUniform skips.
         UpdateVertexPositionsUniform(GetDirectAssociatedMesh(coreModel->getCoreSkeleton()->getCoreBoneId(name)),
                                      upper, lower, factor);
      }
      mTorsoMode = false;
   }

   float BodyScaler::GetWeight() const
   {
      return SumSegmentMasses(*mParser);
   }

   // The name is recorded before any vertex moves so that seam handling treats the mesh as scaled;
   // a mesh reached through several bones is recorded and scaled once per call. In torso mode each
   // vertex's factor is multiplied by RegionWeight for the chosen region, given t and |1 − t|, and
   // mScaleDirection is passed in place of ALL_AXES.
   void BodyScaler::UpdateVertexPositionsUniform(CalCoreMesh* mesh, CalVector& end, CalVector& start, float factor)
   {
      // Without an axis (both points equal) there is no foot point to move from:
      // the mesh stays as it is and counts as not scaled.
      if (mesh == nullptr || !IsAxis(start, end))
      {
         return;
      }
      mResizedMeshNames.push_back(mesh->getName());
      ForEachVertexOnAxis(*mesh, start, end, [this, factor](CalVector& p, const CalVector& q, float t)
      {
         if (mTorsoMode)
         {
            MoveFromAxis(p, q, RegionWeight(mTorsoRegion, t, std::fabs(1.0f - t)) * factor, mScaleDirection);
         }
         else
         {
            MoveFromAxis(p, q, factor, ALL_AXES);
         }
      });
   }

   // Null when the model wrapper is gone or FindBoneMesh finds no mesh for the bone.
   CalCoreMesh* BodyScaler::GetDirectAssociatedMesh(int boneId) const
   {
      CalCoreModel* coreModel = GetCoreModel();
      return coreModel != nullptr ? FindBoneMesh(*coreModel, boneId) : nullptr;
   }

   CalCoreModel* BodyScaler::GetCoreModel() const
   {
      return mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
   }

   // Collects pairs of coinciding vertices into mOverlappedVertices. The tolerance lambda copies
   // mDeviation and sets its x per target mesh: PELVIS_SEAM_TOLERANCE_X for BEC, SEAM_TOLERANCE
   // for all others.
   void BodyScaler::BuildOverlappedResizedVerticesList()
   {
      CalCoreModel* coreModel = GetCoreModel();
      if (coreModel == nullptr)
      {
         return;
      }
      const OverlappedDeviation deviation = mDeviation;
      const OverlappedVertexIndex index(*coreModel, [deviation](const std::string& target)
      {
         OverlappedDeviation tolerance = deviation;
         tolerance.x = target == "BEC" ? PELVIS_SEAM_TOLERANCE_X : SEAM_TOLERANCE;
         return tolerance;
      });
      // Every ordered pair of meshes, each mesh against itself too.
      for (int id = 0; id < coreModel->getCoreMeshCount(); ++id)
      {
         CalCoreMesh* source = coreModel->getCoreMesh(id);
         if (source != nullptr)
         {
            index.AppendPairs(*source, mOverlappedVertices);
         }
      }
   }

   // Pairs scaled apart are dropped first, so only pairs that should still meet are pulled
   // together. The winner rule looks only at the first mesh of a pair: SeamWinner::First when it
   // wins, otherwise Second, whatever the second mesh is.
   void BodyScaler::UpdateOverlappedVerteces()
   {
      CalCoreModel* coreModel = GetCoreModel();
      if (coreModel != nullptr)
      {
         DropPairsScaledApart();
         RestoreOverlappedVertices(*coreModel, mOverlappedVertices, [this](const std::string& first, const std::string&)
         {
            return IsWinningMesh(first) ? SeamWinner::First : SeamWinner::Second;
         });
      }
   }

   void BodyScaler::DropPairsScaledApart()
   {
      // Two vertices of scaled meshes that merely lay near each other (the
      // pelvis matches loosely along x, so its vertices find their mirror
      // images across the body's axis) were both placed by the scaling itself:
      // moving one by the other's displacement would push it off its place.
      // Pairs that coincided are kept, so seams between scaled parts close.
      const std::set<std::string> resized(mResizedMeshNames.begin(), mResizedMeshNames.end());
      // A pair is erased only when its positions differ and both of its meshes were scaled;
      // remove_if plus erase compacts the vector in place.
      const auto scaledApart = [&resized](const OverlappedVertexPair& pair) {
         return !SamePosition(pair.first.position, pair.second.position) && IsOneOf(pair.first.mesh, resized) &&
                IsOneOf(pair.second.mesh, resized);
      };
      mOverlappedVertices.erase(std::remove_if(mOverlappedVertices.begin(), mOverlappedVertices.end(), scaledApart),
                                mOverlappedVertices.end());
   }

   // mResizedMeshNames may hold duplicates; only presence matters, so a linear search is enough.
   bool BodyScaler::IsWinningMesh(const std::string& meshName) const
   {
      // Shanks and forearms always follow their neighbours; other scaled meshes
      // keep their positions, unscaled ones follow.
      if (IsOneOf(meshName, {"USL", "USR", "UAL", "UAR"}))
      {
         return false;
      }
      return std::find(mResizedMeshNames.begin(), mResizedMeshNames.end(), meshName) != mResizedMeshNames.end();
   }
}
