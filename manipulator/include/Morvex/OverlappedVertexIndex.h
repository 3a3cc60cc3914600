#ifndef MORVEX_OVERLAPPEDVERTEXINDEX_H
#define MORVEX_OVERLAPPEDVERTEXINDEX_H

#include <Morvex/OverlappedVertexPair.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CalCoreMesh;
class CalCoreModel;

namespace Morvex
{
   /// Finds coincident vertices between meshes without comparing every vertex
   /// with every vertex. The vertices of the target meshes are sorted into grid
   /// cells 64 tolerances wide, so a vertex's coincident candidates lie in at
   /// most two cells per axis, and the cells are hashed into buckets of one
   /// flat position array, so a look-up reads one short run of memory. The answers are exactly those of the exhaustive
   /// search: for a source vertex and a target mesh, the first target vertex
   /// (submeshes in order, vertices in order) whose coordinate differences,
   /// computed in single precision, are all within the target's tolerances.
   /// Tolerances are finite; a negative or not-a-number one matches nothing, as
   /// does a vertex with a coordinate that is not finite.
   class OverlappedVertexIndex
   {
   public:
      /// Tolerances used when searching the mesh of that name.
      typedef std::function<OverlappedDeviation(const std::string& targetMesh)> ToleranceRule;

      /// Indexes every non-null core mesh of the model, in id order, as a target.
      OverlappedVertexIndex(CalCoreModel& model, const ToleranceRule& tolerance);

      /// Appends the pairs of source against every target in target order: for
      /// each target, every source vertex (submeshes and vertices in order) that
      /// has a coincident vertex there, paired with the first such vertex.
      void AppendPairs(CalCoreMesh& source, std::vector<OverlappedVertexPair>& pairs) const;

   private:
      struct CellKey
      {
         std::int64_t x;
         std::int64_t y;
         std::int64_t z;
      };
      /// Where an indexed vertex lies. Within a target, (submesh, index) orders
      /// the walk.
      struct Origin
      {
         int target;
         int submesh;
         int index;
      };
      struct Target
      {
         std::string name;
         OverlappedDeviation tolerance;
         int grid;
      };
      /// Targets sharing one set of tolerances share one grid. Its vertices lie
      /// in one flat array of positions, grouped by the hash bucket of their
      /// cell (walk order kept inside a bucket); a bucket may hold several
      /// cells, whose strangers the coincidence test turns away.
      struct Grid
      {
         OverlappedDeviation tolerance;
         double inverseCellX, inverseCellY, inverseCellZ;
         std::uint64_t bucketMask;
         std::vector<std::uint32_t> bucketStart; ///< bucket b holds [start[b], start[b + 1])
         std::vector<float> positions;           ///< x, y, z of each vertex
         std::vector<Origin> origins;            ///< parallel to the positions
      };
      /// The first coincident vertex found so far in one target.
      struct Match
      {
         int target;
         int submesh;
         int index;
         CalVector position;
      };

      /// A finite vertex of the source mesh.
      struct Query
      {
         int submesh;
         int index;
         CalVector position;
      };
      /// A match of the query of that number.
      struct Found
      {
         std::uint32_t query;
         Match match;
      };

      /// The cells a query's candidates may lie in.
      struct CellRange
      {
         CellKey low;
         CellKey high;
      };
      /// The first bucket a query's look-up reads, and whether it is the only
      /// one (its range is one cell), as most are.
      struct Lookup
      {
         std::uint32_t firstBucket;
         bool oneCell;
      };

      int GridFor(const OverlappedDeviation& tolerance);
      /// Every query's look-up in the grid; none when the grid matches nothing.
      static std::vector<Lookup> Lookups(const Grid& grid, const std::vector<Query>& queries);
      static CellRange RangeOf(const Grid& grid, const CalVector& p);
      static void Prefetch(const Grid& grid, const std::vector<Lookup>& lookups, std::size_t query);
      /// Buckets for that many vertices, all empty, and room for the vertices.
      static void SizeBuckets(Grid& grid, std::size_t vertices);
      /// Calls visit(submesh, index, position) for every vertex whose position
      /// is finite, in walk order.
      template <class Visitor>
      static void ForEachFiniteVertex(CalCoreMesh& mesh, Visitor visit);
      static CellKey CellOf(const Grid& grid, double x, double y, double z);
      static std::uint64_t BucketOf(const Grid& grid, const CellKey& cell);
      void FindMatches(const Grid& grid, const Lookup& lookup, const CalVector& p, std::vector<Match>& matches) const;
      static void ScanBucket(const Grid& grid, std::uint64_t bucket, float x, float y, float z,
                             std::vector<Match>& matches);

      std::vector<Target> mTargets;
      std::vector<Grid> mGrids;
      std::size_t mVertexCount = 0;
   };
}

#endif
