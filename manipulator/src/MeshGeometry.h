#ifndef MORVEX_MESHGEOMETRY_H
#define MORVEX_MESHGEOMETRY_H

// Mesh geometry shared by the volume scalers, the extremity shrinker, the seam
// index and the facade: walking vertices, the mesh of a bone, the vertical axis
// of a group of bones, moving a vertex from an axis.

#include <Ostrel/ScaleDirection.h>
#include <Ostrel/TORSO_REGION.h>

#include <Kelvo/Geometry.h>

#include <cal3d/coremesh.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/vector.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

class CalCoreBone;
class CalCoreModel;

namespace Ostrel
{
   class EXPParser;
}

namespace Morvex
{
   /// Calls visit(submesh index, vertex index, vertex) for every vertex of the
   /// mesh: submeshes in order (null ones skipped), vertices in order.
   template <class Visitor>
   void ForEachVertex(CalCoreMesh& mesh, Visitor visit)
   {
      for (int s = 0; s < mesh.getCoreSubmeshCount(); ++s)
      {
         CalCoreSubmesh* submesh = mesh.getCoreSubmesh(s);
         if (submesh == nullptr)
         {
            continue;
         }
         std::vector<CalCoreSubmesh::Vertex>& vertices = submesh->getVectorVertex();
         for (int k = 0; k < static_cast<int>(vertices.size()); ++k)
         {
            visit(s, k, vertices[k]);
         }
      }
   }

   /// Calls visit(position, foot point, t) for every vertex position of the
   /// mesh, with the foot point of the position on the line through a (t = 0)
   /// and b (t = 1); the position may be changed. The line must be an axis.
   template <class Visitor>
   void ForEachVertexOnAxis(CalCoreMesh& mesh, const CalVector& a, const CalVector& b, Visitor visit)
   {
      ForEachVertex(mesh, [&](int, int, CalCoreSubmesh::Vertex& vertex)
      {
         CalVector& p = vertex.position;
         CalVector q;
         float t = 0.0f;
         Kelvo::DistanceToBone(p.x, p.y, p.z, a.x, a.y, a.z, b.x, b.y, b.z, q.x, q.y, q.z, t);
         visit(p, q, t);
      });
   }

   /// Id of the mesh that belongs to the bone: the first mesh (in id order) one
   /// of whose submeshes has its first vertex bound first to the bone. The
   /// search ends with -1 at the first empty submesh or unbound first vertex.
   int FindBoneMeshId(CalCoreModel& model, int boneId);
   /// The mesh of FindBoneMeshId, or null.
   CalCoreMesh* FindBoneMesh(CalCoreModel& model, int boneId);

   /// Where the bone's joint lies in the bind pose the stored vertices are in.
   /// A height change moves the joints of the pose, not these, so scaling the
   /// stored vertices around them stays right whatever the skeleton's size.
   CalVector BindPoseJoint(CalCoreBone& bone);

   /// Bone names of one side's arm or leg, and of the torso, in the order of
   /// the body-region description of the skeleton last validated.
   std::vector<std::string> ArmBoneNames(bool left);
   std::vector<std::string> LegBoneNames(bool left);
   std::vector<std::string> TorsoBoneNames();
   std::vector<std::string> HeadBoneNames();

   /// Lowest and highest vertex of the mesh (a vertex that lowers the minimum is
   /// not tried as maximum; the first of equal extremes is kept).
   void FindLowerUpperZVertex(CalCoreMesh* mesh, CalVector& lower, CalVector& upper);

   /// The axis of a group of bones: lower becomes (x, y of the bind-pose joint
   /// of the bone whose mesh holds the lowest vertex below lower.z, that
   /// vertex's z), upper likewise for the highest vertex above upper.z; both
   /// keep their values otherwise.
   void GetVerticalProjectionLine(CalCoreModel& model, const std::list<std::string>& boneNames,
                                  CalVector& lower, CalVector& upper);

   /// True when the line through a and b has a direction to project on.
   bool IsAxis(const CalVector& a, const CalVector& b);

   /// Moves p away from its foot point q on an axis by scale times its distance
   /// (towards it for a negative scale), along the axes the direction allows.
   void MoveFromAxis(CalVector& p, const CalVector& q, float scale, const Ostrel::ScaleDirection& direction);

   /// Weight of a torso vertex for a region: 1 for the whole torso, the given
   /// upper or lower weight for those parts, 0 for any other value.
   float RegionWeight(Ostrel::TORSO_REGION region, float upperWeight, float lowerWeight);

   /// Every stored vertex position, mesh by mesh, and putting them back.
   std::vector<CalVector> StoredPositions(CalCoreModel& model);
   void RestorePositions(CalCoreModel& model, const std::vector<CalVector>& positions);

   /// Reaches a volume by correcting a radial factor on the measured value:
   /// scale(radial) must start again from the stored figure, scale it by that
   /// relative change of distance from the axes and return the volume it then
   /// measures. Secant steps from the figure as it is (radial 0, volume
   /// current) until the volume is within 0.001 % of wanted.
   void ReachVolume(double current, double wanted, const std::function<double(float)>& scale);

   /// The avatar's weight: the sum of the RAMSIS segment masses, -1 without any.
   float SumSegmentMasses(Ostrel::EXPParser& parser);
}

#endif
