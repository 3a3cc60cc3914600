#include <Morvex/OverlappedVertexIndex.h>

#include "MeshGeometry.h"

#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>

#include <algorithm>
#include <cmath>

namespace Morvex
{
   namespace
   {
      /// Cell indices are clamped so that any finite coordinate has one; far
      /// away vertices may then share a cell, which costs time, not exactness.
      const double CELL_LIMIT = 4.611686018427388e18; // 2^62

      /// A 64-bit mixer (splitmix64's finaliser): neighbouring cells must not
      /// share hash buckets.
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

      /// Cell width for a tolerance: 64 tolerances, so that the candidates of a
      /// vertex (within 1.5 tolerances, rounding included) mostly lie in its own
      /// cell and never span more than two per axis; vertices of a figure lie
      /// much further apart than that. A zero tolerance only matches equal
      /// values, which share a cell.
      double CellSize(float tolerance)
      {
         return tolerance > 0.0f ? 64.0 * tolerance : 1.0;
      }

   }

   void OverlappedVertexIndex::CellTable::Reserve(std::size_t cellCount)
   {
      std::size_t size = 16;
      while (size < 2 * cellCount)
      {
         size *= 2;
      }
      mSlots.assign(size, Cell{CellKey{0, 0, 0}, 0, 0, false});
      mMask = size - 1;
   }

   std::size_t OverlappedVertexIndex::CellTable::SlotOf(const CellKey& key) const
   {
      const std::uint64_t hash = Mix(Mix(Mix(static_cast<std::uint64_t>(key.x)) ^ static_cast<std::uint64_t>(key.y)) ^
                                     static_cast<std::uint64_t>(key.z));
      return static_cast<std::size_t>(hash) & mMask;
   }

   OverlappedVertexIndex::Cell& OverlappedVertexIndex::CellTable::Insert(const CellKey& key)
   {
      std::size_t slot = SlotOf(key);
      while (mSlots[slot].used && !(mSlots[slot].key == key))
      {
         slot = (slot + 1) & mMask;
      }
      Cell& cell = mSlots[slot];
      if (!cell.used)
      {
         cell = Cell{key, 0, 0, true};
      }
      return cell;
   }

   const OverlappedVertexIndex::Cell* OverlappedVertexIndex::CellTable::Find(const CellKey& key) const
   {
      if (mSlots.empty())
      {
         return nullptr;
      }
      for (std::size_t slot = SlotOf(key); mSlots[slot].used; slot = (slot + 1) & mMask)
      {
         if (mSlots[slot].key == key)
         {
            return &mSlots[slot];
         }
      }
      return nullptr;
   }

   std::int64_t OverlappedVertexIndex::CellOf(double value, double cellSize)
   {
      const double cell = std::floor(value / cellSize);
      return static_cast<std::int64_t>(std::max(-CELL_LIMIT, std::min(CELL_LIMIT, cell)));
   }

   OverlappedVertexIndex::OverlappedVertexIndex(CalCoreModel& model, const ToleranceRule& tolerance)
   {
      std::vector<std::vector<CellKey>> keys;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* mesh = model.getCoreMesh(id);
         if (mesh == nullptr)
         {
            continue;
         }
         const OverlappedDeviation deviation = tolerance(mesh->getName());
         const int target = static_cast<int>(mTargets.size());
         mTargets.push_back(Target{mesh->getName(), deviation, GridFor(deviation)});
         Grid& grid = mGrids[mTargets.back().grid];
         keys.resize(mGrids.size());
         ForEachVertex(*mesh, [&](int s, int k, const CalCoreSubmesh::Vertex& vertex)
         {
            const CalVector& p = vertex.position;
            if (IsFinite(p))
            {
               grid.entries.push_back(Entry{p.x, p.y, p.z, target, s, k});
               keys[mTargets.back().grid].push_back(
                  CellKey{CellOf(p.x, grid.cellX), CellOf(p.y, grid.cellY), CellOf(p.z, grid.cellZ)});
            }
         });
      }
      // Group each grid's entries by cell, keeping walk order inside a cell:
      // count, give each cell its range, then place.
      for (std::size_t g = 0; g < mGrids.size(); ++g)
      {
         Grid& grid = mGrids[g];
         grid.cells.Reserve(keys[g].size());
         for (const CellKey& key : keys[g])
         {
            ++grid.cells.Insert(key).end;
         }
         std::uint32_t offset = 0;
         for (Cell& cell : grid.cells.Slots())
         {
            const std::uint32_t count = cell.end;
            cell.begin = offset;
            cell.end = offset;
            offset += count;
         }
         std::vector<Entry> grouped(grid.entries.size());
         for (std::size_t e = 0; e < grid.entries.size(); ++e)
         {
            grouped[grid.cells.Insert(keys[g][e]).end++] = grid.entries[e];
         }
         grid.entries.swap(grouped);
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
      grid.cellX = CellSize(tolerance.x);
      grid.cellY = CellSize(tolerance.y);
      grid.cellZ = CellSize(tolerance.z);
      mGrids.push_back(std::move(grid));
      return static_cast<int>(mGrids.size()) - 1;
   }

