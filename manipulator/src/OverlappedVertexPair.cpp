/*
 * Brings the two vertices of each recorded seam pair back together after the meshes changed. For
 * every pair whose current positions differ, a rule picks the winning mesh, and the other vertex
 * follows the winner's movement. Meshes are found by name through a cache holding the last lookup
 * per side. The rule is asked again only when the mesh names differ from the last decided pair. A
 * pair naming a missing mesh or a missing first submesh ends the pass, while other stale indices
 * skip only that pair.
 */
#include <Morvex/OverlappedVertexPair.h>

#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>

namespace Morvex
{
   namespace
   {
      /// Looks meshes up by name, remembering the last answer: the pairs come in
      /// long runs naming the same two meshes.
      class MeshByName
      {
      public:
         explicit MeshByName(CalCoreModel& model)
            : mModel(model)
         {
         }

         CalCoreMesh* Find(const std::string& name)
         {
            // mValid forces a lookup on the first call, whatever the name.
            if (!mValid || name != mName)
            {
               mName = name;
               // The answer is cached even when null, so a repeated unknown name is not looked up
               // again.
               mMesh = mModel.getCoreMesh(mModel.getCoreMeshId(name));
               mValid = true;
            }
            return mMesh;
         }

      private:
         CalCoreModel& mModel;
         bool mValid = false;
         std::string mName;
         CalCoreMesh* mMesh = nullptr;
      };

      CalCoreSubmesh* FindSubmesh(CalCoreMesh& mesh, int submesh)
      {
         // A stale submesh index yields null here instead of reaching getCoreSubmesh.
         return submesh >= 0 && submesh < mesh.getCoreSubmeshCount() ? mesh.getCoreSubmesh(submesh) : nullptr;
      }

      bool InRange(const std::vector<CalCoreSubmesh::Vertex>& vertices, int index)
      {
         return index >= 0 && index < static_cast<int>(vertices.size());
      }

      /// Where a follower goes when its winner moved from winnerWas to winnerNow.
      CalVector Follow(const CalVector& followerWas, const CalVector& winnerWas, const CalVector& winnerNow)
      {
         // The pair's recorded positions are compared, not the current ones.
         if (SamePosition(followerWas, winnerWas))
         {
            return winnerNow; // a closed seam stays closed, bit for bit
         }
         // Otherwise the follower keeps its offset: a winner moved from (1, 0, 0) to (2, 0, 0)
         // takes a follower at (1, 0.01, 0) to (2, 0.01, 0).
         return followerWas + (winnerNow - winnerWas);
      }
   }

   bool SamePosition(const CalVector& a, const CalVector& b)
   {
      return a.x == b.x && a.y == b.y && a.z == b.z;
   }

   void RestoreOverlappedVertices(CalCoreModel& model, const std::vector<OverlappedVertexPair>& pairs,
                                  const SeamRule& winner)
   {
      MeshByName firstMeshes(model);
      MeshByName secondMeshes(model);
      // The rule is asked once per run of pairs between the same two meshes.
      const OverlappedVertexPair* decided = nullptr;
      SeamWinner winning = SeamWinner::None;
      for (const OverlappedVertexPair& pair : pairs)
      {
         CalCoreMesh* meshA = firstMeshes.Find(pair.first.mesh);
         CalCoreMesh* meshB = secondMeshes.Find(pair.second.mesh);
         if (meshA == nullptr || meshB == nullptr)
         {
            return; // the model changed under the list: later pairs may be stale too
         }
         CalCoreSubmesh* submeshA = FindSubmesh(*meshA, pair.first.submesh);
         if (submeshA == nullptr)
         {
            return;
         }
         CalCoreSubmesh* submeshB = FindSubmesh(*meshB, pair.second.submesh);
         if (submeshB == nullptr)
         {
            continue;
         }
         std::vector<CalCoreSubmesh::Vertex>& verticesA = submeshA->getVectorVertex();
         std::vector<CalCoreSubmesh::Vertex>& verticesB = submeshB->getVectorVertex();
         if (!InRange(verticesA, pair.first.index) || !InRange(verticesB, pair.second.index))
         {
            continue;
         }
         CalVector& positionA = verticesA[pair.first.index].position;
         CalVector& positionB = verticesB[pair.second.index].position;
         // Pairs already together need no rule call and no move.
         if (SamePosition(positionA, positionB))
         {
            continue;
         }
         // decided points into pairs, which stays unchanged through the loop, so the pointer
         // remains valid.
         if (decided == nullptr || decided->first.mesh != pair.first.mesh ||
             decided->second.mesh != pair.second.mesh)
         {
            decided = &pair;
            winning = winner(pair.first.mesh, pair.second.mesh);
         }
         // Any answer other than First or Second moves neither vertex.
         if (winning == SeamWinner::First)
         {
            positionB = Follow(pair.second.position, pair.first.position, positionA);
         }
         else if (winning == SeamWinner::Second)
         {
            positionA = Follow(pair.first.position, pair.second.position, positionB);
         }
      }
   }
}
