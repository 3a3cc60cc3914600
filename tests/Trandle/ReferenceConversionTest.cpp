// The converter resolves faces and builds meshes through indexes; these tests
// hold it to a plain walk over every skin point and every face, on many small
// random figures with repeated and nested names.
#include <Trandle/ExportReader.h>
#include <Trandle/MeshBuilder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace
{
   using testing::internal::CaptureStdout;
   using testing::internal::GetCapturedStdout;

   /// Walks the skin points for each face; reports and removes a face with an
   /// unset index, so the next face takes its position.
   std::string ReferenceResolve(std::vector<Trandle::Face>& faces, const std::vector<Trandle::SkinPoint>& points)
   {
      // The messages are collected in a string so the test can compare them with what ResolveFaces
      // prints to stdout.
      std::string messages;
      std::size_t i = 0;
      while (i < faces.size())
      {
         Trandle::Face& face = faces[i];
         int found[3] = {-1, -1, -1};
         // Each point fills at most one slot, the first whose name it equals, so a face that names
         // the same point twice never fills the later slot and is dropped. A later point with a
         // matching name replaces the stored index until all three slots are set.
         for (const Trandle::SkinPoint& point : points)
         {
            if (point.name == face.names[0])
            {
               found[0] = point.index;
            }
            else if (point.name == face.names[1])
            {
               found[1] = point.index;
            }
            else if (point.name == face.names[2])
            {
               found[2] = point.index;
            }
            // Stopping as soon as all three slots are set means a name shared by several points
            // resolves to the last one met before then, not always to the last one in the list.
            if (found[0] != -1 && found[1] != -1 && found[2] != -1)
            {
               break;
            }
         }
         if (found[0] == -1 || found[1] == -1 || found[2] == -1)
         {
            // i is the face's position after earlier faces were removed, so that is the number
            // shown; the second line's label is the same for all three names.
            messages += "the face " + std::to_string(i) + " has empty vertices\n";
            for (const std::string& name : face.names)
            {
               messages += "vertex1 " + name + "\n";
            }
            // Erasing without advancing i lets the following face move into the same position for
            // the next round.
            faces.erase(faces.begin() + i);
            continue;
         }
         std::copy(found, found + 3, face.indices);
         ++i;
      }
      return messages;
   }

   /// Compares every face with every bone name; vertices and triangles by
   /// searching the lists built so far.
   std::vector<Trandle::Mesh> ReferenceMeshes(const std::vector<Trandle::Bone>& bones,
                                              const std::vector<Trandle::Face>& faces)
   {
      std::vector<Trandle::Mesh> meshes;
      for (const Trandle::Bone& bone : bones)
      {
         Trandle::Mesh mesh;
         mesh.name = bone.name;
         mesh.boneIndex = bone.id;
         std::vector<std::array<int, 3>> triangles;
         for (const Trandle::Face& face : faces)
         {
            // A face joins a bone's mesh when any of its vertex names contains the bone name, so
            // bone B also takes faces on BEC1 or KOBEC points.
            if (std::none_of(face.names, face.names + 3,
                             [&](const std::string& name) { return name.find(bone.name) != std::string::npos; }))
            {
               continue;
            }
            // Points are added in first-use order across the bone's faces, before the triangle is
            // checked for duplicates.
            for (const int point : face.indices)
            {
               if (std::find(mesh.points.begin(), mesh.points.end(), point) == mesh.points.end())
               {
                  mesh.points.push_back(point);
               }
            }
            const std::array<int, 3> triangle = {face.indices[0], face.indices[1], face.indices[2]};
            // Triangles are kept once per ordered triple; the same three points in another order
            // count as a new triangle.
            if (std::find(triangles.begin(), triangles.end(), triangle) == triangles.end())
            {
               triangles.push_back(triangle);
            }
         }
         // A bone that matches no face produces no mesh, while bones sharing a name, as the two KO
         // entries can, each produce their own mesh.
         if (triangles.empty())
         {
            continue;
         }
         for (const std::array<int, 3>& triangle : triangles)
         {
            Trandle::Triangle local;
            for (int k = 0; k < 3; ++k)
            {
               // Every triangle point was added above, so the search always succeeds and the
               // offset is the vertex's local index in mesh.points.
               local.vertices[k] = static_cast<int>(
                  std::find(mesh.points.begin(), mesh.points.end(), triangle[k]) - mesh.points.begin());
            }
            mesh.triangles.push_back(local);
         }
         meshes.push_back(mesh);
      }
      return meshes;
   }

   /// Many names repeat and contain one another (B inside BE inside BEC).
   struct RandomFigure
   {
      explicit RandomFigure(unsigned seed)
      {
         // Seeding mt19937 with the loop's seed makes each figure reproducible, so a failing seed
         // can be run again on its own.
         std::mt19937 random(seed);
         const std::vector<std::string> boneNames = {"B", "BE", "BEC", "KO", "OLW", "O", "KO"};
         const std::vector<std::string> pointNames = {"BEC1", "BEC2", "KO1", "KO2", "OLW1", "BE",
                                                      "x",    "KOBEC", "O",  "OLWKO"};
         const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
         // The figure has 1 to 7 bones, 0 to 15 points and 0 to 23 faces. Names are drawn with
         // repetition, so unresolvable faces come both from "missing" (about one name in twelve)
         // and from names no point received.
         const std::size_t boneCount = 1 + pick(boneNames.size());
         for (std::size_t b = 0; b < boneCount; ++b)
         {
            Trandle::Bone bone;
            bone.id = static_cast<int>(b);
            bone.name = boneNames[pick(boneNames.size())];
            bones.push_back(bone);
         }
         const std::size_t pointCount = pick(16);
         for (std::size_t p = 0; p < pointCount; ++p)
         {
            // Each point's index equals its position in the vector.
            points.push_back({pointNames[pick(pointNames.size())], {}, {0, 0, 0}, static_cast<int>(p)});
         }
         const std::size_t faceCount = pick(24);
         for (std::size_t f = 0; f < faceCount; ++f)
         {
            Trandle::Face face;
            for (std::string& name : face.names)
            {
               name = pick(12) == 0 ? "missing" : pointNames[pick(pointNames.size())];
            }
            faces.push_back(face);
         }
      }

      std::vector<Trandle::Bone> bones;
      std::vector<Trandle::SkinPoint> points;
      std::vector<Trandle::Face> faces;
   };

   // Compares mesh lists exactly and in order: names, bone indices, point lists and each
   // triangle's three local indices. The four-iterator std::equal also rejects lists of different
   // lengths.
   bool SameMeshes(const std::vector<Trandle::Mesh>& a, const std::vector<Trandle::Mesh>& b)
   {
      const auto sameTriangles = [](const Trandle::Triangle& s, const Trandle::Triangle& t) {
         return std::equal(s.vertices, s.vertices + 3, t.vertices);
      };
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const Trandle::Mesh& m, const Trandle::Mesh& n) {
         return m.name == n.name && m.boneIndex == n.boneIndex && m.points == n.points &&
                std::equal(m.triangles.begin(), m.triangles.end(), n.triangles.begin(), n.triangles.end(),
                           sameTriangles);
      });
   }

   TEST(ReferenceConversionTest, IndexedResolutionAndMeshBuildingMatchThePlainWalk)
   {
      int meshesCompared = 0;
      for (unsigned seed = 0; seed < 400; ++seed)
      {
         RandomFigure figure(seed);
         // The reference resolves its own copy, so figure.faces stays unchanged for ResolveFaces.
         std::vector<Trandle::Face> expectedFaces = figure.faces;
         const std::string expectedMessages = ReferenceResolve(expectedFaces, figure.points);

         // ResolveFaces reports dropped faces on stdout, so its output is captured and compared
         // with the reference's messages.
         CaptureStdout();
         Trandle::ResolveFaces(figure.faces, figure.points);
         ASSERT_EQ(GetCapturedStdout(), expectedMessages) << "seed " << seed;
         ASSERT_EQ(figure.faces.size(), expectedFaces.size()) << "seed " << seed;
         for (std::size_t f = 0; f < expectedFaces.size(); ++f)
         {
            ASSERT_TRUE(std::equal(expectedFaces[f].indices, expectedFaces[f].indices + 3, figure.faces[f].indices))
               << "seed " << seed << " face " << f;
         }

         // The reference meshes are built from the faces ResolveFaces left, which were just
         // checked against the reference resolution.
         const std::vector<Trandle::Mesh> expectedMeshes = ReferenceMeshes(figure.bones, figure.faces);
         ASSERT_TRUE(SameMeshes(Trandle::BuildMeshes(figure.bones, figure.faces, figure.points), expectedMeshes))
            << "seed " << seed;
         meshesCompared += static_cast<int>(expectedMeshes.size());
      }
      EXPECT_GT(meshesCompared, 400); // the random figures do make meshes
   }
}
