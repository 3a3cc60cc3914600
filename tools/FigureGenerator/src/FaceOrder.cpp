/*
 * Reorders one segment's faces so that listing their vertices in order of first use puts given
 * points at given vertex numbers. Numbering grows a numbering across the faces, each new vertex
 * closing a face with two vertices already numbered, and keeps every required point back until its
 * own number comes up, steering the growth toward the next required point it cannot yet reach.
 * OrderFaces then stable-sorts the faces by the highest number among their vertices, and
 * FirstUseOrder reads that numbering back out of the sorted list.
 */
#include <Figure/FaceOrder.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <stdexcept>
#include <unordered_map>

namespace Figure
{
   namespace
   {
      /// Grows a vertex numbering over the surface: every new vertex shares a face
      /// with two vertices numbered before it, so that faces sorted by their
      /// highest number reproduce the numbering. Until a required point can be
      /// reached this way, the growth heads for it.
      class Numbering
      {
      public:
         // Indexes the faces of every vertex; the keys of mFacesOf are exactly the vertices the
         // faces use, so their count is how many numbers Run must hand out. required maps a vertex
         // number to the point id that must get it.
         Numbering(const std::vector<SkinFace>& faces, const std::vector<SkinPoint>& points,
                   const std::map<int, int>& required)
            : mFaces(faces)
            , mPoints(points)
            , mRequired(required)
         {
            for (std::size_t f = 0; f < faces.size(); ++f)
            {
               for (int id : {faces[f].a, faces[f].b, faces[f].c})
               {
                  mFacesOf[id].push_back(f);
               }
            }
            for (const auto& entry : required)
            {
               mRequiredPoints.insert(entry.second);
            }
         }

         std::unordered_map<int, int> Run()
         {
            const int total = static_cast<int>(mFacesOf.size());
            // required is ordered by number, so rbegin is the highest landmark number; a number at
            // or above the vertex count could never be handed out.
            if (!mRequired.empty() && mRequired.rbegin()->first >= total)
            {
               throw std::logic_error("a mesh has fewer vertices than a landmark number needs");
            }
            Start();
            // Numbers 0 to 2 go to the start face; every later number goes to its required point,
            // if it has one, or else to a candidate chosen by Choose.
            for (int number = 3; number < total; ++number)
            {
               const std::map<int, int>::const_iterator wanted = mRequired.find(number);
               const int point = wanted != mRequired.end() ? wanted->second : Choose(number);
               // A required point that is not yet a candidate cannot take its number here, since
               // it would not close a face with two numbered vertices; -1 means Choose found no
               // usable candidate.
               if (point < 0 || mCandidates.count(point) == 0)
               {
                  throw std::logic_error("no vertex can be given the number " + std::to_string(number));
               }
               Assign(point, number);
            }
            return mNumber;
         }

      private:
         /// Starts with the face nearest to the first landmark, so that the
         /// growth reaches it within its number.
         void Start()
         {
            // Only called with at least one landmark, because OrderFaces skips the numbering when
            // required is empty.
            const osg::Vec3d& target = mPoints[mRequired.begin()->second].position;
            const SkinFace* start = nullptr;
            double startDistance = std::numeric_limits<double>::max();
            for (const SkinFace& face : mFaces)
            {
               const osg::Vec3d center =
                  (mPoints[face.a].position + mPoints[face.b].position + mPoints[face.c].position) / 3.0;
               const double distance = (center - target).length2();
               // Faces touching a required point are passed over so that no required point is
               // given 0, 1 or 2 instead of its own number.
               const bool free =
                  mRequiredPoints.count(face.a) + mRequiredPoints.count(face.b) + mRequiredPoints.count(face.c) == 0;
               if (free && distance < startDistance)
               {
                  startDistance = distance;
                  start = &face;
               }
            }
            if (start == nullptr)
            {
               throw std::logic_error("a mesh has no face to start its numbering");
            }
            Assign(start->a, 0);
            Assign(start->b, 1);
            Assign(start->c, 2);
         }

         void Assign(int point, int number)
         {
            // After numbering a point, each of its faces that has exactly one unnumbered vertex
            // left offers that vertex as a candidate; with two left the face is not yet reachable,
            // with none it is complete.
            mNumber[point] = number;
            mCandidates.erase(point);
            for (std::size_t f : mFacesOf[point])
            {
               int open = -1;
               int openCount = 0;
               for (int id : {mFaces[f].a, mFaces[f].b, mFaces[f].c})
               {
                  if (mNumber.count(id) == 0)
                  {
                     open = id;
                     ++openCount;
                  }
               }
               if (openCount == 1)
               {
                  mCandidates.insert(open);
               }
            }
         }

         /// The first required point after number that cannot be reached yet, or -1.
         int NextTarget(int number) const
         {
            // upper_bound skips the current number, which Run has already served; a required point
            // that is already a candidate needs no steering, so the first one that is not becomes
            // the target.
            for (std::map<int, int>::const_iterator it = mRequired.upper_bound(number); it != mRequired.end(); ++it)
            {
               if (mCandidates.count(it->second) == 0)
               {
                  return it->second;
               }
            }
            return -1;
         }

         int Choose(int number) const
         {
            const int target = NextTarget(number);
            int best = -1;
            double bestDistance = std::numeric_limits<double>::max();
            // Candidates come in ascending id order; with no target the lowest non-required id is
            // taken at once, otherwise the candidate nearest the target by squared distance, so
            // the growth creeps toward it. Required points are skipped so they keep their slot.
            for (int candidate : mCandidates)
            {
               if (mRequiredPoints.count(candidate) != 0)
               {
                  continue;
               }
               if (target < 0)
               {
                  return candidate;
               }
               const double distance = (mPoints[candidate].position - mPoints[target].position).length2();
               if (distance < bestDistance)
               {
                  bestDistance = distance;
                  best = candidate;
               }
            }
            return best;
         }

         const std::vector<SkinFace>& mFaces;
         const std::vector<SkinPoint>& mPoints;
         const std::map<int, int>& mRequired;
         std::map<int, std::vector<std::size_t>> mFacesOf;
         std::set<int> mRequiredPoints;
         std::set<int> mCandidates;
         std::unordered_map<int, int> mNumber;
      };
   }

   std::vector<int> FirstUseOrder(const std::vector<SkinFace>& faces)
   {
      std::vector<int> order;
      std::set<int> seen;
      for (const SkinFace& face : faces)
      {
         for (int id : {face.a, face.b, face.c})
         {
            // insert reports true only the first time an id is seen, so each vertex is listed
            // once, in the order the faces first use it.
            if (seen.insert(id).second)
            {
               order.push_back(id);
            }
         }
      }
      return order;
   }

   std::vector<SkinFace> OrderFaces(const std::vector<SkinFace>& faces, const std::vector<SkinPoint>& points,
                                    const std::map<int, int>& required)
   {
      // With no landmarks the faces keep their order as built.
      if (required.empty())
      {
         return faces;
      }
      const std::unordered_map<int, int> number = Numbering(faces, points, required).Run();
      auto highest = [&number](const SkinFace& face)
      {
         return std::max({number.at(face.a), number.at(face.b), number.at(face.c)});
      };
      std::vector<SkinFace> ordered = faces;
      // Stable, so faces with the same highest number stay in their built order; the first face
      // carrying each number introduces exactly that vertex, since all its others have lower
      // numbers.
      std::stable_sort(ordered.begin(), ordered.end(),
                       [&highest](const SkinFace& x, const SkinFace& y) { return highest(x) < highest(y); });
      return ordered;
   }
}
