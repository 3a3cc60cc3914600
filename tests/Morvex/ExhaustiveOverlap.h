#ifndef ZEMBRIN_TESTS_EXHAUSTIVEOVERLAP_H
#define ZEMBRIN_TESTS_EXHAUSTIVEOVERLAP_H

// The overlap gathering by comparing every vertex with every vertex: the
// reference that the indexed gathering must reproduce pair for pair.

#include <Morvex/OverlappedVertexPair.h>

#include <cal3d/cal3d.h>

#include <cmath>
#include <functional>
#include <vector>

namespace ZembrinTest
{
   typedef std::function<Morvex::OverlappedDeviation(const std::string& targetMesh)> ToleranceRule;

   /// First vertex of target (submeshes and vertices in order) within the
   /// tolerances of vertex; false when there is none.
   inline bool FindFirstOverlap(CalCoreMesh& target, const CalVector& vertex, const Morvex::OverlappedDeviation& t,
                                int& submeshFound, int& indexFound)
   {
      for (int s = 0; s < target.getCoreSubmeshCount(); ++s)
      {
         CalCoreSubmesh* submesh = target.getCoreSubmesh(s);
         if (submesh == nullptr)
         {
            continue;
         }
         std::vector<CalCoreSubmesh::Vertex>& candidates = submesh->getVectorVertex();
         for (std::size_t k = 0; k < candidates.size(); ++k)
         {
            const float dx = vertex.x - candidates[k].position.x;
            const float dy = vertex.y - candidates[k].position.y;
            const float dz = vertex.z - candidates[k].position.z;
            if (std::fabs(dx) <= t.x && std::fabs(dy) <= t.y && std::fabs(dz) <= t.z)
            {
               submeshFound = s;
               indexFound = static_cast<int>(k);
               return true;
            }
         }
      }
      return false;
   }

   /// The pairs of source against each non-null mesh of the model in id order.
   inline void AppendExhaustivePairs(CalCoreModel& model, CalCoreMesh& source, const ToleranceRule& tolerance,
                                     std::vector<Morvex::OverlappedVertexPair>& pairs)
   {
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* target = model.getCoreMesh(id);
         if (target == nullptr)
         {
            continue;
         }
         const Morvex::OverlappedDeviation deviation = tolerance(target->getName());
         for (int s = 0; s < source.getCoreSubmeshCount(); ++s)
         {
            CalCoreSubmesh* submesh = source.getCoreSubmesh(s);
            if (submesh == nullptr)
            {
               continue;
            }
            std::vector<CalCoreSubmesh::Vertex>& vertices = submesh->getVectorVertex();
            for (std::size_t j = 0; j < vertices.size(); ++j)
            {
               int foundSubmesh = 0;
               int found = 0;
               if (FindFirstOverlap(*target, vertices[j].position, deviation, foundSubmesh, found))
               {
                  pairs.push_back(Morvex::OverlappedVertexPair{
                     Morvex::OverlappedVertex{source.getName(), s, static_cast<int>(j), vertices[j].position},
                     Morvex::OverlappedVertex{target->getName(), foundSubmesh, found,
                                              target->getCoreSubmesh(foundSubmesh)->getVectorVertex()[found].position}});
               }
            }
         }
      }
   }

   /// Every ordered pair of meshes, each against itself too (the total-volume
   /// scaler's gathering).
   inline std::vector<Morvex::OverlappedVertexPair> ExhaustiveAllPairs(CalCoreModel& model,
                                                                       const ToleranceRule& tolerance)
   {
      std::vector<Morvex::OverlappedVertexPair> pairs;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         if (CalCoreMesh* source = model.getCoreMesh(id))
         {
            AppendExhaustivePairs(model, *source, tolerance, pairs);
         }
      }
      return pairs;
   }

   /// The total-volume scaler's tolerances: 0.000001, x 0.1 against "BEC".
   inline Morvex::OverlappedDeviation BodySeamTolerance(const std::string& target)
   {
      return Morvex::OverlappedDeviation{target == "BEC" ? 0.1f : 0.000001f, 0.000001f, 0.000001f};
   }

   /// The torso scaler's fixed tolerances.
   inline Morvex::OverlappedDeviation TorsoSeamTolerance(const std::string&)
   {
      return Morvex::OverlappedDeviation{0.1f, 0.00001f, 0.00001f};
   }
}

#endif
