/*
 * Checks, on a hand-built two-bone segment, that MeshExtremityShrinker, given the start bone and
 * an end point, slides the vertices of the bone's first mesh that lie past that end onto it and
 * leaves the rest alone. The points sit at x 1 along the z axis, so with an end at z 10 each
 * point's place along the axis is its z over 10. A second test shows nothing moving when the first
 * mesh has an empty submesh, when the end lies on the start joint, or when no bone is given.
 */
#include <Morvex/MeshExtremityShrinker.h>

#include "HandBuiltModel.h"

namespace
{
   using ZembrinTest::VerticesOnBone;

   const std::vector<ZembrinTest::BoneSpec> SEGMENT = {{"Start", -1, CalVector(0, 0, 0)},
                                                       {"End", 0, CalVector(0, 0, 12)}};
   const std::vector<CalVector> POINTS = {CalVector(1, 0, 12), CalVector(1, 0, 9), CalVector(1, 0, 10),
                                          CalVector(1, 0, -3)};

   void Shrink(dtAnim::Cal3DModelWrapper& model, const CalVector& end)
   {
      dtCore::RefPtr<Morvex::MeshExtremityShrinker> shrinker = new Morvex::MeshExtremityShrinker(&model);
      shrinker->ShrinkExtremityMesh(model.GetCalCoreModel()->getCoreSkeleton()->getCoreBone("Start"), end);
   }

   TEST(MeshExtremityShrinkerTest, VerticesBeyondTheEndSlideOntoIt)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model =
         ZembrinTest::BuildModel(SEGMENT, {{"M", {VerticesOnBone(0, POINTS)}}, {"Also", {VerticesOnBone(0, POINTS)}}});
      Shrink(*model, CalVector(0, 0, 10));
      const std::vector<CalCoreSubmesh::Vertex>& m = ZembrinTest::Vertices(*model, "M");
      // Only the point past the end moves, and it keeps its x offset from the axis. Its position
      // is computed, so it is compared within 1e-6, while the unmoved points must keep their exact
      // bits.
      ZembrinTest::ExpectNear(CalVector(1, 0, 10), m[0].position, 1e-6f, "t = 1.2 moves onto the end");
      ZembrinTest::ExpectNear(CalVector(1, 0, 9), m[1].position, 0.0f, "t = 0.9 stays");
      ZembrinTest::ExpectNear(CalVector(1, 0, 10), m[2].position, 0.0f, "t = 1 stays");
      ZembrinTest::ExpectNear(CalVector(1, 0, -3), m[3].position, 0.0f, "behind the start stays");
      EXPECT_EQ(12.0f, ZembrinTest::Vertices(*model, "Also")[0].position.z) << "only the first mesh of the bone";
   }

   TEST(MeshExtremityShrinkerTest, NothingMovesWithoutAMeshOrAnAxis)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model =
         ZembrinTest::BuildModel(SEGMENT, {{"Empty", {{}}}, {"M", {VerticesOnBone(0, POINTS)}}});
      Shrink(*model, CalVector(0, 0, 10)); // the empty submesh ends the search
      EXPECT_EQ(12.0f, ZembrinTest::Vertices(*model, "M")[0].position.z);

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> plain = ZembrinTest::BuildModel(SEGMENT, {{"M", {VerticesOnBone(0, POINTS)}}});
      Shrink(*plain, CalVector(0, 0, 0)); // an end on the start joint
      EXPECT_EQ(12.0f, ZembrinTest::Vertices(*plain, "M")[0].position.z);
      dtCore::RefPtr<Morvex::MeshExtremityShrinker> shrinker = new Morvex::MeshExtremityShrinker(plain.get());
      shrinker->ShrinkExtremityMesh(nullptr, CalVector(0, 0, 10));
   }
}
