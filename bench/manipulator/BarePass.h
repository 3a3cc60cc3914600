#ifndef ZEMBRIN_BENCH_BAREPASS_H
#define ZEMBRIN_BENCH_BAREPASS_H

// The yardstick of the manipulator benchmarks: one read of every stored vertex
// position, the least any whole-figure step costs.

#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>

namespace ZembrinBench
{
   /// The sum of every coordinate of every vertex, so that no read is left out.
   inline float BarePass(CalCoreModel& model)
   {
      float sum = 0.0f;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         for (CalCoreSubmesh* submesh : model.getCoreMesh(id)->getVectorCoreSubmesh())
         {
            for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
            {
               sum += vertex.position.x + vertex.position.y + vertex.position.z;
            }
         }
      }
      return sum;
   }
}

#endif
