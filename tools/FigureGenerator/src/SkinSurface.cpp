/*
 * Builds a triangle mesh of the skin from indices into a growing point list. Points are added
 * singly or as rings sampled from elliptical RingShapes, named from per-segment counters; seam
 * points carry segment -1. Loops of indices then become faces: BridgeRows joins equal-sized rows
 * two triangles per quad, Zip merges two loops of any sizes by ordering their params, the cap
 * methods fan a ring into an apex, and holes and branch outlines let a branch attach to its
 * parent's rows. The point index returned on adding is the id used in every Loop and face.
 */
#include <Figure/SkinSurface.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace Figure
{
   namespace
   {
      const double PI = 3.14159265358979323846;

      std::string LowerCase(std::string text)
      {
         std::transform(text.begin(), text.end(), text.begin(),
                        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
         return text;
      }

      /// The loop and its params turned so that the smallest param comes first;
      /// the params must then increase, or the zip would fold.
      void StartAtSmallest(Loop& loop, std::vector<double>& params)
      {
         // After rotating, the former minimum sits at index 0, so the check below only needs each
         // param to exceed the one before.
         const std::size_t start = std::min_element(params.begin(), params.end()) - params.begin();
         std::rotate(loop.begin(), loop.begin() + start, loop.end());
         std::rotate(params.begin(), params.begin() + start, params.end());
         for (std::size_t i = 1; i < params.size(); ++i)
         {
            if (params[i] <= params[i - 1])
            {
               throw std::logic_error("a loop to zip does not run once around its axis");
            }
         }
      }
   }

   osg::Vec3d RingPoint(const RingShape& shape, double angle)
   {
      // Angle PI gives center - u*a, the point where every ring built here starts.
      return shape.center + shape.u * (shape.a * std::cos(angle)) + shape.v * (shape.b * std::sin(angle));
   }

   RingShape Blend(const RingShape& from, const RingShape& to, double t)
   {
      RingShape shape;
      // Plain linear interpolation: t of 0 gives from, t of 1 gives to.
      shape.center = from.center * (1.0 - t) + to.center * t;
      shape.u = from.u * (1.0 - t) + to.u * t;
      // Interpolated axes are shorter than unit length whenever u and v differ, so they are
      // rescaled; the radii a and b carry the size.
      shape.u.normalize();
      shape.v = from.v * (1.0 - t) + to.v * t;
      shape.v.normalize();
      shape.a = from.a * (1.0 - t) + to.a * t;
      shape.b = from.b * (1.0 - t) + to.b * t;
      return shape;
   }

   SkinSurface::SkinSurface(const std::vector<std::string>& segmentNames)
      : mSegmentNames(segmentNames)
      , mOwnCount(segmentNames.size(), 0)
      , mSeamCount(segmentNames.size(), 0)
   {
   }

   int SkinSurface::AddPoint(int segment, const osg::Vec3d& position)
   {
      // The counter is per segment, so the third point added to a segment gets that segment's name
      // followed by _2.
      const std::string name = mSegmentNames[segment] + "_" + std::to_string(mOwnCount[segment]++);
      mPoints.push_back(SkinPoint{name, position, segment});
      return static_cast<int>(mPoints.size()) - 1;
   }

   int SkinSurface::AddSeamPoint(int distalSegment, const osg::Vec3d& position)
   {
      const std::string name =
         "seam_" + LowerCase(mSegmentNames[distalSegment]) + "_" + std::to_string(mSeamCount[distalSegment]++);
      // Seam points use a separate counter per distal segment and get segment -1, so they count as
      // belonging to no segment.
      mPoints.push_back(SkinPoint{name, position, -1});
      return static_cast<int>(mPoints.size()) - 1;
   }

   Loop SkinSurface::AddSeamRing(int distalSegment, const RingShape& shape, int count)
   {
      Loop ring;
      for (int i = 0; i < count; ++i)
      {
         // Angles run PI + 2*PI*i/count; for count 4 they are PI, 1.5 PI, 2 PI and 2.5 PI, the
         // same sampling AddRows uses.
         ring.push_back(AddSeamPoint(distalSegment, RingPoint(shape, PI + 2.0 * PI * i / count)));
      }
      return ring;
   }

   std::vector<Loop> SkinSurface::AddRows(int segment, const std::vector<RingShape>& rows, int count,
                                          const Hole* hole)
   {
      std::vector<Loop> result;
      for (int r = 0; r < static_cast<int>(rows.size()); ++r)
      {
         Loop ring;
         for (int i = 0; i < count; ++i)
         {
            const osg::Vec3d position = RingPoint(rows[r], PI + 2.0 * PI * i / count);
            // The hole covers rows firstRow..lastRow and columns firstColumn..lastColumn, both
            // ends included.
            const bool inHoleRows = hole != nullptr && r >= hole->firstRow && r <= hole->lastRow;
            const bool inHoleColumns = hole != nullptr && i >= hole->firstColumn && i <= hole->lastColumn;
            if (inHoleRows && inHoleColumns)
            {
               // Only cells strictly inside get -1 and no point; border cells become seam points
               // of the branch, so with rows 1..3 and columns 2..5 the -1 entries are row 2,
               // columns 3 and 4.
               const bool inside = r > hole->firstRow && r < hole->lastRow && i > hole->firstColumn &&
                                   i < hole->lastColumn;
               ring.push_back(inside ? -1 : AddSeamPoint(hole->branch, position));
            }
            else
            {
               ring.push_back(AddPoint(segment, position));
            }
         }
         result.push_back(ring);
      }
      return result;
   }

   void SkinSurface::AddFace(int a, int b, int c, int segment)
   {
      mFaces.push_back(SkinFace{a, b, c, segment});
   }

   void SkinSurface::Bridge(const Loop& proximal, const Loop& distal, int segment)
   {
      BridgeRows({proximal, distal}, segment, nullptr);
   }

   void SkinSurface::BridgeRows(const std::vector<Loop>& rows, int segment, const Hole* hole)
   {
      for (int r = 0; r + 1 < static_cast<int>(rows.size()); ++r)
      {
         const Loop& a = rows[r];
         const Loop& b = rows[r + 1];
         // Every row must have as many entries as this one; the column index wraps to 0 after the
         // last column.
         const int count = static_cast<int>(a.size());
         for (int i = 0; i < count; ++i)
         {
            // A quad is skipped when its corner cell (r, i) lies in rows firstRow..lastRow-1 and
            // columns firstColumn..lastColumn-1, which is exactly the set of quads touching a -1
            // entry of AddRows.
            if (hole != nullptr && r >= hole->firstRow && r < hole->lastRow && i >= hole->firstColumn &&
                i < hole->lastColumn)
            {
               continue;
            }
            const int next = (i + 1) % count;
            // Two triangles per quad, split along the diagonal from a[i] to b[next].
            AddFace(a[i], a[next], b[next], segment);
            AddFace(a[i], b[next], b[i], segment);
         }
      }
   }

   Loop SkinSurface::HoleLoop(const std::vector<Loop>& rows, const Hole& hole)
   {
      Loop loop;
      // Walks the hole border once: the first row left to right, down the last column, the last
      // row right to left, then up the first column without its corners; rows 1..3 and columns
      // 2..5 give 4 + 2 + 3 + 1 = 10 points.
      for (int i = hole.firstColumn; i <= hole.lastColumn; ++i)
      {
         loop.push_back(rows[hole.firstRow][i]);
      }
      for (int r = hole.firstRow + 1; r <= hole.lastRow; ++r)
      {
         loop.push_back(rows[r][hole.lastColumn]);
      }
      for (int i = hole.lastColumn - 1; i >= hole.firstColumn; --i)
      {
         loop.push_back(rows[hole.lastRow][i]);
      }
      for (int r = hole.lastRow - 1; r > hole.firstRow; --r)
      {
         loop.push_back(rows[r][hole.firstColumn]);
      }
      return loop;
   }

   void SkinSurface::Zip(const Loop& proximal, const std::vector<double>& proximalParams,
                         const Loop& distal, const std::vector<double>& distalParams, int segment)
   {
      Loop a = proximal;
      Loop b = distal;
      std::vector<double> pa = proximalParams;
      std::vector<double> pb = distalParams;
      // Both loops now begin at their smallest param and rise to below 1, which the merge below
      // relies on.
      StartAtSmallest(a, pa);
      StartAtSmallest(b, pb);
      const std::size_t na = a.size();
      const std::size_t nb = b.size();
      std::size_t i = 0;
      std::size_t j = 0;
      // Works like merging two sorted lists: each step adds one triangle and advances whichever
      // loop has the smaller next param, so na + nb triangles close the band.
      while (i < na || j < nb)
      {
         // Past the last point, the next point is the first one again, one full turn later, hence
         // 1 plus its param.
         const double nextA = i + 1 < na ? pa[i + 1] : 1.0 + pa[0];
         const double nextB = j + 1 < nb ? pb[j + 1] : 1.0 + pb[0];
         // When both next params are equal the proximal loop advances first; once a loop is used
         // up, only the other one advances.
         if (j == nb || (i < na && nextA <= nextB))
         {
            AddFace(a[i % na], a[(i + 1) % na], b[j % nb], segment);
            ++i;
         }
         else
         {
            AddFace(a[i % na], b[(j + 1) % nb], b[j % nb], segment);
            ++j;
         }
      }
   }

   void SkinSurface::ZipByAngle(const Loop& proximal, const Loop& distal, const osg::Vec3d& u,
                                const osg::Vec3d& v, int segment)
   {
      // Both loops start at their point nearest to the angle 0 and go on by arc
      // length: a hole's border seen along the branch need not turn steadily.
      Loop loops[2] = {proximal, distal};
      for (Loop& loop : loops)
      {
         const std::vector<double> angles = AngleParams(loop, u, v);
         const std::size_t start = std::min_element(angles.begin(), angles.end()) - angles.begin();
         std::rotate(loop.begin(), loop.begin() + start, loop.end());
      }
      // Arc params start at 0 at each rotated loop's first point, so StartAtSmallest keeps that
      // start; two consecutive points at one position give equal params and make it throw.
      Zip(loops[0], ArcParams(loops[0]), loops[1], ArcParams(loops[1]), segment);
   }

   void SkinSurface::CapEnd(const Loop& ring, int apex, int segment)
   {
      for (std::size_t i = 0; i < ring.size(); ++i)
      {
         // One triangle per ring point; CapStart uses the opposite winding for a ring at the start
         // of a segment.
         AddFace(ring[i], ring[(i + 1) % ring.size()], apex, segment);
      }
   }

   void SkinSurface::CapStart(const Loop& ring, int apex, int segment)
   {
      for (std::size_t i = 0; i < ring.size(); ++i)
      {
         AddFace(ring[(i + 1) % ring.size()], ring[i], apex, segment);
      }
   }

   Loop SkinSurface::BranchOutline(const std::vector<Loop>& branches)
   {
      // Along the -e side from the first ring to the last, around the far end of
      // the last ring, and back along the +e side.
      Loop outline;
      for (const Loop& ring : branches)
      {
         const std::size_t half = ring.size() / 2;
         // Takes indices 0 through half of each ring, so a 4-point ring adds points 0, 1 and 2.
         outline.insert(outline.end(), ring.begin(), ring.begin() + half + 1);
      }
      for (std::size_t k = branches.size(); k-- > 0;)
      {
         const Loop& ring = branches[k];
         const std::size_t half = ring.size() / 2;
         const bool last = k + 1 == branches.size();
         // Two 4-point rings A and B give A0 A1 A2 B0 B1 B2 B3 B0 A2 A3, so B0 and A2 appear
         // twice, though never next to each other.
         outline.insert(outline.end(), ring.begin() + half + (last ? 1 : 0), ring.end());
         if (k > 0)
         {
            outline.push_back(ring[0]);
         }
      }
      return outline;
   }

   void SkinSurface::AddBranching(const Loop& parentRing, const osg::Vec3d& w, const osg::Vec3d& e,
                                  const std::vector<Loop>& branches, int segment)
   {
      const Loop outline = BranchOutline(branches);
      // The parent ring is placed by angle in the plane of w and e, the outline by arc length, so
      // the two loops can differ in size.
      Zip(parentRing, AngleParams(parentRing, w, e), outline, ArcParams(outline), segment);
   }

   Loop SkinSurface::Reversed(const Loop& loop)
   {
      Loop reversed(loop.rbegin(), loop.rend());
      // Moving the last element to the front keeps the start point: 0 1 2 3 becomes 0 3 2 1.
      std::rotate(reversed.begin(), reversed.end() - 1, reversed.end());
      return reversed;
   }

   osg::Vec3d SkinSurface::Centroid(const Loop& loop) const
   {
      osg::Vec3d sum;
      for (int id : loop)
      {
         sum += mPoints[id].position;
      }
      // Plain average of the positions, with every point weighted the same.
      return sum / static_cast<double>(loop.size());
   }

   std::vector<double> SkinSurface::AngleParams(const Loop& loop, const osg::Vec3d& u, const osg::Vec3d& v) const
   {
      const osg::Vec3d center = Centroid(loop);
      std::vector<double> params;
      for (int id : loop)
      {
         const osg::Vec3d offset = mPoints[id].position - center;
         const double angle = std::atan2(offset * v, offset * u);
         // Shifts the angle by PI and wraps it into [0, 1) turns, so the -u direction gives 0, -v
         // gives 0.25 and +u gives 0.5, the order in which rings from RingPoint run.
         params.push_back(std::fmod(angle - PI + 4.0 * PI, 2.0 * PI) / (2.0 * PI));
      }
      return params;
   }

   std::vector<double> SkinSurface::ArcParams(const Loop& loop) const
   {
      std::vector<double> params;
      double length = 0.0;
      for (std::size_t i = 0; i < loop.size(); ++i)
      {
         params.push_back(length);
         // The last step adds the closing edge back to the first point, so the full perimeter
         // divides all params and the last one stays below 1; a unit square gives 0, 0.25, 0.5 and
         // 0.75.
         length += (mPoints[loop[(i + 1) % loop.size()]].position - mPoints[loop[i]].position).length();
      }
      for (double& param : params)
      {
         param /= length;
      }
      return params;
   }
}
