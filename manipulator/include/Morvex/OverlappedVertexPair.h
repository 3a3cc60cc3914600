#ifndef MORVEX_OVERLAPPEDVERTEXPAIR_H
#define MORVEX_OVERLAPPEDVERTEXPAIR_H

#include <cal3d/vector.h>

#include <functional>
#include <string>
#include <vector>

class CalCoreModel;

namespace Morvex
{
   /// One vertex of a core mesh: the mesh's name, the submesh it lies in, its
   /// index within that submesh, and its position when the pair was found.
   struct OverlappedVertex
   {
      std::string mesh;
      int submesh;
      int index;
      CalVector position;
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
      return a.mesh == b.mesh && a.submesh == b.submesh && a.index == b.index && a.position.x == b.position.x &&
             a.position.y == b.position.y && a.position.z == b.position.z;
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

   /// Which end of a pair keeps its position; None leaves the pair as it is.
   enum class SeamWinner
   {
      First,
      Second,
      None
   };

   /// Decides the winner of a pair from the meshes of its two ends.
   typedef std::function<SeamWinner(const std::string& firstMesh, const std::string& secondMesh)> SeamRule;

   /// Whether two positions are bit for bit the same: vertices stored on one point.
   bool SamePosition(const CalVector& a, const CalVector& b);

   /// Makes each pair, in list order, follow its winning end again (positions
   /// only): an end that coincided exactly with the winner when the pair was
   /// found takes the winner's position; one that lay within the tolerances but
   /// apart keeps its offset, moving as far as the winner moved. A mesh name
   /// that no longer exists, or a missing submesh on the first end, ends the
   /// restoring; a pair with an index out of range or a missing submesh on the
   /// second end is skipped; bit-identical positions are left alone.
   void RestoreOverlappedVertices(CalCoreModel& model, const std::vector<OverlappedVertexPair>& pairs,
                                  const SeamRule& winner);
}

#endif
