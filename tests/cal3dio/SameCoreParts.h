/*
 * Compares two Cal3D core skeletons, meshes or materials field by field. Values are checked with
 * EXPECTs, and counts and sizes that later indexing relies on with ASSERTs. Every float goes
 * through Same, which compares bytes when the tolerance is 0 and otherwise checks a relative
 * difference; vectors and quaternions apply it per component. ExpectSameMesh checks the counts of
 * each submesh before handing its vertices to ExpectSameVertices, which assumes those counts
 * agree. A failed ASSERT returns only from the helper it sits in, and the caller goes on with its
 * remaining checks.
 */
#ifndef CAL3DIO_TESTS_SAMECOREPARTS_H
#define CAL3DIO_TESTS_SAMECOREPARTS_H

// Field-by-field comparison of Cal3D core parts: bit for bit, or within a
// relative tolerance for files that carry fewer digits.

#include <cal3d/cal3d.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Cal3DIOTest
{
   /// Compares two floats: bit for bit when tolerance is 0, else relative to
   /// the larger magnitude (at least 1e-6 absolute, for values near zero).
   inline ::testing::AssertionResult Same(float a, float b, float tolerance)
   {
      // Zero tolerance uses memcmp, so -0 differs from 0, and a NaN equals only a NaN with the
      // same bits. Otherwise the magnitude is floored at 0.1. With tolerance 1e-5, 0 and 5e-7
      // differ by 5e-7, within 1e-5 × 0.1 = 1e-6, and pass. 100 and 100.002 differ by 2e-3, beyond
      // about 1e-3, and fail.
      const bool same = tolerance == 0.0f ? std::memcmp(&a, &b, sizeof a) == 0
                                          : std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), 1e-1f});
      return same ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << a << " != " << b;
   }

   inline void ExpectSame(const CalVector& a, const CalVector& b, float tolerance, const std::string& where)
   {
      // && stops at the first differing component, and the message then names the place rather
      // than the values.
      EXPECT_TRUE(Same(a.x, b.x, tolerance) && Same(a.y, b.y, tolerance) && Same(a.z, b.z, tolerance)) << where;
   }

   inline void ExpectSame(const CalQuaternion& a, const CalQuaternion& b, float tolerance, const std::string& where)
   {
      EXPECT_TRUE(Same(a.x, b.x, tolerance) && Same(a.y, b.y, tolerance) && Same(a.z, b.z, tolerance) &&
                  Same(a.w, b.w, tolerance))
         << where;
   }

   inline void ExpectSameSkeleton(CalCoreSkeleton& a, CalCoreSkeleton& b, float tolerance)
   {
      // The bone counts must match before the loop indexes b with a's ids; a mismatch ends this
      // comparison.
      ASSERT_EQ(a.getVectorCoreBone().size(), b.getVectorCoreBone().size());
      // Root ids are compared as whole vectors, order included.
      EXPECT_EQ(a.getVectorRootCoreBoneId(), b.getVectorRootCoreBoneId());
      for (std::size_t id = 0; id < a.getVectorCoreBone().size(); ++id)
      {
         CalCoreBone& x = *a.getVectorCoreBone()[id];
         CalCoreBone& y = *b.getVectorCoreBone()[id];
         // Messages name a's bone, since the names are checked to be equal on the next line.
         const std::string where = "bone " + x.getName();
         EXPECT_EQ(x.getName(), y.getName());
         EXPECT_EQ(x.getParentId(), y.getParentId()) << where;
         EXPECT_EQ(x.getListChildId(), y.getListChildId()) << where;
         ExpectSame(x.getTranslation(), y.getTranslation(), tolerance, where);
         ExpectSame(x.getRotation(), y.getRotation(), tolerance, where);
         ExpectSame(x.getTranslationBoneSpace(), y.getTranslationBoneSpace(), tolerance, where);
         ExpectSame(x.getRotationBoneSpace(), y.getRotationBoneSpace(), tolerance, where);
         if (tolerance == 0.0f)
         {
            // What the skeleton computes from them; rounded inputs drift apart along a chain.
            ExpectSame(x.getTranslationAbsolute(), y.getTranslationAbsolute(), tolerance, where);
            ExpectSame(x.getRotationAbsolute(), y.getRotationAbsolute(), tolerance, where);
         }
         // Each name must map to the same id in both skeletons' lookup by name.
         EXPECT_EQ(a.getCoreBoneId(x.getName()), b.getCoreBoneId(y.getName())) << where;
      }
   }

   // Expects b to have at least a's vertex count and texture-coordinate sets, as ExpectSameMesh
   // asserts beforehand.
   inline void ExpectSameVertices(CalCoreSubmesh& a, CalCoreSubmesh& b, float tolerance, const std::string& where)
   {
      for (int v = 0; v < a.getVertexCount(); ++v)
      {
         const CalCoreSubmesh::Vertex& x = a.getVectorVertex()[v];
         const CalCoreSubmesh::Vertex& y = b.getVectorVertex()[v];
         const std::string at = where + " vertex " + std::to_string(v);
         ExpectSame(x.position, y.position, tolerance, at);
         ExpectSame(x.normal, y.normal, tolerance, at);
         EXPECT_EQ(x.collapseId, y.collapseId) << at;
         EXPECT_EQ(x.faceCollapseCount, y.faceCollapseCount) << at;
         // A mismatch in influence counts returns from this function, so the rest of this vertex
         // and all later vertices go unchecked.
         ASSERT_EQ(x.vectorInfluence.size(), y.vectorInfluence.size()) << at;
         for (std::size_t i = 0; i < x.vectorInfluence.size(); ++i)
         {
            EXPECT_EQ(x.vectorInfluence[i].boneId, y.vectorInfluence[i].boneId) << at;
            EXPECT_TRUE(Same(x.vectorInfluence[i].weight, y.vectorInfluence[i].weight, tolerance)) << at;
         }
         // Every texture-coordinate set is checked at this vertex; the set count is taken from a.
         for (std::size_t set = 0; set < a.getVectorVectorTextureCoordinate().size(); ++set)
         {
            const CalCoreSubmesh::TextureCoordinate& s = a.getVectorVectorTextureCoordinate()[set][v];
            const CalCoreSubmesh::TextureCoordinate& t = b.getVectorVectorTextureCoordinate()[set][v];
            EXPECT_TRUE(Same(s.u, t.u, tolerance) && Same(s.v, t.v, tolerance)) << at;
         }
         // Physical properties are compared only when a has springs; the caller has asserted that
         // both spring counts agree.
         if (a.getSpringCount() > 0)
         {
            EXPECT_TRUE(Same(a.getVectorPhysicalProperty()[v].weight, b.getVectorPhysicalProperty()[v].weight, tolerance))
               << at;
         }
      }
   }

   inline void ExpectSameMesh(CalCoreMesh& a, CalCoreMesh& b, float tolerance)
   {
      ASSERT_EQ(a.getCoreSubmeshCount(), b.getCoreSubmeshCount());
      for (int id = 0; id < a.getCoreSubmeshCount(); ++id)
      {
         CalCoreSubmesh& x = *a.getCoreSubmesh(id);
         CalCoreSubmesh& y = *b.getCoreSubmesh(id);
         const std::string where = "submesh " + std::to_string(id);
         // These counts are asserted rather than expected, because ExpectSameVertices and the
         // loops below index b by them.
         ASSERT_EQ(x.getVertexCount(), y.getVertexCount()) << where;
         ASSERT_EQ(x.getFaceCount(), y.getFaceCount()) << where;
         ASSERT_EQ(x.getSpringCount(), y.getSpringCount()) << where;
         ASSERT_EQ(x.getVectorVectorTextureCoordinate().size(), y.getVectorVectorTextureCoordinate().size()) << where;
         // The material thread and the level-of-detail count are integers and are compared
         // exactly.
         EXPECT_EQ(x.getCoreMaterialThreadId(), y.getCoreMaterialThreadId()) << where;
         EXPECT_EQ(x.getLodCount(), y.getLodCount()) << where;
         ExpectSameVertices(x, y, tolerance, where);
         for (int f = 0; f < x.getFaceCount(); ++f)
         {
            // The vertex ids of a face are compared as raw bytes, with no tolerance.
            EXPECT_EQ(0, std::memcmp(x.getVectorFace()[f].vertexId, y.getVectorFace()[f].vertexId,
                                     sizeof x.getVectorFace()[f].vertexId))
               << where << " face " << f;
         }
         for (int s = 0; s < x.getSpringCount(); ++s)
         {
            const CalCoreSubmesh::Spring& p = x.getVectorSpring()[s];
            const CalCoreSubmesh::Spring& q = y.getVectorSpring()[s];
            // A spring matches when both vertex ids are equal and its coefficient and idle length
            // pass Same.
            EXPECT_TRUE(p.vertexId[0] == q.vertexId[0] && p.vertexId[1] == q.vertexId[1] &&
                        Same(p.springCoefficient, q.springCoefficient, tolerance) &&
                        Same(p.idleLength, q.idleLength, tolerance))
               << where << " spring " << s;
         }
      }
   }

   inline void ExpectSameMaterial(CalCoreMaterial& a, CalCoreMaterial& b, float tolerance)
   {
      // Colours are compared byte for byte whatever the tolerance; only shininess uses it.
      EXPECT_EQ(0, std::memcmp(&a.getAmbientColor(), &b.getAmbientColor(), sizeof(CalCoreMaterial::Color)));
      EXPECT_EQ(0, std::memcmp(&a.getDiffuseColor(), &b.getDiffuseColor(), sizeof(CalCoreMaterial::Color)));
      EXPECT_EQ(0, std::memcmp(&a.getSpecularColor(), &b.getSpecularColor(), sizeof(CalCoreMaterial::Color)));
      EXPECT_TRUE(Same(a.getShininess(), b.getShininess(), tolerance));
      // Map counts must agree before names are read from b by index.
      ASSERT_EQ(a.getMapCount(), b.getMapCount());
      for (int map = 0; map < a.getMapCount(); ++map)
      {
         // Map file names must be the same strings exactly.
         EXPECT_EQ(a.getMapFilename(map), b.getMapFilename(map));
      }
   }
}

#endif
