#ifndef FIGURE_SKINSURFACE_H
#define FIGURE_SKINSURFACE_H

#include <osg/Vec3d>

#include <string>
#include <vector>

namespace Figure
{
   /// A closed loop of skin point ids, counter-clockwise around its direction.
   typedef std::vector<int> Loop;

   /// An elliptic cross-section: the point at angle t is
   /// center + a cos(t) u + b sin(t) v; the ring runs around u ^ v.
   struct RingShape
   {
      osg::Vec3d center;
      osg::Vec3d u;
      osg::Vec3d v;
      double a;
      double b;
   };

   /// A rectangle of quads left open in a stack of rows, where a branch attaches.
   /// Rows and columns are grid indices; the border points belong to the seam
   /// of the branch segment.
   struct Hole
   {
      int firstRow;
      int lastRow;
      int firstColumn;
      int lastColumn;
      int branch;
   };

   struct SkinPoint
   {
      std::string name;
      osg::Vec3d position;
      int segment; ///< owning segment, -1 for a seam point shared by two segments
   };

   /// Triangle of point ids, counter-clockwise seen from outside.
   struct SkinFace
   {
      int a;
      int b;
      int c;
      int segment;
   };

   /// The skin of the figure: named points and triangles, each triangle owned by
   /// one segment. A segment's own points are named after it (bone name, "_",
   /// number); points on the border between two segments are named "seam_" plus
   /// the lower-case name of the distal segment, so they contain no bone name and
   /// every triangle, which always has at least one own point, belongs to exactly
   /// one segment.
   class SkinSurface
   {
   public:
      explicit SkinSurface(const std::vector<std::string>& segmentNames);

      int AddPoint(int segment, const osg::Vec3d& position);
      int AddSeamPoint(int distalSegment, const osg::Vec3d& position);

      /// A seam ring of count points at the angles pi + 2 pi i / count (so point
      /// 0 lies on -u).
      Loop AddSeamRing(int distalSegment, const RingShape& shape, int count);

      /// Rows of a segment's own rings, their points at the angles of a seam
      /// ring; the points of a hole's border become seam points of the branch and
      /// the hole's inner points are left out (id -1).
      std::vector<Loop> AddRows(int segment, const std::vector<RingShape>& rows, int count,
                                const Hole* hole);

      /// Quads between two loops of the same size, the first one proximal.
      void Bridge(const Loop& proximal, const Loop& distal, int segment);
      /// Quads between consecutive rows, leaving out the hole.
      void BridgeRows(const std::vector<Loop>& rows, int segment, const Hole* hole);
      /// The hole's border, counter-clockwise seen from outside.
      static Loop HoleLoop(const std::vector<Loop>& rows, const Hole& hole);
      /// The same loop run the other way round, from the same first point.
      static Loop Reversed(const Loop& loop);

      /// Triangles between two loops of any sizes; params are the loops' positions
      /// along their circumference in [0, 1), increasing from some start.
      void Zip(const Loop& proximal, const std::vector<double>& proximalParams,
               const Loop& distal, const std::vector<double>& distalParams, int segment);
      /// Zip of two loops around the axis direction u ^ v, both starting at the
      /// point nearest to the angle 0 (on -u around their centroids).
      void ZipByAngle(const Loop& proximal, const Loop& distal, const osg::Vec3d& u,
                      const osg::Vec3d& v, int segment);

      /// Closes the distal (or proximal) end of a tube with a fan to the apex.
      void CapEnd(const Loop& ring, int apex, int segment);
      void CapStart(const Loop& ring, int apex, int segment);

      /// The outline around branch rings set in a row along w: each ring is
      /// counter-clockwise around the common direction, with point 0 on -w and
      /// point count/2 on +w. Neighbouring rings meet in single edges.
      static Loop BranchOutline(const std::vector<Loop>& branches);
      /// Zips a segment's last own ring to the outline of its branches, set in a
      /// row along w; e is the ring's direction times w.
      void AddBranching(const Loop& parentRing, const osg::Vec3d& w, const osg::Vec3d& e,
                        const std::vector<Loop>& branches, int segment);

      std::vector<double> AngleParams(const Loop& loop, const osg::Vec3d& u, const osg::Vec3d& v) const;
      std::vector<double> ArcParams(const Loop& loop) const;
      osg::Vec3d Centroid(const Loop& loop) const;

      const std::vector<SkinPoint>& GetPoints() const { return mPoints; }
      std::vector<SkinPoint>& GetPoints() { return mPoints; }
      const std::vector<SkinFace>& GetFaces() const { return mFaces; }

   private:
      void AddFace(int a, int b, int c, int segment);

      std::vector<std::string> mSegmentNames;
      std::vector<int> mOwnCount;
      std::vector<int> mSeamCount;
      std::vector<SkinPoint> mPoints;
      std::vector<SkinFace> mFaces;
   };

   /// Point at angle t of a ring shape.
   osg::Vec3d RingPoint(const RingShape& shape, double angle);
   /// Shape between two shapes (t = 0 gives the first).
   RingShape Blend(const RingShape& from, const RingShape& to, double t);
}

#endif
