#ifndef MORVEX_SKINNEDPOSE_H
#define MORVEX_SKINNEDPOSE_H

// Where the skeleton's pose puts the stored (bind-pose) vertices, computed as
// the renderer skins them, and making a pose the new bind pose.

#include <cal3d/coresubmesh.h>
#include <cal3d/vector.h>

#include <cmath>
#include <vector>

class CalCoreModel;
class CalCoreSkeleton;

namespace Morvex
{
   /// Rigid transform of one bone from the bind pose into its pose: a rotation
   /// (as the images of the three axes) and a translation.
   struct BoneTransform
   {
      CalVector column[3];
      CalVector translation;

      CalVector Rotate(const CalVector& v) const { return column[0] * v.x + column[1] * v.y + column[2] * v.z; }
      CalVector Apply(const CalVector& p) const { return Rotate(p) + translation; }
   };

   /// Vertical extent of a figure including the plane z = 0: the height of a
   /// figure standing around its origin, or of one standing on the plane.
   struct VerticalExtent
   {
      float top = 0.0f;
      float bottom = 0.0f;

      void Add(float z)
      {
         top = z > top ? z : top;
         bottom = z < bottom ? z : bottom;
      }
      float Height() const { return std::fabs(top) + std::fabs(bottom); }
   };

   /// One transform per core bone, by bone id; a missing bone moves nothing to
   /// the origin and turns nothing (its influences add nothing).
   std::vector<BoneTransform> PoseTransforms(CalCoreModel& model);

   /// The vertex's posed position: its influences' transforms weighted, not
   /// normalised, as the renderer does; a vertex without influences stays.
   CalVector PosedPosition(const std::vector<BoneTransform>& bones, const CalCoreSubmesh::Vertex& vertex);
   /// The vertex's normal turned the same way.
   CalVector PosedNormal(const std::vector<BoneTransform>& bones, const CalCoreSubmesh::Vertex& vertex);

   /// Makes every bone's current absolute pose its bind pose, so that skinning
   /// leaves the stored vertices where they are.
   void MakePoseTheBindPose(CalCoreSkeleton& skeleton);
}

#endif
