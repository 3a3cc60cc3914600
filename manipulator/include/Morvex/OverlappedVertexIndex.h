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
   /// most two cells per axis. The answers are exactly those of the exhaustive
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
         bool operator==(const CellKey& other) const { return x == other.x && y == other.y && z == other.z; }
      };
      /// A cell's entries: [begin, end) of the grid's entry list.
      struct Cell
      {
         CellKey key;
         std::uint32_t begin;
         std::uint32_t end;
         bool used;
      };
      /// Cells by key, open addressing in a flat table: a look-up, found or
      /// not, mostly touches one cache line.
      class CellTable
      {
      public:
         void Reserve(std::size_t cellCount);
         Cell& Insert(const CellKey& key);
         const Cell* Find(const CellKey& key) const;
         std::vector<Cell>& Slots() { return mSlots; }

      private:
         std::size_t SlotOf(const CellKey& key) const;

         std::vector<Cell> mSlots;
         std::size_t mMask = 0;
      };
      /// One indexed vertex. Within a target, (submesh, index) orders the walk.
      struct Entry
      {
         float x, y, z;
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
      /// Targets sharing one set of tolerances share one grid.
      struct Grid
      {
         OverlappedDeviation tolerance;
         double cellX, cellY, cellZ;
         CellTable cells;
         std::vector<Entry> entries; ///< grouped by cell, each cell in walk order
      };
      /// The first coincident vertex found so far in one target.
      struct Match
      {
         int target;
         int submesh;
         int index;
         CalVector position;
      };

      int GridFor(const OverlappedDeviation& tolerance);
      void FindMatches(const Grid& grid, float x, float y, float z, std::vector<Match>& matches) const;
      static std::int64_t CellOf(double value, double cellSize);

      std::vector<Target> mTargets;
      std::vector<Grid> mGrids;
   };
}

#endif
