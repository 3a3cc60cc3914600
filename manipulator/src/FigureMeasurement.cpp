#include <Morvex/FigureMeasurement.h>

#include <Morvex/SpecialPointManager.h>

#include "MeshGeometry.h"
#include "SkinnedPose.h"

#include <dtAnim/cal3dmodelwrapper.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>

namespace Morvex
{
   namespace
   {
      const double NOT_MEASURED = std::numeric_limits<double>::quiet_NaN();

      struct MeasureName
      {
         const char* label;
         const char* key;
      };
      const MeasureName NAMES[FigureMeasurement::MEASURE_COUNT] = {
         {"Stature", "stature"},
         {"Eye height", "eye_height"},
         {"Shoulder height", "shoulder_height"},
         {"Elbow height", "elbow_height"},
         {"Crotch height", "crotch_height"},
         {"Knee height", "knee_height"},
         {"Span", "span"},
         {"Shoulder breadth", "shoulder_breadth"},
         {"Hip breadth", "hip_breadth"},
         {"Chest circumference", "chest_circumference"},
         {"Waist circumference", "waist_circumference"},
         {"Hip circumference", "hip_circumference"},
         {"Seam gap", "seam_gap"},
      };

      struct Point2
      {
         double x;
         double y;
         bool operator<(const Point2& other) const { return x < other.x || (x == other.x && y < other.y); }
      };

      double Cross(const Point2& o, const Point2& a, const Point2& b)
      {
         return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
      }

