/*
 * Takes body measurements of a Cal3D figure and keeps them in mValues, indexed by Measure, with
 * NaN for any that could not be taken. The constructor poses every vertex once with the model's
 * skeleton, storing the positions in one array with per-mesh, per-submesh start offsets, along
 * with the floor height and stature. Every later step reads that array, so PoseAll must run first,
 * and the torso and arm mesh sets must exist before the shoulder, section, waist and volume steps
 * use them. Values come from bind-pose joints, special points, face edges cut at horizontal
 * levels, convex hulls of those cuts and volumes enclosed by the faces. An optional reference
 * model supplies the seam gap and, through its volume, the mass.
 */
#include <Morvex/FigureMeasurement.h>

#include <Morvex/SpecialPointManager.h>

#include "MeshGeometry.h"
#include "SkinnedPose.h"

#include <dtAnim/cal3dmodelwrapper.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>

namespace Morvex
{
   namespace
   {
      // Marks a measure not taken. Comparisons with NaN are false, which several searches below
      // use to accept their first candidate, as in !(girth >= best).
      const double NOT_MEASURED = std::numeric_limits<double>::quiet_NaN();

      struct MeasureName
      {
         const char* label;
         const char* key;
      };
      // Indexed by Measure, so entries must follow the enum's order; GetLabel and GetKey read from
      // it.
      const MeasureName NAMES[FigureMeasurement::MEASURE_COUNT] = {
         {"Stature", "stature"},
         {"Eye height", "eye_height"},
         {"Shoulder height", "shoulder_height"},
         {"Elbow height", "elbow_height"},
         {"Crotch height", "crotch_height"},
         {"Knee height", "knee_height"},
         {"Span", "span"},
         {"Shoulder breadth", "shoulder_breadth"},
         {"Hip breadth", "hip_breadth"},
         {"Chest circumference", "chest_circumference"},
         {"Waist circumference", "waist_circumference"},
         {"Hip circumference", "hip_circumference"},
         {"Seam gap", "seam_gap"},
         {"Body volume", "volume"},
         {"Torso volume", "torso_volume"},
         {"Mass (estimated)", "mass"},
      };
      // Volumes are summed in cubic metres; 0.07 cubic metres gives 70 litres.
      const double LITRES_PER_CUBIC_METRE = 1000.0;
      /// Where the eyes lie between the head's joint (0) and the top of the head (1).
      const double EYE_SHARE_OF_HEAD = 0.5;
      /// Levels tried across the waist band before the finest search.
      const int WAIST_SAMPLES = 48;
      /// The waist level is searched to this (metres).
      const double WAIST_LEVEL_RESOLUTION = 0.00001;

      struct Point2
      {
         double x;
         double y;
         // Orders by x, then y, the order the monotone chain sorts its points into.
         bool operator<(const Point2& other) const { return x < other.x || (x == other.x && y < other.y); }
      };

      double Cross(const Point2& o, const Point2& a, const Point2& b)
      {
         // z of the cross product of (a - o) and (b - o), positive when o, a, b turn
         // counter-clockwise; for o (0, 0), a (1, 0), b (0, 1) it is 1.
         return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
      }

