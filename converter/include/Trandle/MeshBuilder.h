#ifndef TRANDLE_MESHBUILDER_H
#define TRANDLE_MESHBUILDER_H

#include <Trandle/Records.h>

#include <string>
#include <vector>

namespace Trandle
{
   /// A triangle of a mesh: mesh-local ids of its points, in writing order.
   struct Triangle
   {
      int vertices[3];
   };

   /// The mesh of one bone.
   struct Mesh
   {
      std::string name; ///< the bone's name
      int boneIndex = 0;
      std::vector<int> points; ///< skin-point indices; the position is the mesh-local id
      std::vector<Triangle> triangles;
   };

   /// One mesh per bone that has faces, in bone order. A face belongs to every
   /// bone whose name occurs inside one of its three vertex names; a mesh takes
   /// its faces in face order, its points in first-use order and each triangle
   /// (same points, same order) once. Faces must be resolved.
   std::vector<Mesh> BuildMeshes(const std::vector<Bone>& bones, const std::vector<Face>& faces,
                                 const std::vector<SkinPoint>& points);
}

#endif
