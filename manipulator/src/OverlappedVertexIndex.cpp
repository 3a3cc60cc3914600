#include <Morvex/OverlappedVertexIndex.h>

#include "MeshGeometry.h"

#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Morvex
{
   namespace
   {
      /// Cell indices are clamped so that any finite coordinate has one; far
      /// away vertices may then share a cell, which costs time, not exactness.
      const double CELL_LIMIT = 4.611686018427388e18; // 2^62

      /// A 64-bit mixer (splitmix64's finaliser): neighbouring cells must not
      /// share buckets.
      std::uint64_t Mix(std::uint64_t value)
      {
         value += 0x9E3779B97F4A7C15ull;
         value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
         value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
         return value ^ (value >> 31);
      }

      bool SameTolerance(const OverlappedDeviation& a, const OverlappedDeviation& b)
      {
         return a.x == b.x && a.y == b.y && a.z == b.z;
      }

      bool IsUsable(float tolerance)
      {
         return tolerance >= 0.0f && std::isfinite(tolerance);
      }

      bool IsFinite(const CalVector& p)
      {
         return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
      }

      /// Cells per unit for a tolerance: cells 64 tolerances wide, so that the
      /// candidates of a vertex (within 1.5 tolerances, rounding included)
      /// mostly lie in its own cell and never span more than two per axis;
      /// vertices of a figure lie much further apart than that. A zero
      /// tolerance only matches equal values, which share a cell.
      double InverseCellSize(float tolerance)
      {
         return tolerance > 0.0f ? 1.0 / (64.0 * tolerance) : 1.0;
      }

      /// Multiplying by a positive factor and flooring are both monotonic, so
      /// a value between two others has its cell between theirs. (Floored by
      /// hand: the library's floor is a call on the baseline instruction set.)
      std::int64_t CellIndex(double value, double inverseCellSize)
      {
         const double cell = std::max(-CELL_LIMIT, std::min(CELL_LIMIT, value * inverseCellSize));
         const std::int64_t truncated = static_cast<std::int64_t>(cell);
         return static_cast<double>(truncated) > cell ? truncated - 1 : truncated;
      }
   }

   template <class Visitor>
   void OverlappedVertexIndex::ForEachFiniteVertex(CalCoreMesh& mesh, Visitor visit)
   {
      ForEachVertex(mesh, [&visit](int s, int k, const CalCoreSubmesh::Vertex& vertex) {
         if (IsFinite(vertex.position))
         {
            visit(s, k, vertex.position);
         }
      });
   }

   OverlappedVertexIndex::OverlappedVertexIndex(CalCoreModel& model, const ToleranceRule& tolerance)
   {
      std::vector<CalCoreMesh*> meshes;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* mesh = model.getCoreMesh(id);
         if (mesh != nullptr)
         {
            const OverlappedDeviation deviation = tolerance(mesh->getName());
            mTargets.push_back(Target{mesh->getName(), deviation, GridFor(deviation)});
            meshes.push_back(mesh);
         }
      }
      // A counting sort straight from the meshes into each grid's buckets:
      // count the vertices, size the buckets, count each bucket, place.
      std::vector<std::size_t> counts(mGrids.size(), 0);
      for (std::size_t t = 0; t < meshes.size(); ++t)
      {
         ForEachFiniteVertex(*meshes[t], [&](int, int, const CalVector&) { ++counts[mTargets[t].grid]; });
      }
      for (std::size_t g = 0; g < mGrids.size(); ++g)
      {
         SizeBuckets(mGrids[g], counts[g]);
      }
      mVertexCount = std::accumulate(counts.begin(), counts.end(), std::size_t(0));
      std::vector<std::uint32_t> bucketOf;
      for (std::size_t t = 0; t < meshes.size(); ++t)
      {
         Grid& grid = mGrids[mTargets[t].grid];
         ForEachFiniteVertex(*meshes[t], [&](int, int, const CalVector& p) {
            bucketOf.push_back(static_cast<std::uint32_t>(BucketOf(grid, CellOf(grid, p.x, p.y, p.z))));
            ++grid.bucketStart[bucketOf.back() + 2];
         });
      }
      for (Grid& grid : mGrids)
      {
         std::partial_sum(grid.bucketStart.begin(), grid.bucketStart.end(), grid.bucketStart.begin());
      }
      // Now bucket b's next place is bucketStart[b + 1]; placing moves it on to
      // the bucket's end, which is where bucket b + 1 starts. Each bucket keeps
      // the walk order.
      std::size_t vertex = 0;
      for (std::size_t t = 0; t < meshes.size(); ++t)
      {
         Grid& grid = mGrids[mTargets[t].grid];
         const int target = static_cast<int>(t);
         ForEachFiniteVertex(*meshes[t], [&](int s, int k, const CalVector& p) {
            const std::uint32_t place = grid.bucketStart[bucketOf[vertex++] + 1]++;
            grid.positions[3 * place] = p.x;
            grid.positions[3 * place + 1] = p.y;
            grid.positions[3 * place + 2] = p.z;
            grid.origins[place] = Origin{target, s, k};
         });
      }
      for (Grid& grid : mGrids)
      {
         grid.bucketStart.pop_back();
      }
   }

   int OverlappedVertexIndex::GridFor(const OverlappedDeviation& tolerance)
   {
      for (std::size_t g = 0; g < mGrids.size(); ++g)
      {
         if (SameTolerance(mGrids[g].tolerance, tolerance))
         {
            return static_cast<int>(g);
         }
      }
      Grid grid;
      grid.tolerance = tolerance;
      grid.inverseCellX = InverseCellSize(tolerance.x);
      grid.inverseCellY = InverseCellSize(tolerance.y);
      grid.inverseCellZ = InverseCellSize(tolerance.z);
      grid.bucketMask = 0;
      mGrids.push_back(std::move(grid));
      return static_cast<int>(mGrids.size()) - 1;
   }

   void OverlappedVertexIndex::SizeBuckets(Grid& grid, std::size_t vertices)
   {
      // Twice as many buckets as vertices: few strangers share a bucket.
      std::size_t buckets = 16;
      while (buckets < 2 * vertices)
      {
         buckets *= 2;
      }
      grid.bucketMask = buckets - 1;
      grid.bucketStart.assign(buckets + 2, 0);
      grid.positions.resize(3 * vertices);
      grid.origins.resize(vertices);
   }

   OverlappedVertexIndex::CellKey OverlappedVertexIndex::CellOf(const Grid& grid, double x, double y, double z)
   {
      return CellKey{CellIndex(x, grid.inverseCellX), CellIndex(y, grid.inverseCellY),
                     CellIndex(z, grid.inverseCellZ)};
   }

   std::uint64_t OverlappedVertexIndex::BucketOf(const Grid& grid, const CellKey& cell)
   {
      const std::uint64_t key = static_cast<std::uint64_t>(cell.x) * 0x9E3779B97F4A7C15ull +
                                static_cast<std::uint64_t>(cell.y) * 0xC2B2AE3D27D4EB4Full +
                                static_cast<std::uint64_t>(cell.z) * 0x165667B19E3779F9ull;
      return Mix(key) & grid.bucketMask;
   }

   void OverlappedVertexIndex::FindMatches(const Grid& grid, const Lookup& lookup, const CalVector& p,
                                           std::vector<Match>& matches) const
   {
      if (lookup.oneCell)
      {
         ScanBucket(grid, lookup.firstBucket, p.x, p.y, p.z, matches);
         return;
      }
      const CellRange range = RangeOf(grid, p);
      for (std::int64_t cx = range.low.x; cx <= range.high.x; ++cx)
      {
         for (std::int64_t cy = range.low.y; cy <= range.high.y; ++cy)
         {
            for (std::int64_t cz = range.low.z; cz <= range.high.z; ++cz)
            {
               ScanBucket(grid, BucketOf(grid, CellKey{cx, cy, cz}), p.x, p.y, p.z, matches);
            }
         }
      }
   }

   OverlappedVertexIndex::CellRange OverlappedVertexIndex::RangeOf(const Grid& grid, const CalVector& p)
   {
      // Every coincident candidate lies within 1.5 tolerances (the single
      // precision difference may round down by far less than that), so its
      // cell lies between the cells of these two corners.
      const OverlappedDeviation& t = grid.tolerance;
      return CellRange{CellOf(grid, p.x - 1.5 * t.x, p.y - 1.5 * t.y, p.z - 1.5 * t.z),
                       CellOf(grid, p.x + 1.5 * t.x, p.y + 1.5 * t.y, p.z + 1.5 * t.z)};
   }

   void OverlappedVertexIndex::ScanBucket(const Grid& grid, std::uint64_t bucket, float x, float y, float z,
                                          std::vector<Match>& matches)
   {
      const OverlappedDeviation& t = grid.tolerance;
      for (std::uint32_t e = grid.bucketStart[bucket]; e < grid.bucketStart[bucket + 1]; ++e)
      {
         const float* p = &grid.positions[3 * e];
         const float dx = x - p[0];
         const float dy = y - p[1];
         const float dz = z - p[2];
         if (!(std::fabs(dx) <= t.x && std::fabs(dy) <= t.y && std::fabs(dz) <= t.z))
         {
            continue;
         }
         // A bucket met twice (two cells of the range sharing it) offers the
         // same vertex again; keeping the earliest in walk order is unaffected.
         const Origin& origin = grid.origins[e];
         auto known = std::find_if(matches.begin(), matches.end(),
                                   [&origin](const Match& m) { return m.target == origin.target; });
         const Match candidate{origin.target, origin.submesh, origin.index, CalVector(p[0], p[1], p[2])};
         if (known == matches.end())
         {
            matches.push_back(candidate);
         }
         else if (origin.submesh < known->submesh ||
                  (origin.submesh == known->submesh && origin.index < known->index))
         {
            *known = candidate;
         }
      }
   }

   void OverlappedVertexIndex::AppendPairs(CalCoreMesh& source, std::vector<OverlappedVertexPair>& pairs) const
   {
      std::vector<Query> queries;
      ForEachFiniteVertex(source, [&queries](int s, int j, const CalVector& p) { queries.push_back(Query{s, j, p}); });
      // Per target, the matches in the source's walk order.
      std::vector<std::vector<Found>> byTarget(mTargets.size());
      std::vector<Match> matches;
      // Empty for a grid that matches nothing.
      std::vector<std::vector<Lookup>> lookups;
      for (const Grid& grid : mGrids)
      {
         lookups.push_back(Lookups(grid, queries));
      }
      for (std::size_t q = 0; q < queries.size(); ++q)
      {
         matches.clear();
         for (std::size_t g = 0; g < mGrids.size(); ++g)
         {
            if (!lookups[g].empty())
            {
               Prefetch(mGrids[g], lookups[g], q);
               FindMatches(mGrids[g], lookups[g][q], queries[q].position, matches);
            }
         }
         for (const Match& match : matches)
         {
            byTarget[match.target].push_back(Found{static_cast<std::uint32_t>(q), match});
         }
      }
      std::size_t count = pairs.size();
      for (const std::vector<Found>& found : byTarget)
      {
         count += found.size();
      }
      // Pairs are copied, not moved, when the list grows: grow it seldom. All
      // meshes gathered against all give at least one pair per vertex, and
      // room not filled costs no memory.
      if (pairs.capacity() < count)
      {
         pairs.reserve(std::max({count, 2 * pairs.capacity(), mVertexCount + count}));
      }
      for (const std::vector<Found>& found : byTarget)
      {
         for (const Found& f : found)
         {
            const Query& query = queries[f.query];
            pairs.push_back(OverlappedVertexPair{
               OverlappedVertex{source.getName(), query.submesh, query.index, query.position},
               OverlappedVertex{mTargets[f.match.target].name, f.match.submesh, f.match.index, f.match.position}});
         }
      }
   }

   std::vector<OverlappedVertexIndex::Lookup> OverlappedVertexIndex::Lookups(const Grid& grid,
                                                                             const std::vector<Query>& queries)
   {
      std::vector<Lookup> lookups;
      const OverlappedDeviation& t = grid.tolerance;
      if (grid.origins.empty() || !IsUsable(t.x) || !IsUsable(t.y) || !IsUsable(t.z))
      {
         return lookups;
      }
      lookups.reserve(queries.size());
      for (const Query& query : queries)
      {
         const CellRange range = RangeOf(grid, query.position);
         const bool oneCell = range.low.x == range.high.x && range.low.y == range.high.y && range.low.z == range.high.z;
         lookups.push_back(Lookup{static_cast<std::uint32_t>(BucketOf(grid, range.low)), oneCell});
      }
      return lookups;
   }

   void OverlappedVertexIndex::Prefetch(const Grid& grid, const std::vector<Lookup>& lookups, std::size_t query)
   {
      // The buckets of the queries ahead are fetched in two steps (their
      // start, then their vertices), so that the look-ups, which land all
      // over the grid, do not wait for memory.
      const std::size_t AHEAD = 8;
      if (query + 2 * AHEAD < lookups.size())
      {
         __builtin_prefetch(&grid.bucketStart[lookups[query + 2 * AHEAD].firstBucket]);
      }
      if (query + AHEAD < lookups.size())
      {
         const std::uint32_t start = grid.bucketStart[lookups[query + AHEAD].firstBucket];
         if (start < grid.origins.size())
         {
            __builtin_prefetch(&grid.positions[3 * start]);
            __builtin_prefetch(&grid.origins[start]);
         }
      }
   }
}
