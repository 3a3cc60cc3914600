#ifndef MORVEX_OVERLAPPEDVERTEXPAIR_H
#define MORVEX_OVERLAPPEDVERTEXPAIR_H

#include <functional>
#include <string>
#include <vector>

class CalCoreModel;

namespace Morvex
{
   /// One vertex of a core mesh: the mesh's name, the submesh it lies in and
   /// its index within that submesh.
   struct OverlappedVertex
   {
      std::string mesh;
      int submesh;
      int index;
   };

   /// Two coincident vertices kept together while the volume scalers move
   /// meshes: first the vertex of the mesh searched from (source), second the
   /// coincident vertex found in the other mesh (target).
   struct OverlappedVertexPair
   {
      OverlappedVertex first;
      OverlappedVertex second;
   };

   inline bool operator==(const OverlappedVertex& a, const OverlappedVertex& b)
   {
      return a.mesh == b.mesh && a.submesh == b.submesh && a.index == b.index;
   }

   inline bool operator==(const OverlappedVertexPair& a, const OverlappedVertexPair& b)
   {
      return a.first == b.first && a.second == b.second;
   }

   /// Per-axis coincidence tolerances: two vertices coincide when every
   /// coordinate difference (single precision) is within its tolerance, bounds
   /// included.
   struct OverlappedDeviation
   {
      float x;
      float y;
      float z;
   };

   /// Decides, from the first end's mesh name, whether the first end's position
   /// wins over the second's.
   typedef std::function<bool(const std::string& firstMesh)> FirstEndWins;

   /// Gives each pair, in list order, one common position again: the winning
   /// end's position is copied over the other's (positions only). A mesh name
   /// that no longer exists, or a missing submesh on the first end, ends the
   /// restoring; a pair with an index out of range or a missing submesh on the
   /// second end is skipped; bit-identical positions are left alone.
   void RestoreOverlappedVertices(CalCoreModel& model, const std::vector<OverlappedVertexPair>& pairs,
                                  const FirstEndWins& firstEndWins);
}

#endif