   void OverlappedVertexIndex::FindMatches(const Grid& grid, float x, float y, float z,
                                           std::vector<Match>& matches) const
   {
      const OverlappedDeviation& t = grid.tolerance;
      if (!IsUsable(t.x) || !IsUsable(t.y) || !IsUsable(t.z))
      {
         return;
      }
      // Every coincident candidate lies within 1.5 tolerances (the single
      // precision difference may round down by far less than that); rounding
      // of the bounds is monotonic, so its cell lies in the range.
      const double reachX = 1.5 * t.x;
      const double reachY = 1.5 * t.y;
      const double reachZ = 1.5 * t.z;
      const std::int64_t x0 = CellOf(x - reachX, grid.cellX), x1 = CellOf(x + reachX, grid.cellX);
      const std::int64_t y0 = CellOf(y - reachY, grid.cellY), y1 = CellOf(y + reachY, grid.cellY);
      const std::int64_t z0 = CellOf(z - reachZ, grid.cellZ), z1 = CellOf(z + reachZ, grid.cellZ);
      for (std::int64_t cx = x0; cx <= x1; ++cx)
      {
         for (std::int64_t cy = y0; cy <= y1; ++cy)
         {
            for (std::int64_t cz = z0; cz <= z1; ++cz)
            {
               const Cell* cell = grid.cells.Find(CellKey{cx, cy, cz});
               if (cell == nullptr)
               {
                  continue;
               }
               for (std::uint32_t e = cell->begin; e < cell->end; ++e)
               {
                  const Entry& entry = grid.entries[e];
                  const float dx = x - entry.x;
                  const float dy = y - entry.y;
                  const float dz = z - entry.z;
                  if (!(std::fabs(dx) <= t.x && std::fabs(dy) <= t.y && std::fabs(dz) <= t.z))
                  {
                     continue;
                  }
                  auto known = std::find_if(matches.begin(), matches.end(),
                                            [&entry](const Match& m) { return m.target == entry.target; });
                  const Match candidate{entry.target, entry.submesh, entry.index, CalVector(entry.x, entry.y, entry.z)};
                  if (known == matches.end())
                  {
                     matches.push_back(candidate);
                  }
                  else if (entry.submesh < known->submesh ||
                           (entry.submesh == known->submesh && entry.index < known->index))
                  {
                     *known = candidate;
                  }
               }
            }
         }
      }
   }

   void OverlappedVertexIndex::AppendPairs(CalCoreMesh& source, std::vector<OverlappedVertexPair>& pairs) const
   {
      std::vector<std::vector<OverlappedVertexPair>> byTarget(mTargets.size());
      std::vector<Match> matches;
      const std::string& sourceName = source.getName();
      ForEachVertex(source, [&](int s, int j, const CalCoreSubmesh::Vertex& vertex)
      {
         const CalVector& p = vertex.position;
         if (!IsFinite(p))
         {
            return;
         }
         matches.clear();
         for (const Grid& grid : mGrids)
         {
            FindMatches(grid, p.x, p.y, p.z, matches);
         }
         for (const Match& match : matches)
         {
            byTarget[match.target].push_back(OverlappedVertexPair{
               OverlappedVertex{sourceName, s, j, p},
               OverlappedVertex{mTargets[match.target].name, match.submesh, match.index, match.position}});
         }
      });
      for (std::vector<OverlappedVertexPair>& targetPairs : byTarget)
      {
         pairs.insert(pairs.end(), std::make_move_iterator(targetPairs.begin()),
                      std::make_move_iterator(targetPairs.end()));
      }
   }
}