      /// Convex hull, counter-clockwise (monotone chain).
      std::vector<Point2> ConvexHull(std::vector<Point2> points)
      {
         // Sorting also puts duplicate points side by side, where a zero cross product drops them.
         std::sort(points.begin(), points.end());
         if (points.size() < 3)
         {
            return points;
         }
         std::vector<Point2> hull(2 * points.size());
         std::size_t k = 0;
         for (std::size_t i = 0; i < points.size(); ++i)
         {
            // <= 0 also drops collinear points, so only corners stay.
            while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            {
               --k;
            }
            hull[k++] = points[i];
         }
         // Upper chain from right to left; lower keeps the finished lower chain from being popped.
         for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i)
         {
            while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0.0)
            {
               --k;
            }
            hull[k++] = points[i - 1];
         }
         // The last point repeats the first and is cut. Collinear input such as (0, 0), (1, 0),
         // (2, 0) ends as its two ends only, which HullGirth refuses as a girth.
         hull.resize(k - 1);
         return hull;
      }

      double Perimeter(const std::vector<Point2>& hull)
      {
         // An empty hull has no girth; one point pairs with itself and gives 0, and two points are
         // walked there and back.
         if (hull.empty())
         {
            return NOT_MEASURED;
         }
         double length = 0.0;
         for (std::size_t i = 0; i < hull.size(); ++i)
         {
            const Point2& a = hull[i];
            const Point2& b = hull[(i + 1) % hull.size()];
            length += std::hypot(b.x - a.x, b.y - a.y);
         }
         return length;
      }

      double HorizontalDistance(const CalVector& a, const CalVector& b)
      {
         // Ignores z, which is the vertical axis throughout this file.
         return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
      }

      /// Exact bit pattern of a position, so that only vertices on the very
      /// same point share a key.
      struct PositionKey
      {
         std::uint32_t x, y, z;
         bool operator==(const PositionKey& other) const { return x == other.x && y == other.y && z == other.z; }
      };

      /// A reference vertex: its bind-pose position and where the measured
      /// model's posed copy of it lies.
      struct SeamEntry
      {
         PositionKey key;
         std::size_t posed;
         // Orders by raw bit patterns, not numeric value; MeasureSeams needs only equal keys
         // brought together.
         bool operator<(const SeamEntry& other) const
         {
            if (key.x != other.key.x)
            {
               return key.x < other.key.x;
            }
            if (key.y != other.key.y)
            {
               return key.y < other.key.y;
            }
            return key.z < other.key.z;
         }
      };

      /// Six times the signed volume of the tetrahedron (o, a, b, c).
      double SixfoldTetrahedron(const CalVector& o, const CalVector& a, const CalVector& b, const CalVector& c)
      {
         // For o at the origin and a, b, c the unit points on the three axes this gives 1, a
         // volume of 1/6; swapping two corners flips the sign.
         const double ax = a.x - o.x, ay = a.y - o.y, az = a.z - o.z;
         const double bx = b.x - o.x, by = b.y - o.y, bz = b.z - o.z;
         const double cx = c.x - o.x, cy = c.y - o.y, cz = c.z - o.z;
         return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
      }

      // Every caller skips a face with a corner outside the submesh's vertex range, so such a face
      // neither counts nor is read out of range.
      bool IsFaceOf(const CalCoreSubmesh::Face& face, int count)
      {
         for (int corner = 0; corner < 3; ++corner)
         {
            const int id = static_cast<int>(face.vertexId[corner]);
            if (id < 0 || id >= count)
            {
               return false;
            }
         }
         return true;
      }

      /// Six times the volume a submesh's posed faces enclose, each open rim
      /// closed by a fan to the rim's centroid; o is any fixed point. A rim
      /// edge is a face edge a->b without a face edge b->a; two meshes that
      /// meet on a seam close it with fans that cancel.
      double SixfoldEnclosedVolume(const CalVector* posed, int count, const std::vector<CalCoreSubmesh::Face>& faces,
                                   const CalVector& o)
      {
         // Each face adds its signed tetrahedron towards o; over a closed surface these sum to the
         // enclosed volume whatever o is.
         double sum = 0.0;
         // Edges leaving each vertex, in compressed rows.
         std::vector<int> first(static_cast<std::size_t>(count) + 1, 0);
         for (const CalCoreSubmesh::Face& face : faces)
         {
            if (IsFaceOf(face, count))
            {
               sum += SixfoldTetrahedron(o, posed[face.vertexId[0]], posed[face.vertexId[1]], posed[face.vertexId[2]]);
               for (int corner = 0; corner < 3; ++corner)
               {
                  // Counts sit one slot ahead, so the prefix sum turns first[v] into where v's row
                  // begins and first[v + 1] into where it ends.
                  ++first[face.vertexId[corner] + 1];
               }
            }
         }
         for (int v = 0; v < count; ++v)
         {
            first[v + 1] += first[v];
         }
         std::vector<int> target(first[count]);
         // filled holds each row's next free slot.
         std::vector<int> filled(first.begin(), first.end() - 1);
         for (const CalCoreSubmesh::Face& face : faces)
         {
            if (IsFaceOf(face, count))
            {
               for (int corner = 0; corner < 3; ++corner)
               {
                  // Each face contributes the edges from each corner to the next, following its
                  // winding.
                  target[filled[face.vertexId[corner]]++] = face.vertexId[(corner + 1) % 3];
               }
            }
         }
         std::vector<int> next(count, -1);
         for (int a = 0; a < count; ++a)
         {
            for (int k = first[a]; k < first[a + 1]; ++k)
            {
               const int b = target[k];
               // An edge a to b whose reverse appears in no face lies on an open rim; when several
               // leave a, the last one found is kept.
               if (std::find(target.begin() + first[b], target.begin() + first[b + 1], a) == target.begin() + first[b + 1])
               {
                  next[a] = b;
               }
            }
         }
         std::vector<char> walked(count, 0);
         std::vector<int> rim;
         for (int start = 0; start < count; ++start)
         {
            rim.clear();
            // Follows next from start until a vertex with no rim edge or one already walked, so
            // each vertex joins at most one rim.
            for (int v = start; v >= 0 && next[v] >= 0 && !walked[v]; v = next[v])
            {
               walked[v] = 1;
               rim.push_back(v);
            }
            if (rim.empty())
            {
               continue;
            }
            double cx = 0.0, cy = 0.0, cz = 0.0;
            for (int v : rim)
            {
               cx += posed[v].x;
               cy += posed[v].y;
               cz += posed[v].z;
            }
            // The fan to this centroid closes the hole. A lone triangle shows the effect: its
            // tetrahedron and its three fan tetrahedra sum to zero, as a flat patch encloses
            // nothing.
            const CalVector centre(static_cast<float>(cx / rim.size()), static_cast<float>(cy / rim.size()),
                                   static_cast<float>(cz / rim.size()));
            for (int v : rim)
            {
               // The fan runs each rim edge backwards, as its missing neighbour would.
               sum += SixfoldTetrahedron(o, posed[next[v]], posed[v], centre);
            }
         }
         return sum;
      }

      /// Height at (x, y) of the triangle abc when its ground plan holds that
      /// point; not a number otherwise.
      double HeightAbove(const CalVector& a, const CalVector& b, const CalVector& c, double x, double y)
      {
         // Twice the signed area of the triangle's ground plan; zero when the triangle is vertical
         // or degenerate in plan.
         const double d = (static_cast<double>(b.y) - c.y) * (a.x - c.x) + (static_cast<double>(c.x) - b.x) * (a.y - c.y);
         if (d == 0.0)
         {
            return NOT_MEASURED;
         }
         const double u = ((static_cast<double>(b.y) - c.y) * (x - c.x) + (static_cast<double>(c.x) - b.x) * (y - c.y)) / d;
         const double v = ((static_cast<double>(c.y) - a.y) * (x - c.x) + (static_cast<double>(a.x) - c.x) * (y - c.y)) / d;
         const double w = 1.0 - u - v;
         // Barycentric weights; a point on an edge or corner counts, since a weight may be exactly
         // zero. For a (0, 0, 1), b (1, 0, 2), c (0, 1, 3) at (0, 0): u is 1, v and w are 0, and
         // the height is 1.
         if (u < 0.0 || v < 0.0 || w < 0.0)
         {
            return NOT_MEASURED;
         }
         return u * a.z + v * b.z + w * c.z;
      }

      /// Where a face edge crosses the level h, added to a section's points.
      void AddCrossing(const CalVector& p, const CalVector& q, double h, std::vector<Point2>& points)
      {
         // Counts an edge only when exactly one end is below h; an end exactly at h counts as not
         // below, so a horizontal edge at h adds nothing and the division never meets equal
         // heights.
         if ((p.z < h) != (q.z < h))
         {
            const double t = (h - p.z) / (static_cast<double>(q.z) - p.z);
            points.push_back(Point2{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
         }
      }

      double HullGirth(const std::vector<Point2>& points)
      {
         const std::vector<Point2> hull = ConvexHull(points);
         // Fewer than three hull points, as for an empty or collinear section, give NaN.
         return hull.size() >= 3 ? Perimeter(hull) : NOT_MEASURED;
      }

      /// Face edges of a band of heights, sorted into horizontal slabs so that a
      /// section looks only at the edges that may cross it.
      class SlabbedEdges
      {
      public:
         SlabbedEdges(double low, double high, int slabs)
            : mLow(low)
            , mHigh(high)
            , mSlabs(slabs)
         {
         }

         void Add(const CalVector& p, const CalVector& q)
         {
            // An edge is stored as two consecutive points in every slab its z range overlaps;
            // edges wholly outside the band are dropped.
            const double bottom = std::min(p.z, q.z);
            const double top = std::max(p.z, q.z);
            if (top < mLow || bottom > mHigh)
            {
               return;
            }
            const int first = Slab(bottom);
            const int last = Slab(top);
            for (int slab = first; slab <= last; ++slab)
            {
               mSlabs[slab].push_back(p);
               mSlabs[slab].push_back(q);
            }
         }

         /// Girth of the section at h (inside the band).
         double Girth(double h) const
         {
            // An edge that crosses h has h inside its z range, so it was stored in h's slab;
            // scanning that slab alone finds every crossing.
            const std::vector<CalVector>& edges = mSlabs[Slab(h)];
            std::vector<Point2> points;
            for (std::size_t i = 0; i + 1 < edges.size(); i += 2)
            {
               AddCrossing(edges[i], edges[i + 1], h, points);
            }
            return HullGirth(points);
         }

      private:
         int Slab(double z) const
         {
            const int count = static_cast<int>(mSlabs.size());
            // Clamped to the band: with low 1.0, high 1.2 and 48 slabs, z 1.1 falls in slab 24 and
            // anything below low falls in slab 0.
            const int slab = static_cast<int>(std::floor((z - mLow) / (mHigh - mLow) * count));
            return std::max(0, std::min(count - 1, slab));
         }

         double mLow;
         double mHigh;
         std::vector<std::vector<CalVector>> mSlabs;
      };

      /// The smallest girth in [low, high]: the best of evenly spaced levels,
      /// then a golden-section search around it down to the resolution.
      double SmallestGirth(const SlabbedEdges& edges, double low, double high)
      {
         const double step = (high - low) / WAIST_SAMPLES;
         double best = NOT_MEASURED;
         int bestSample = -1;
         // WAIST_SAMPLES + 1 levels, both ends of the band included.
         for (int i = 0; i <= WAIST_SAMPLES; ++i)
         {
            const double girth = edges.Girth(low + step * i);
            // The first number beats NaN; on a tie the lower level stays.
            if (!std::isnan(girth) && !(girth >= best))
            {
               best = girth;
               bestSample = i;
            }
         }
         if (bestSample < 0)
         {
            return NOT_MEASURED;
         }
         const double ratio = (std::sqrt(5.0) - 1.0) * 0.5;
         // The bracket spans one sample step on each side of the best, clamped to the band. With a
         // 0.2 m band a step is about 4.2 mm and the bracket about 8.3 mm, which about 14
         // golden-section steps narrow below WAIST_LEVEL_RESOLUTION.
         double a = low + step * std::max(0, bestSample - 1);
         double b = low + step * std::min(WAIST_SAMPLES, bestSample + 1);
         double c = b - ratio * (b - a);
         double d = a + ratio * (b - a);
         double gc = edges.Girth(c);
         double gd = edges.Girth(d);
         while (b - a > WAIST_LEVEL_RESOLUTION)
         {
            // A NaN girth at d moves the search towards c.
            if (!(gd < gc))
            {
               b = d;
               d = c;
               gd = gc;
               c = b - ratio * (b - a);
               gc = edges.Girth(c);
            }
            else
            {
               a = c;
               c = d;
               gc = gd;
               d = a + ratio * (b - a);
               gd = edges.Girth(d);
            }
         }
         // The sampled best stays unless a final probe beats it.
         for (double girth : {gc, gd})
         {
            if (!std::isnan(girth) && girth < best)
            {
               best = girth;
            }
         }
         return best;
      }

      /// Where a model's skeleton poses its vertices: mesh by mesh, submesh by
      /// submesh, with where each mesh's submeshes begin.
      struct PosedVertices
      {
         std::vector<CalVector> positions;
         // start[mesh][submesh] indexes positions at that submesh's first vertex; a null mesh
         // keeps an empty row.
         std::vector<std::vector<std::size_t>> start;
      };

      PosedVertices Pose(CalCoreModel& model)
      {
         PosedVertices posed;
         const std::vector<BoneTransform> bones = PoseTransforms(model);
         posed.start.assign(model.getCoreMeshCount(), std::vector<std::size_t>());
         for (int id = 0; id < model.getCoreMeshCount(); ++id)
         {
            CalCoreMesh* mesh = model.getCoreMesh(id);
            if (mesh == nullptr)
            {
               continue;
            }
            // Every submesh starts at the current end, so one without vertices still holds a valid
            // offset; its first visited vertex overwrites it.
            posed.start[id].assign(mesh->getCoreSubmeshCount(), posed.positions.size());
            ForEachVertex(*mesh, [&](int submesh, int index, const CalCoreSubmesh::Vertex& vertex)
            {
               if (index == 0)
               {
                  posed.start[id][submesh] = posed.positions.size();
               }
               // The bone transforms are computed once per model and applied to each vertex.
               posed.positions.push_back(PosedPosition(bones, vertex));
            });
         }
         return posed;
      }

      /// Calls visit(posed vertices of the submesh, their count, the submesh)
      /// for every submesh of the chosen meshes (all when meshes is null).
      template <class Visitor>
      void ForEachPosedSubmesh(CalCoreModel& model, const std::vector<CalVector>& positions,
                               const std::vector<std::vector<std::size_t>>& start, const std::set<int>* meshes,
                               Visitor visit)
      {
         for (int id = 0; id < static_cast<int>(start.size()); ++id)
         {
            CalCoreMesh* mesh = model.getCoreMesh(id);
            if (mesh == nullptr || (meshes != nullptr && meshes->count(id) == 0))
            {
               continue;
            }
            for (std::size_t s = 0; s < start[id].size(); ++s)
            {
               CalCoreSubmesh* submesh = mesh->getCoreSubmesh(static_cast<int>(s));
               // Submeshes without vertices are skipped, so a visitor never gets a count of zero.
               if (submesh != nullptr && !submesh->getVectorVertex().empty())
               {
                  visit(positions.data() + start[id][s], static_cast<int>(submesh->getVectorVertex().size()), *submesh);
               }
            }
         }
      }

      /// Litres the chosen meshes (all when null) enclose as posed.
      double EnclosedLitres(CalCoreModel& model, const std::vector<CalVector>& positions,
                            const std::vector<std::vector<std::size_t>>& start, const std::set<int>* meshes)
      {
         if (positions.empty())
         {
            return NOT_MEASURED;
         }
         // Any fixed point serves as o once the fans close every surface; the first posed vertex
         // is used.
         const CalVector origin = positions.front();
         double sixfold = 0.0;
         ForEachPosedSubmesh(model, positions, start, meshes,
                             [&](const CalVector* posed, int count, CalCoreSubmesh& submesh)
                             { sixfold += SixfoldEnclosedVolume(posed, count, submesh.getVectorFace(), origin); });
         // fabs drops the sign that the faces' winding gives; dividing by 6 gives cubic metres.
         return std::fabs(sixfold) / 6.0 * LITRES_PER_CUBIC_METRE;
      }

      /// Meshes of the named bones.
      std::set<int> MeshesOf(CalCoreModel& model, const std::vector<std::string>& bones)
      {
         std::set<int> meshes;
         for (const std::string& name : bones)
         {
            const int mesh = FindBoneMeshId(model, model.getCoreSkeleton()->getCoreBoneId(name));
            // Only mesh ids of 0 or more are kept, and a mesh named by two bones is added once.
            if (mesh >= 0)
            {
               meshes.insert(mesh);
            }
         }
         return meshes;
      }

      PositionKey KeyOf(const CalVector& p)
      {
         // +0.0f folds -0 onto 0, which are the same point.
         const float coordinates[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
         PositionKey key;
         std::memcpy(&key, coordinates, sizeof(key));
         return key;
      }
   }

   FigureMeasurement::FigureMeasurement(dtAnim::Cal3DModelWrapper* model, dtAnim::Cal3DModelWrapper* reference,
                                        double referenceWeight)
      : mFloor(0.0f)
   {
      // Every measure starts as NaN; without a core model and skeleton they all stay so.
      std::fill(mValues, mValues + MEASURE_COUNT, NOT_MEASURED);
      CalCoreModel* core = model != nullptr ? model->GetCalCoreModel() : nullptr;
      if (core == nullptr || core->getCoreSkeleton() == nullptr)
      {
         return;
      }
      // Fills mPosed, mStart and mFloor, which every later step reads, and sets STATURE.
      PoseAll(*core);
      mTorsoMeshes = MeshesOf(*core, TorsoBoneNames());
      std::vector<std::string> arms = ArmBoneNames(true);
      const std::vector<std::string> rightArm = ArmBoneNames(false);
      // The arm set holds both sides.
      arms.insert(arms.end(), rightArm.begin(), rightArm.end());
      mArmMeshes = MeshesOf(*core, arms);
      MeasureLandmarks(*model);
      MeasureShoulders(*core);
      MeasureSections(*core);
      MeasureWaist(*core);
      // Without a reference the seam gap stays NaN, and the mass, when taken, scales against the
      // model's own volume.
      CalCoreModel* before = reference != nullptr ? reference->GetCalCoreModel() : nullptr;
      if (before != nullptr)
      {
         MeasureSeams(*core, *before);
      }
      MeasureVolumes(*core, before, referenceWeight);
   }

   const char* FigureMeasurement::GetLabel(Measure measure)
   {
      // A measure out of range gives an empty string.
      return measure >= 0 && measure < MEASURE_COUNT ? NAMES[measure].label : "";
   }

   const char* FigureMeasurement::GetKey(Measure measure)
   {
      return measure >= 0 && measure < MEASURE_COUNT ? NAMES[measure].key : "";
   }

   const char* FigureMeasurement::GetUnit(Measure measure)
   {
      switch (measure)
      {
      case BODY_VOLUME:
      case TORSO_VOLUME:
         return "l";
      case MASS:
         return "kg";
      // Every other measure, the seam gap included, is a length in metres.
      default:
         return "m";
      }
   }

   double FigureMeasurement::MeasureBodyVolume(CalCoreModel& model)
   {
      if (model.getCoreSkeleton() == nullptr)
      {
         return NOT_MEASURED;
      }
      // Poses the model itself, so it works for any model, such as the reference in
      // MeasureVolumes, without an instance's stored positions.
      const PosedVertices posed = Pose(model);
      return EnclosedLitres(model, posed.positions, posed.start, nullptr);
   }

   double FigureMeasurement::MeasureTorsoVolume(CalCoreModel& model)
   {
      if (model.getCoreSkeleton() == nullptr)
      {
         return NOT_MEASURED;
      }
      const PosedVertices posed = Pose(model);
      const std::set<int> torso = MeshesOf(model, TorsoBoneNames());
      return EnclosedLitres(model, posed.positions, posed.start, &torso);
   }

   double FigureMeasurement::MeasureSegmentLength(CalCoreModel& model, const std::string& bone, CalCoreModel* reference)
   {
      CalCoreSkeleton* skeleton = model.getCoreSkeleton();
      if (skeleton == nullptr)
      {
         return NOT_MEASURED;
      }
      // When the bone exists: the bind-pose distance from its parent's joint, or from the origin
      // for a root bone.
      if (CalCoreBone* found = skeleton->getCoreBone(bone))
      {
         CalCoreBone* parent = skeleton->getCoreBone(found->getParentId());
         return parent != nullptr ? (found->getTranslationAbsolute() - parent->getTranslationAbsolute()).length()
                                  : found->getTranslationAbsolute().length();
      }
      // Otherwise the bone is found in the reference skeleton, and its parent there is looked up
      // by name in this skeleton; that parent's mesh decides the length.
      CalCoreSkeleton* before = reference != nullptr ? reference->getCoreSkeleton() : nullptr;
      CalCoreBone* cut = before != nullptr ? before->getCoreBone(bone) : nullptr;
      CalCoreBone* beforeParent = cut != nullptr ? before->getCoreBone(cut->getParentId()) : nullptr;
      CalCoreBone* parent = beforeParent != nullptr ? skeleton->getCoreBone(beforeParent->getName()) : nullptr;
      CalCoreMesh* mesh = parent != nullptr ? FindBoneMesh(model, skeleton->getCoreBoneId(parent->getName())) : nullptr;
      if (mesh == nullptr)
      {
         return NOT_MEASURED;
      }
      // The limb now ends at the parent mesh's farthest vertex along the segment.
      CalVector along = cut->getTranslationAbsolute() - beforeParent->getTranslationAbsolute();
      along.normalize();
      const CalVector joint = parent->getTranslationAbsolute();
      const std::vector<BoneTransform> bones = PoseTransforms(model);
      double farthest = NOT_MEASURED;
      ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex& vertex)
      {
         // The product of two CalVectors is their dot product, so reach is the distance from the
         // joint along the segment's reference direction: with direction (0, 0, -1) and the joint
         // at height 0.5, a vertex at 0.2 reaches 0.3.
         const double reach = (PosedPosition(bones, vertex) - joint) * along;
         farthest = std::isnan(farthest) ? reach : std::max(farthest, reach);
      });
      return farthest;
   }

   float FigureMeasurement::MeasurePosedHeight(CalCoreModel& model)
   {
      const std::vector<BoneTransform> bones = PoseTransforms(model);
      VerticalExtent extent;
      for (int id = 0; id < model.getCoreMeshCount(); ++id)
      {
         if (CalCoreMesh* mesh = model.getCoreMesh(id))
         {
            // Poses afresh instead of reading an instance's stored positions.
            ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex& vertex) { extent.Add(PosedPosition(bones, vertex).z); });
         }
      }
      return extent.Height();
   }

   void FigureMeasurement::PoseAll(CalCoreModel& model)
   {
      PosedVertices posed = Pose(model);
      mPosed.swap(posed.positions);
      mStart.swap(posed.start);
      VerticalExtent extent;
      for (const CalVector& p : mPosed)
      {
         extent.Add(p.z);
      }
      // The floor is the lowest posed vertex; every height measure below subtracts it.
      mFloor = extent.bottom;
      mValues[STATURE] = extent.Height();
   }

   bool FigureMeasurement::Joint(CalCoreModel& model, const std::string& bone, CalVector& joint) const
   {
      CalCoreSkeleton* skeleton = model.getCoreSkeleton();
      CalCoreBone* found = skeleton != nullptr ? skeleton->getCoreBone(bone) : nullptr;
      if (found == nullptr)
      {
         return false;
      }
      // The bind-pose joint position; a missing skeleton or bone returns false and leaves joint as
      // it was.
      joint = found->getTranslationAbsolute();
      return true;
   }

   void FigureMeasurement::MeasureLandmarks(dtAnim::Cal3DModelWrapper& model)
   {
      CalCoreModel& core = *model.GetCalCoreModel();
      // Mean height above the floor of a joint on both sides.
      auto pairOfJoints = [&](const std::vector<std::string>& left, const std::vector<std::string>& right,
                              std::size_t index, CalVector& l, CalVector& r)
      {
         // True only when both lists reach index and both bones exist, with l and r then holding
         // the joints; arm index 0 serves as the shoulder, arm index 1 as the elbow and leg index
         // 1 as the knee.
         return index < left.size() && index < right.size() && Joint(core, left[index], l) &&
                Joint(core, right[index], r);
      };
      const std::vector<std::string> leftArm = ArmBoneNames(true);
      const std::vector<std::string> rightArm = ArmBoneNames(false);
      const std::vector<std::string> leftLeg = LegBoneNames(true);
      const std::vector<std::string> rightLeg = LegBoneNames(false);
      CalVector l, r;
      CalVector leftShoulder, rightShoulder;
      const bool shoulders = pairOfJoints(leftArm, rightArm, 0, leftShoulder, rightShoulder);
      if (shoulders)
      {
         mValues[SHOULDER_BREADTH] = HorizontalDistance(leftShoulder, rightShoulder);
      }
      if (shoulders && pairOfJoints(leftArm, rightArm, 1, l, r))
      {
         // The upper arm hangs from the shoulder joint: the elbow lies one
         // upper-arm length straight below it.
         const double left = leftShoulder.z - (l - leftShoulder).length();
         const double right = rightShoulder.z - (r - rightShoulder).length();
         // Shoulders at 1.45 with a 0.30 upper arm on each side and the floor at 0 give an elbow
         // height of 1.15.
         mValues[ELBOW_HEIGHT] = (left + right) * 0.5 - mFloor;
      }
      if (pairOfJoints(leftLeg, rightLeg, 1, l, r))
      {
         mValues[KNEE_HEIGHT] = (l.z + r.z) * 0.5 - mFloor;
      }

      // The special points name the vertices of the eyes and fingertips.
      dtCore::RefPtr<SpecialPointManager> points = new SpecialPointManager(&model);
      const std::vector<BoneTransform> bones = PoseTransforms(core);
      std::map<std::string, CalVector> posed;
      for (const SpecialPointMap::value_type& entry : points->GetSpecialPointMap())
      {
         // A point whose source vertex is not found is left out of posed.
         if (const CalCoreSubmesh::Vertex* vertex = entry.second->FindSourceVertex())
         {
            posed[entry.second->GetName()] = PosedPosition(bones, *vertex);
         }
      }
      // posed[] below is read only after both() confirms the names, so no empty entry is created.
      auto both = [&posed](const char* a, const char* b) { return posed.count(a) > 0 && posed.count(b) > 0; };
      if (both("LeftEye", "RightEye"))
      {
         mValues[EYE_HEIGHT] = (posed["LeftEye"].z + posed["RightEye"].z) * 0.5 - mFloor;
      }
      if (both("LeftMiddleFingertip", "RightMiddleFingertip"))
      {
         mValues[SPAN] = HorizontalDistance(posed["LeftMiddleFingertip"], posed["RightMiddleFingertip"]);
      }
      else if (shoulders)
      {
         // Without fingertip points, span falls back to the whole figure's extent along the
         // shoulder line.
         mValues[SPAN] = Extent(leftShoulder, rightShoulder);
      }
      if (std::isnan(mValues[EYE_HEIGHT]))
      {
         // The mesh estimate is used only when no eye points were found; without head meshes it
         // stays NaN.
         mValues[EYE_HEIGHT] = EyeLevelFromMesh(core) - mFloor;
      }
   }

   double FigureMeasurement::Extent(const CalVector& from, const CalVector& to) const
   {
      // Horizontal extent of the figure along the line between two points.
      const double dx = static_cast<double>(to.x) - from.x;
      const double dy = static_cast<double>(to.y) - from.y;
      const double across = std::hypot(dx, dy);
      // A zero-length direction or no posed vertices gives NaN.
      if (!(across > 0.0) || mPosed.empty())
      {
         return NOT_MEASURED;
      }
      double lowest = std::numeric_limits<double>::max();
      double highest = -std::numeric_limits<double>::max();
      for (const CalVector& p : mPosed)
      {
         // Projection onto the from-to direction: for from (0, 0) and to (2, 0), along is each
         // vertex's x.
         const double along = (p.x * dx + p.y * dy) / across;
         lowest = std::min(lowest, along);
         highest = std::max(highest, along);
      }
      return highest - lowest;
   }

   double FigureMeasurement::EyeLevelFromMesh(CalCoreModel& core) const
   {
      // The eyes lie a fixed share of the way from the head's joint up to the
      // top of the head (the share of the shipped figures, which carry eye
      // points).
      const std::vector<std::string> head = HeadBoneNames();
      CalVector joint;
      // The last head bone's joint is the base of the estimate.
      if (head.empty() || !Joint(core, head.back(), joint))
      {
         return NOT_MEASURED;
      }
      const std::set<int> meshes = MeshesOf(core, head);
      double top = NOT_MEASURED;
      ForEachPosedSubmesh(core, mPosed, mStart, &meshes, [&](const CalVector* posed, int count, CalCoreSubmesh&)
      {
         for (int k = 0; k < count; ++k)
         {
            top = std::isnan(top) ? posed[k].z : std::max(top, static_cast<double>(posed[k].z));
         }
      });
      // With the joint at 1.60 and the top of the head at 1.80, the eyes lie at 1.70.
      return joint.z + EYE_SHARE_OF_HEAD * (top - joint.z);
   }

   void FigureMeasurement::MeasureShoulders(CalCoreModel& core)
   {
      // The acromion: the highest skin of the torso and arm meshes straight
      // above the shoulder joint.
      std::set<int> meshes = mTorsoMeshes;
      meshes.insert(mArmMeshes.begin(), mArmMeshes.end());
      CalVector joints[2];
      const std::vector<std::string> arms[2] = {ArmBoneNames(true), ArmBoneNames(false)};
      double sum = 0.0;
      for (int side = 0; side < 2; ++side)
      {
         // Both sides need a shoulder joint and a skin height above it; if either side fails,
         // SHOULDER_HEIGHT stays NaN.
         if (arms[side].empty() || !Joint(core, arms[side][0], joints[side]))
         {
            return;
         }
         const CalVector& joint = joints[side];
         double top = NOT_MEASURED;
         ForEachPosedSubmesh(core, mPosed, mStart, &meshes, [&](const CalVector* posed, int count, CalCoreSubmesh& submesh)
         {
            for (const CalCoreSubmesh::Face& face : submesh.getVectorFace())
            {
               if (!IsFaceOf(face, count))
               {
                  continue;
               }
               const double z = HeightAbove(posed[face.vertexId[0]], posed[face.vertexId[1]], posed[face.vertexId[2]],
                                            joint.x, joint.y);
               // Only skin above the joint counts; the first height is taken while top is NaN,
               // then only higher ones.
               if (z > joint.z && !(z <= top))
               {
                  top = z;
               }
            }
         });
         if (std::isnan(top))
         {
            return;
         }
         sum += top;
      }
      // Mean of the two sides, less the floor.
      mValues[SHOULDER_HEIGHT] = sum * 0.5 - mFloor;
   }

   void FigureMeasurement::MeasureWaist(CalCoreModel& core)
   {
      // Between the iliac crest and the lowest ribs: the second and the fourth
      // torso joints.
      const std::vector<std::string> torso = TorsoBoneNames();
      CalVector crest, ribs;
      // The band must run upwards, or the waist is not measured.
      if (torso.size() < 4 || !Joint(core, torso[1], crest) || !Joint(core, torso[3], ribs) || !(ribs.z > crest.z))
      {
         return;
      }
      // One slab per sample level.
      SlabbedEdges edges(crest.z, ribs.z, WAIST_SAMPLES);
      ForEachPosedSubmesh(core, mPosed, mStart, &mTorsoMeshes, [&](const CalVector* posed, int count, CalCoreSubmesh& submesh)
      {
         for (const CalCoreSubmesh::Face& face : submesh.getVectorFace())
         {
            if (IsFaceOf(face, count))
            {
               for (int e = 0; e < 3; ++e)
               {
                  // An edge shared by two faces is added twice; its repeated crossing does not
                  // change the hull.
                  edges.Add(posed[face.vertexId[e]], posed[face.vertexId[(e + 1) % 3]]);
               }
            }
         }
      });
      mValues[WAIST_CIRCUMFERENCE] = SmallestGirth(edges, crest.z, ribs.z);
   }

   void FigureMeasurement::MeasureVolumes(CalCoreModel& core, CalCoreModel* reference, double referenceWeight)
   {
      mValues[BODY_VOLUME] = EnclosedLitres(core, mPosed, mStart, nullptr);
      mValues[TORSO_VOLUME] = EnclosedLitres(core, mPosed, mStart, &mTorsoMeshes);
      // The reference is posed afresh; when it is absent or is this very model, the figure's own
      // volume is used.
      const double input = reference != nullptr && reference != &core ? MeasureBodyVolume(*reference)
                                                                      : mValues[BODY_VOLUME];
      if (referenceWeight > 0.0 && input > 0.0)
      {
         // Scales the reference weight by the volume ratio: a 70 kg reference of 70 l converted to
         // 77 l gives 77 kg. A weight of 0 or less, or a zero or NaN volume, leaves MASS NaN.
         mValues[MASS] = referenceWeight * mValues[BODY_VOLUME] / input;
      }
   }

   void FigureMeasurement::MeasureSections(CalCoreModel& core)
   {
      // Meshes a tape goes around: those of the torso and the legs.
      const std::vector<std::string> torso = TorsoBoneNames();
      std::set<int> meshes = mTorsoMeshes;
      for (bool left : {true, false})
      {
         const std::set<int> leg = MeshesOf(core, LegBoneNames(left));
         meshes.insert(leg.begin(), leg.end());
      }

      // The sentinel survives only when the torso meshes have no vertices, and then crotch height
      // stays NaN.
      float lowestTorso = std::numeric_limits<float>::max();
      ForEachPosedSubmesh(core, mPosed, mStart, &mTorsoMeshes, [&](const CalVector* posed, int count, CalCoreSubmesh&)
      {
         for (int k = 0; k < count; ++k)
         {
            lowestTorso = std::min(lowestTorso, posed[k].z);
         }
      });
      if (lowestTorso != std::numeric_limits<float>::max())
      {
         mValues[CROTCH_HEIGHT] = lowestTorso - mFloor;
      }

      // Section heights: chest midway between the fourth and fifth torso
      // joints, hips at the hip joints.
      enum Section
      {
         CHEST,
         HIP,
         SECTION_COUNT
      };
      // height is read only for sections whose wanted flag is set.
      double height[SECTION_COUNT];
      bool wanted[SECTION_COUNT] = {false, false};
      CalVector a, b;
      if (torso.size() >= 5 && Joint(core, torso[3], a) && Joint(core, torso[4], b))
      {
         height[CHEST] = (a.z + b.z) * 0.5;
         wanted[CHEST] = true;
      }
      CalVector leftHip, rightHip;
      const std::vector<std::string> leftLeg = LegBoneNames(true);
      const std::vector<std::string> rightLeg = LegBoneNames(false);
      if (!leftLeg.empty() && !rightLeg.empty() && Joint(core, leftLeg[0], leftHip) &&
          Joint(core, rightLeg[0], rightHip))
      {
         height[HIP] = (leftHip.z + rightHip.z) * 0.5;
         wanted[HIP] = true;
      }

      // Every face edge that crosses a section's height adds its crossing point.
      std::vector<Point2> points[SECTION_COUNT];
      // Crossings come from the torso and leg meshes together, so at hip level the pelvis and both
      // thighs add points and the hull wraps around all of them.
      ForEachPosedSubmesh(core, mPosed, mStart, &meshes, [&](const CalVector* posed, int count, CalCoreSubmesh& submesh)
      {
         for (const CalCoreSubmesh::Face& face : submesh.getVectorFace())
         {
            if (!IsFaceOf(face, count))
            {
               continue;
            }
            for (int e = 0; e < 3; ++e)
            {
               for (int c = 0; c < SECTION_COUNT; ++c)
               {
                  if (wanted[c])
                  {
                     AddCrossing(posed[face.vertexId[e]], posed[face.vertexId[(e + 1) % 3]], height[c], points[c]);
                  }
               }
            }
         }
      });
      const Measure circumference[SECTION_COUNT] = {CHEST_CIRCUMFERENCE, HIP_CIRCUMFERENCE};
      std::vector<Point2> hipHull;
      for (int c = 0; c < SECTION_COUNT; ++c)
      {
         const std::vector<Point2> hull = ConvexHull(points[c]);
         // A section never wanted has no points and stays NaN.
         mValues[circumference[c]] = hull.size() >= 3 ? Perimeter(hull) : NOT_MEASURED;
         if (c == HIP)
         {
            hipHull = hull;
         }
      }
      // Hip breadth: the hip section's extent along the line between the hips.
      const double dx = static_cast<double>(leftHip.x) - rightHip.x;
      const double dy = static_cast<double>(leftHip.y) - rightHip.y;
      const double across = std::hypot(dx, dy);
      // Hull points have the same extremes along the line as all the crossings; without a hip
      // hull, or with both hips at one point in plan, HIP_BREADTH stays NaN.
      if (hipHull.size() >= 3 && across > 0.0)
      {
         double lowest = std::numeric_limits<double>::max();
         double highest = -std::numeric_limits<double>::max();
         for (const Point2& p : hipHull)
         {
            const double along = (p.x * dx + p.y * dy) / across;
            lowest = std::min(lowest, along);
            highest = std::max(highest, along);
         }
         mValues[HIP_BREADTH] = highest - lowest;
      }
   }

   void FigureMeasurement::MeasureSeams(CalCoreModel& core, CalCoreModel& reference)
   {
      // Every reference vertex with its place in the measured model (found by
      // mesh name, submesh and index), sorted by its bind-pose position so that
      // vertices on one point lie side by side.
      std::vector<SeamEntry> entries;
      for (int id = 0; id < reference.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* before = reference.getCoreMesh(id);
         // Meshes are matched by name; a reference mesh with no namesake here is skipped.
         const int measured = before != nullptr ? core.getCoreMeshId(before->getName()) : -1;
         if (measured < 0 || measured >= static_cast<int>(mStart.size()))
         {
            continue;
         }
         CalCoreMesh* now = core.getCoreMesh(measured);
         ForEachVertex(*before, [&](int submesh, int index, const CalCoreSubmesh::Vertex& vertex)
         {
            CalCoreSubmesh* current = submesh < now->getCoreSubmeshCount() ? now->getCoreSubmesh(submesh) : nullptr;
            // The submesh and vertex index must also exist in the measured mesh; mStart turns them
            // into an index into mPosed.
            if (current != nullptr && index < static_cast<int>(current->getVectorVertex().size()))
            {
               entries.push_back(SeamEntry{KeyOf(vertex.position), mStart[measured][submesh] + index});
            }
         });
      }
      // After sorting, vertices that shared a bind-pose point form runs of equal keys.
      std::sort(entries.begin(), entries.end());
      double gap = 0.0;
      for (std::size_t i = 1, first = 0; i < entries.size(); ++i)
      {
         if (!(entries[i].key == entries[first].key))
         {
            first = i;
            continue;
         }
         // Each member of a run is measured only against the run's first member: posed copies 1 mm
         // and 2 mm from it give a gap of 2 mm, whatever the distance between those two.
         gap = std::max(gap, static_cast<double>((mPosed[entries[i].posed] - mPosed[entries[first].posed]).length()));
      }
      // When no vertices share a point the gap is 0, not NaN.
      mValues[SEAM_GAP] = gap;
   }
}