      /// Convex hull, counter-clockwise (monotone chain).
      std::vector<Point2> ConvexHull(std::vector<Point2> points)
      {
         std::sort(points.begin(), points.end());
         if (points.size() < 3)
         {
            return points;
         }
         std::vector<Point2> hull(2 * points.size());
         std::size_t k = 0;
         for (std::size_t i = 0; i < points.size(); ++i)
         {
            while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            {
               --k;
            }
            hull[k++] = points[i];
         }
         for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i)
         {
            while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0.0)
            {
               --k;
            }
            hull[k++] = points[i - 1];
         }
         hull.resize(k - 1);
         return hull;
      }

      double Perimeter(const std::vector<Point2>& hull)
      {
         if (hull.empty())
         {
            return NOT_MEASURED;
         }
         double length = 0.0;
         for (std::size_t i = 0; i < hull.size(); ++i)
         {
            const Point2& a = hull[i];
            const Point2& b = hull[(i + 1) % hull.size()];
            length += std::hypot(b.x - a.x, b.y - a.y);
         }
         return length;
      }

      double HorizontalDistance(const CalVector& a, const CalVector& b)
      {
         return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
      }

      /// Exact bit pattern of a position, so that only vertices on the very
      /// same point share a key.
      struct PositionKey
      {
         std::uint32_t x, y, z;
         bool operator==(const PositionKey& other) const { return x == other.x && y == other.y && z == other.z; }
      };

      /// A reference vertex: its bind-pose position and where the measured
      /// model's posed copy of it lies.
      struct SeamEntry
      {
         PositionKey key;
         std::size_t posed;
         bool operator<(const SeamEntry& other) const
         {
            if (key.x != other.key.x)
            {
               return key.x < other.key.x;
            }
            if (key.y != other.key.y)
            {
               return key.y < other.key.y;
            }
            return key.z < other.key.z;
         }
      };

      PositionKey KeyOf(const CalVector& p)
      {
         // +0.0f folds -0 onto 0, which are the same point.
         const float coordinates[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
         PositionKey key;
         std::memcpy(&key, coordinates, sizeof(key));
         return key;
      }
   }

   FigureMeasurement::FigureMeasurement(dtAnim::Cal3DModelWrapper* model, dtAnim::Cal3DModelWrapper* reference)
      : mFloor(0.0f)
   {
      std::fill(mValues, mValues + MEASURE_COUNT, NOT_MEASURED);
      CalCoreModel* core = model != nullptr ? model->GetCalCoreModel() : nullptr;
      if (core == nullptr || core->getCoreSkeleton() == nullptr)
      {
         return;
      }
      PoseAll(*core);
      MeasureLandmarks(*model);
      MeasureSections(*core);
      CalCoreModel* before = reference != nullptr ? reference->GetCalCoreModel() : nullptr;
      if (before != nullptr)
      {
         MeasureSeams(*core, *before);
      }
   }

   const char* FigureMeasurement::GetLabel(Measure measure)
   {
      return measure >= 0 && measure < MEASURE_COUNT ? NAMES[measure].label : "";
   }

   const char* FigureMeasurement::GetKey(Measure measure)
   {
      return measure >= 0 && measure < MEASURE_COUNT ? NAMES[measure].key : "";
   }

   float FigureMeasurement::MeasurePosedHeight(CalCoreModel& model)
   {
      const std::vector<BoneTransform> bones = PoseTransforms(model);
      VerticalExtent extent;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         if (CalCoreMesh* mesh = model.getCoreMesh(id))
         {
            ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex& vertex) { extent.Add(PosedPosition(bones, vertex).z); });
         }
      }
      return extent.Height();
   }

   void FigureMeasurement::PoseAll(CalCoreModel& model)
   {
      const std::vector<BoneTransform> bones = PoseTransforms(model);
      VerticalExtent extent;
      mStart.assign(model.getCoreMeshCount(), std::vector<std::size_t>());
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* mesh = model.getCoreMesh(id);
         if (mesh == nullptr)
         {
            continue;
         }
         mStart[id].assign(mesh->getCoreSubmeshCount(), 0);
         ForEachVertex(*mesh, [&](int submesh, int index, const CalCoreSubmesh::Vertex& vertex)
         {
            if (index == 0)
            {
               mStart[id][submesh] = mPosed.size();
            }
            mPosed.push_back(PosedPosition(bones, vertex));
            extent.Add(mPosed.back().z);
         });
      }
      mFloor = extent.bottom;
      mValues[STATURE] = extent.Height();
   }

   bool FigureMeasurement::Joint(CalCoreModel& model, const std::string& bone, CalVector& joint) const
   {
      CalCoreSkeleton* skeleton = model.getCoreSkeleton();
      CalCoreBone* found = skeleton != nullptr ? skeleton->getCoreBone(bone) : nullptr;
      if (found == nullptr)
      {
         return false;
      }
      joint = found->getTranslationAbsolute();
      return true;
   }

   void FigureMeasurement::MeasureLandmarks(dtAnim::Cal3DModelWrapper& model)
   {
      CalCoreModel& core = *model.GetCalCoreModel();
      // Mean height above the floor of a joint on both sides.
      auto pairOfJoints = [&](const std::vector<std::string>& left, const std::vector<std::string>& right,
                              std::size_t index, CalVector& l, CalVector& r)
      {
         return index < left.size() && index < right.size() && Joint(core, left[index], l) &&
                Joint(core, right[index], r);
      };
      const std::vector<std::string> leftArm = ArmBoneNames(true);
      const std::vector<std::string> rightArm = ArmBoneNames(false);
      const std::vector<std::string> leftLeg = LegBoneNames(true);
      const std::vector<std::string> rightLeg = LegBoneNames(false);
      CalVector l, r;
      if (pairOfJoints(leftArm, rightArm, 0, l, r))
      {
         mValues[SHOULDER_HEIGHT] = (l.z + r.z) * 0.5 - mFloor;
         mValues[SHOULDER_BREADTH] = HorizontalDistance(l, r);
      }
      if (pairOfJoints(leftArm, rightArm, 1, l, r))
      {
         mValues[ELBOW_HEIGHT] = (l.z + r.z) * 0.5 - mFloor;
      }
      if (pairOfJoints(leftLeg, rightLeg, 1, l, r))
      {
         mValues[KNEE_HEIGHT] = (l.z + r.z) * 0.5 - mFloor;
      }

      // The special points name the vertices of the eyes and fingertips.
      dtCore::RefPtr<SpecialPointManager> points = new SpecialPointManager(&model);
      const std::vector<BoneTransform> bones = PoseTransforms(core);
      std::map<std::string, CalVector> posed;
      for (const SpecialPointMap::value_type& entry : points->GetSpecialPointMap())
      {
         if (const CalCoreSubmesh::Vertex* vertex = entry.second->FindSourceVertex())
         {
            posed[entry.second->GetName()] = PosedPosition(bones, *vertex);
         }
      }
      auto both = [&posed](const char* a, const char* b) { return posed.count(a) > 0 && posed.count(b) > 0; };
      if (both("LeftEye", "RightEye"))
      {
         mValues[EYE_HEIGHT] = (posed["LeftEye"].z + posed["RightEye"].z) * 0.5 - mFloor;
      }
      if (both("LeftMiddleFingertip", "RightMiddleFingertip"))
      {
         mValues[SPAN] = HorizontalDistance(posed["LeftMiddleFingertip"], posed["RightMiddleFingertip"]);
      }
   }

   void FigureMeasurement::MeasureSections(CalCoreModel& core)
   {
      // Meshes a tape goes around: those of the torso and the legs.
      const std::vector<std::string> torso = TorsoBoneNames();
      std::vector<std::string> bones = torso;
      for (bool left : {true, false})
      {
         const std::vector<std::string> leg = LegBoneNames(left);
         bones.insert(bones.end(), leg.begin(), leg.end());
      }
      std::set<int> meshes;
      std::set<int> torsoMeshes;
      for (const std::string& name : bones)
      {
         const int mesh = FindBoneMeshId(core, core.getCoreSkeleton()->getCoreBoneId(name));
         if (mesh >= 0)
         {
            meshes.insert(mesh);
            if (std::find(torso.begin(), torso.end(), name) != torso.end())
            {
               torsoMeshes.insert(mesh);
            }
         }
      }

      float lowestTorso = std::numeric_limits<float>::max();
      for (int id : torsoMeshes)
      {
         for (std::size_t s = 0; s < mStart[id].size(); ++s)
         {
            CalCoreSubmesh* submesh = core.getCoreMesh(id)->getCoreSubmesh(static_cast<int>(s));
            const std::size_t count = submesh != nullptr ? submesh->getVectorVertex().size() : 0;
            for (std::size_t k = 0; k < count; ++k)
            {
               lowestTorso = std::min(lowestTorso, mPosed[mStart[id][s] + k].z);
            }
         }
      }
      if (!torsoMeshes.empty() && lowestTorso != std::numeric_limits<float>::max())
      {
         mValues[CROTCH_HEIGHT] = lowestTorso - mFloor;
      }

      // Section heights: chest midway between the fourth and fifth torso joints,
      // waist at the second, hips at the hip joints.
      enum Section
      {
         CHEST,
         WAIST,
         HIP,
         SECTION_COUNT
      };
      double height[SECTION_COUNT];
      bool wanted[SECTION_COUNT] = {false, false, false};
      CalVector a, b;
      if (torso.size() >= 5 && Joint(core, torso[3], a) && Joint(core, torso[4], b))
      {
         height[CHEST] = (a.z + b.z) * 0.5;
         wanted[CHEST] = true;
      }
      if (torso.size() >= 2 && Joint(core, torso[1], a))
      {
         height[WAIST] = a.z;
         wanted[WAIST] = true;
      }
      CalVector leftHip, rightHip;
      const std::vector<std::string> leftLeg = LegBoneNames(true);
      const std::vector<std::string> rightLeg = LegBoneNames(false);
      if (!leftLeg.empty() && !rightLeg.empty() && Joint(core, leftLeg[0], leftHip) &&
          Joint(core, rightLeg[0], rightHip))
      {
         height[HIP] = (leftHip.z + rightHip.z) * 0.5;
         wanted[HIP] = true;
      }

      // Every face edge that crosses a section's height adds its crossing point.
      std::vector<Point2> points[SECTION_COUNT];
      for (int id : meshes)
      {
         CalCoreMesh* mesh = core.getCoreMesh(id);
         for (std::size_t s = 0; s < mStart[id].size(); ++s)
         {
            CalCoreSubmesh* submesh = mesh->getCoreSubmesh(static_cast<int>(s));
            if (submesh == nullptr)
            {
               continue;
            }
            const int count = static_cast<int>(submesh->getVectorVertex().size());
            const CalVector* posed = mPosed.data() + mStart[id][s];
            for (const CalCoreSubmesh::Face& face : submesh->getVectorFace())
            {
               for (int e = 0; e < 3; ++e)
               {
                  const int i = face.vertexId[e];
                  const int j = face.vertexId[(e + 1) % 3];
                  if (i < 0 || j < 0 || i >= count || j >= count)
                  {
                     continue;
                  }
                  const CalVector& p = posed[i];
                  const CalVector& q = posed[j];
                  for (int c = 0; c < SECTION_COUNT; ++c)
                  {
                     if (wanted[c] && (p.z < height[c]) != (q.z < height[c]))
                     {
                        const double t = (height[c] - p.z) / (static_cast<double>(q.z) - p.z);
                        points[c].push_back(Point2{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
                     }
                  }
               }
            }
         }
      }
      const Measure circumference[SECTION_COUNT] = {CHEST_CIRCUMFERENCE, WAIST_CIRCUMFERENCE, HIP_CIRCUMFERENCE};
      std::vector<Point2> hipHull;
      for (int c = 0; c < SECTION_COUNT; ++c)
      {
         const std::vector<Point2> hull = ConvexHull(points[c]);
         mValues[circumference[c]] = hull.size() >= 3 ? Perimeter(hull) : NOT_MEASURED;
         if (c == HIP)
         {
            hipHull = hull;
         }
      }
      // Hip breadth: the hip section's extent along the line between the hips.
      const double dx = static_cast<double>(leftHip.x) - rightHip.x;
      const double dy = static_cast<double>(leftHip.y) - rightHip.y;
      const double across = std::hypot(dx, dy);
      if (hipHull.size() >= 3 && across > 0.0)
      {
         double lowest = std::numeric_limits<double>::max();
         double highest = -std::numeric_limits<double>::max();
         for (const Point2& p : hipHull)
         {
            const double along = (p.x * dx + p.y * dy) / across;
            lowest = std::min(lowest, along);
            highest = std::max(highest, along);
         }
         mValues[HIP_BREADTH] = highest - lowest;
      }
   }

   void FigureMeasurement::MeasureSeams(CalCoreModel& core, CalCoreModel& reference)
   {
      // Every reference vertex with its place in the measured model (found by
      // mesh name, submesh and index), sorted by its bind-pose position so that
      // vertices on one point lie side by side.
      std::vector<SeamEntry> entries;
      for (int id = 0; id < reference.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* before = reference.getCoreMesh(id);
         const int measured = before != nullptr ? core.getCoreMeshId(before->getName()) : -1;
         if (measured < 0 || measured >= static_cast<int>(mStart.size()))
         {
            continue;
         }
         CalCoreMesh* now = core.getCoreMesh(measured);
         ForEachVertex(*before, [&](int submesh, int index, const CalCoreSubmesh::Vertex& vertex)
         {
            CalCoreSubmesh* current = submesh < now->getCoreSubmeshCount() ? now->getCoreSubmesh(submesh) : nullptr;
            if (current != nullptr && index < static_cast<int>(current->getVectorVertex().size()))
            {
               entries.push_back(SeamEntry{KeyOf(vertex.position), mStart[measured][submesh] + index});
            }
         });
      }
      std::sort(entries.begin(), entries.end());
      double gap = 0.0;
      for (std::size_t i = 1, first = 0; i < entries.size(); ++i)
      {
         if (!(entries[i].key == entries[first].key))
         {
            first = i;
            continue;
         }
         gap = std::max(gap, static_cast<double>((mPosed[entries[i].posed] - mPosed[entries[first].posed]).length()));
      }
      mValues[SEAM_GAP] = gap;
   }
}
