/*
 * Geometry helpers for cal3d core models that the scaling code builds on. They find the mesh bound
 * to a bone by the first influence of a submesh's first vertex, the bone's joint in the bind pose,
 * and the z extremes of a mesh. From those extremes they build a vertical axis for a group of
 * bones, and they move vertices away from such an axis. StoredPositions and RestorePositions walk
 * meshes, submeshes and vertices in the same order, so a snapshot only fits a model whose meshes
 * and vertex counts are unchanged. ReachVolume drives a caller's scale function with secant steps
 * until it measures the wanted volume.
 */
#include "MeshGeometry.h"

#include <Ostrel/ArmRegion.h>
#include <Ostrel/EXPParser.h>
#include <Ostrel/HeadRegion.h>
#include <Ostrel/LegRegion.h>
#include <Ostrel/TorsoRegion.h>
#include <dtCore/refptr.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/quaternion.h>

#include <cmath>

namespace Morvex
{
   int FindBoneMeshId(CalCoreModel& model, int boneId)
   {
      // A negative id can match no influence, so it returns -1 without scanning.
      if (boneId < 0)
      {
         return -1;
      }
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* mesh = model.getCoreMesh(id);
         if (mesh == nullptr)
         {
            continue;
         }
         for (int s = 0; s < mesh->getCoreSubmeshCount(); ++s)
         {
            CalCoreSubmesh* submesh = mesh->getCoreSubmesh(s);
            if (submesh == nullptr)
            {
               continue;
            }
            std::vector<CalCoreSubmesh::Vertex>& vertices = submesh->getVectorVertex();
            if (vertices.empty() || vertices.front().vectorInfluence.empty())
            {
               return -1;
            }
            // Only the first influence of the first vertex is compared; a submesh whose first
            // vertex names the bone in a later influence does not count.
            if (vertices.front().vectorInfluence.front().boneId == boneId)
            {
               return id;
            }
         }
      }
      return -1;
   }

   CalCoreMesh* FindBoneMesh(CalCoreModel& model, int boneId)
   {
      const int id = FindBoneMeshId(model, boneId);
      return id < 0 ? nullptr : model.getCoreMesh(id);
   }

   CalVector BindPoseJoint(CalCoreBone& bone)
   {
      // Bone space takes a bind-pose point p to p * rotation + translation; the
      // joint is the point that goes to the origin.
      CalQuaternion inverse = bone.getRotationBoneSpace();
      // For a unit rotation the conjugate is its inverse; solving p * r + t = 0 gives p = (-t) *
      // conj(r).
      inverse.conjugate();
      // E.g. identity rotation and translation (0, 0, -5): the joint is (0, 0, 5).
      CalVector joint = CalVector(0.0f, 0.0f, 0.0f) - bone.getTranslationBoneSpace();
      joint *= inverse;
      return joint;
   }

   std::vector<std::string> ArmBoneNames(bool left)
   {
      // The region is built without an owner just to read its name list, and the RefPtr releases
      // it on return.
      dtCore::RefPtr<Ostrel::ArmRegion> region = new Ostrel::ArmRegion(nullptr);
      std::list<std::string> names;
      region->GetArmBoneNameList(names, left, !left);
      return std::vector<std::string>(names.begin(), names.end());
   }

   std::vector<std::string> LegBoneNames(bool left)
   {
      dtCore::RefPtr<Ostrel::LegRegion> region = new Ostrel::LegRegion(nullptr);
      std::list<std::string> names;
      region->GetLegBoneNameList(names, left, !left);
      return std::vector<std::string>(names.begin(), names.end());
   }

   std::vector<std::string> TorsoBoneNames()
   {
      dtCore::RefPtr<Ostrel::TorsoRegion> region = new Ostrel::TorsoRegion(nullptr);
      std::list<std::string> names;
      region->GetTorsoBoneNameList(names);
      return std::vector<std::string>(names.begin(), names.end());
   }

   std::vector<std::string> HeadBoneNames()
   {
      dtCore::RefPtr<Ostrel::HeadRegion> region = new Ostrel::HeadRegion(nullptr);
      std::list<std::string> names;
      region->GetHeadBoneNameList(names);
      return std::vector<std::string>(names.begin(), names.end());
   }

   void FindLowerUpperZVertex(CalCoreMesh* mesh, CalVector& lower, CalVector& upper)
   {
      // A null mesh leaves lower and upper as the caller passed them, as does a mesh with no
      // vertices.
      if (mesh == nullptr)
      {
         return;
      }
      float minimum = 2147483648.0f;
      float maximum = -2147483648.0f;
      ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex& vertex)
      {
         const CalVector& p = vertex.position;
         // Only z is compared, but the whole position is copied. E.g. z values 3, 1, 5: lower ends
         // as the vertex at 1 and upper as the one at 5, since 3 only lowered the minimum.
         if (p.z < minimum)
         {
            minimum = p.z;
            lower = p;
         }
         else if (p.z > maximum)
         {
            maximum = p.z;
            upper = p;
         }
      });
   }

   void GetVerticalProjectionLine(CalCoreModel& model, const std::list<std::string>& boneNames,
                                  CalVector& lower, CalVector& upper)
   {
      CalCoreSkeleton* skeleton = model.getCoreSkeleton();
      if (skeleton == nullptr)
      {
         return;
      }
      // The working extremes carry over from bone to bone.
      CalVector lowest(0.0f, 0.0f, 0.0f);
      CalVector highest(0.0f, 0.0f, 0.0f);
      for (const std::string& name : boneNames)
      {
         CalCoreBone* bone = skeleton->getCoreBone(name);
         // Names the skeleton lacks, and bones with no mesh, are skipped; past this check bone is
         // non-null.
         CalCoreMesh* mesh = bone != nullptr ? FindBoneMesh(model, skeleton->getCoreBoneId(name)) : nullptr;
         if (mesh == nullptr)
         {
            continue;
         }
         FindLowerUpperZVertex(mesh, lowest, highest);
         const CalVector joint = BindPoseJoint(*bone);
         // The extreme's z is kept, but x and y come from the joint, so both ends lie on a
         // vertical line through joints. E.g. lower.z = 0 on entry, a vertex at z = -0.9 and a
         // joint with x, y = 0.1, 0.2 give lower = (0.1, 0.2, -0.9).
         if (lowest.z < lower.z)
         {
            lower = CalVector(joint.x, joint.y, lowest.z);
         }
         if (highest.z > upper.z)
         {
            upper = CalVector(joint.x, joint.y, highest.z);
         }
      }
   }

   bool IsAxis(const CalVector& a, const CalVector& b)
   {
      // The same single-precision sum the projection divides by.
      const float dx = b.x - a.x;
      const float dy = b.y - a.y;
      const float dz = b.z - a.z;
      const float lengthSquared = dx * dx + dy * dy + dz * dz;
      // Equal points give 0, and huge or non-finite coordinates give infinity or NaN; both return
      // false.
      return lengthSquared > 0.0f && std::isfinite(lengthSquared);
   }

   void MoveFromAxis(CalVector& p, const CalVector& q, float scale, const Ostrel::ScaleDirection& direction)
   {
      // Coordinates on axes the direction does not allow keep their value.
      if (direction.x)
      {
         // p - (q - p) * scale is p + (p - q) * scale. E.g. p.x = 2, q.x = 1, scale 0.1: 2 + 0.1 =
         // 2.1, a tenth further out.
         p.x = p.x - (q.x - p.x) * scale;
      }
      if (direction.y)
      {
         p.y = p.y - (q.y - p.y) * scale;
      }
      if (direction.z)
      {
         p.z = p.z - (q.z - p.z) * scale;
      }
   }

   float RegionWeight(Ostrel::TORSO_REGION region, float upperWeight, float lowerWeight)
   {
      switch (region)
      {
      case Ostrel::TORSO_TOTAL:
         return 1.0f;
      case Ostrel::TORSO_UPPER:
         return upperWeight;
      case Ostrel::TORSO_LOWER:
         return lowerWeight;
      }
      // Reached only for values outside the three named regions.
      return 0.0f;
   }

   float SumSegmentMasses(Ostrel::EXPParser& parser)
   {
      const std::map<std::string, float>& masses = parser.GetBoneMassMap();
      // An empty map gives -1; any other map starts from 0.
      float weight = masses.empty() ? -1.0f : 0.0f;
      for (const auto& mass : masses)
      {
         weight += mass.second;
      }
      return weight;
   }

   std::vector<CalVector> StoredPositions(CalCoreModel& model)
   {
      std::vector<CalVector> positions;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         if (CalCoreMesh* mesh = model.getCoreMesh(id))
         {
            // The order is mesh id, then submesh, then vertex, as ForEachVertex walks; null meshes
            // add nothing.
            ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex& vertex) { positions.push_back(vertex.position); });
         }
      }
      return positions;
   }

   void RestorePositions(CalCoreModel& model, const std::vector<CalVector>& positions)
   {
      std::size_t next = 0;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         if (CalCoreMesh* mesh = model.getCoreMesh(id))
         {
            // positions is indexed without a check, so it must hold at least one entry per vertex
            // in this same order.
            ForEachVertex(*mesh, [&](int, int, CalCoreSubmesh::Vertex& vertex) { vertex.position = positions[next++]; });
         }
      }
   }

   void ReachVolume(double current, double wanted, const std::function<double(float)>& scale)
   {
      // Relative: wanted 2000 gives a tolerance of 0.02.
      const double tolerance = wanted * 0.00001;
      const int maximumSteps = 8;
      // The negated comparisons also reject NaN; in these cases scale is never called.
      if (!(current > 0.0) || !(wanted > 0.0) || std::fabs(current - wanted) <= tolerance)
      {
         return;
      }
      // Distances from the axes grow with the square root of the volume.
      double previousRadial = 0.0;
      double previousVolume = current;
      // First guess from the square-root law: current 100 and wanted 121 give sqrt(1.21) - 1 =
      // 0.1.
      double radial = std::sqrt(wanted / current) - 1.0;
      double volume = scale(static_cast<float>(radial));
      // At most eight corrections follow the first guess, so scale runs at most nine times; the
      // figure keeps the last scaling tried even if the tolerance is not met.
      for (int step = 0; step < maximumSteps && std::fabs(volume - wanted) > tolerance; ++step)
      {
         // Secant through the last two (radial, volume) points, starting from (0, current). Equal
         // volumes or equal radials make the step non-finite, which stops the search with the last
         // scaling kept.
         const double next = radial - (volume - wanted) * (radial - previousRadial) / (volume - previousVolume);
         if (!std::isfinite(next))
         {
            return;
         }
         previousRadial = radial;
         previousVolume = volume;
         radial = next;
         volume = scale(static_cast<float>(radial));
      }
   }
}
