#ifndef ZEMBRIN_TESTS_CALSKINNEDFIGURE_H
#define ZEMBRIN_TESTS_CALSKINNEDFIGURE_H

// A figure as Cal3D itself poses it (CalModel, CalSkeleton, CalPhysique), and
// measures taken on it with code of the tests' own: the independent check of
// the measurement library.

#include <cal3d/cal3d.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ZembrinTest
{
   class CalSkinnedFigure
   {
   public:
      struct Triangle
      {
         CalVector corner[3];
         std::string mesh;
      };

      /// Poses every mesh of the core model with a fresh model instance.
      explicit CalSkinnedFigure(CalCoreModel& core)
         : mModel(new CalModel(&core))
      {
         for (int id = 0; id < core.getCoreMeshCount(); ++id)
         {
            if (core.getCoreMesh(id) != nullptr)
            {
               mModel->attachMesh(id);
            }
         }
         mModel->getSkeleton()->calculateState();
         for (CalMesh* mesh : mModel->getVectorMesh())
         {
            for (CalSubmesh* submesh : mesh->getVectorSubmesh())
            {
               std::vector<float> buffer(3 * submesh->getVertexCount());
               mModel->getPhysique()->calculateVertices(submesh, buffer.data());
               for (const CalCoreSubmesh::Face& face : submesh->getCoreSubmesh()->getVectorFace())
               {
                  Triangle triangle;
                  for (int c = 0; c < 3; ++c)
                  {
                     const float* p = &buffer[3 * face.vertexId[c]];
                     triangle.corner[c] = CalVector(p[0], p[1], p[2]);
                  }
                  triangle.mesh = mesh->getCoreMesh()->getName();
                  mTriangles.push_back(triangle);
               }
            }
         }
      }

      const std::vector<Triangle>& Triangles() const { return mTriangles; }

      /// The posed joint of a bone, from Cal3D's own skeleton instance.
      CalVector Joint(const std::string& bone) const
      {
         const int id = mModel->getCoreModel()->getCoreSkeleton()->getCoreBoneId(bone);
         return mModel->getSkeleton()->getBone(id)->getTranslationAbsolute();
      }

      /// The lowest corner of all triangles.
      double Floor() const
      {
         double floor = 0.0;
         for (const Triangle& t : mTriangles)
         {
            for (const CalVector& p : t.corner)
            {
               floor = std::min(floor, static_cast<double>(p.z));
            }
         }
         return floor;
      }

      /// Litres a closed surface encloses: the signed tetrahedra to a point.
      double Litres(const CalVector& origin) const
      {
         double sixfold = 0.0;
         for (const Triangle& t : mTriangles)
         {
            const CalVector a = t.corner[0] - origin;
            const CalVector b = t.corner[1] - origin;
            const CalVector c = t.corner[2] - origin;
            sixfold += static_cast<double>(a.x) * (static_cast<double>(b.y) * c.z - static_cast<double>(b.z) * c.y) -
                       static_cast<double>(a.y) * (static_cast<double>(b.x) * c.z - static_cast<double>(b.z) * c.x) +
                       static_cast<double>(a.z) * (static_cast<double>(b.x) * c.y - static_cast<double>(b.y) * c.x);
         }
         return std::fabs(sixfold) / 6.0 * 1000.0;
      }

      /// The highest point where the vertical line through (x, y) meets a
      /// triangle of the named meshes (all when none named).
      double HighestHit(double x, double y, const std::vector<std::string>& meshes = {}) const
      {
         double top = -std::numeric_limits<double>::max();
         for (const Triangle& t : mTriangles)
         {
            if (!meshes.empty() && std::find(meshes.begin(), meshes.end(), t.mesh) == meshes.end())
            {
               continue;
            }
            const CalVector& a = t.corner[0];
            const CalVector& b = t.corner[1];
            const CalVector& c = t.corner[2];
            const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (area == 0.0)
            {
               continue;
            }
            const double u = ((b.x - x) * (c.y - y) - (c.x - x) * (b.y - y)) / area;
            const double v = ((c.x - x) * (a.y - y) - (a.x - x) * (c.y - y)) / area;
            const double w = 1.0 - u - v;
            if (u >= 0.0 && v >= 0.0 && w >= 0.0)
            {
               top = std::max(top, u * a.z + v * b.z + w * c.z);
            }
         }
         return top;
      }

   private:
      std::unique_ptr<CalModel> mModel;
      std::vector<Triangle> mTriangles;
   };
}

#endif
