/*
 * Exercises the Trandle output stage: BuildMeshes grouping already resolved faces into per-bone
 * meshes, WriteMesh writing a Cal3D XML mesh with averaged normals, WriteCharacterFile and
 * FileNamePart naming the files, and WriteSkeletonScript writing a Python script that emits the
 * skeleton. The helpers build points, faces and bones by hand, so each writer gets exactly the
 * input it needs. Every test writes into its own ZembrinTest::TempDir. The last test runs the
 * script with the interpreter path from SmallFigure.h, next to a copy of matrixUtils.py, and then
 * loads the result with Cal3D.
 */
#include "SmallFigure.h"

#include <Trandle/MeshBuilder.h>
#include <Trandle/OutputWriter.h>

#include <Kelvo/CommandRunner.h>

#include <cal3d/cal3d.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
   using testing::internal::CaptureStdout;
   using testing::internal::GetCapturedStdout;

   // The point is named "p" plus its index and carries that index, so in a vector built in index
   // order a point's position and its index agree, which ResolvedFace relies on.
   Trandle::SkinPoint Point(int index, float x, float y, float z)
   {
      return {"p" + std::to_string(index), {x, y, z}, {0, 0, 0}, index};
   }

   // Fills both names and indices, as face resolution would, so BuildMeshes can be tested without
   // the export reader; a, b and c must be valid positions in points.
   Trandle::Face ResolvedFace(const std::vector<Trandle::SkinPoint>& points, int a, int b, int c)
   {
      Trandle::Face face;
      const int indices[3] = {a, b, c};
      for (int k = 0; k < 3; ++k)
      {
         face.names[k] = points[indices[k]].name;
         face.indices[k] = indices[k];
      }
      return face;
   }

   Trandle::Bone NamedBone(int id, const std::string& name)
   {
      Trandle::Bone bone;
      bone.id = id;
      bone.name = name;
      return bone;
   }

   TEST(MeshBuilderTest, NumbersPointsInFirstUseOrderAndKeepsEachOrderedTriangleOnce)
   {
      std::vector<Trandle::SkinPoint> points;
      for (int i = 0; i < 41; ++i)
      {
         points.push_back(Point(i, 0, 0, 0));
      }
      // Bone names are matched inside point names, so this name alone ties point 40 to bone KO;
      // every other name, "p" plus digits, contains neither BEC nor KO.
      points[40].name = "KOp40";
      const std::vector<Trandle::Face> faces = {ResolvedFace(points, 40, 12, 7), ResolvedFace(points, 40, 12, 7),
                                                ResolvedFace(points, 12, 40, 7), ResolvedFace(points, 1, 2, 3)};
      // Bone order and ids shape the result: KO is the second bone, so its mesh reports boneIndex
      // 1, and the face on points 1, 2, 3 matches no bone and appears in no mesh.
      const std::vector<Trandle::Mesh> meshes =
         Trandle::BuildMeshes({NamedBone(0, "BEC"), NamedBone(1, "KO")}, faces, points);
      ASSERT_EQ(meshes.size(), 1u); // BEC has no face and no mesh
      EXPECT_EQ(meshes[0].name, "KO");
      EXPECT_EQ(meshes[0].boneIndex, 1);
      EXPECT_EQ(meshes[0].points, (std::vector<int>{40, 12, 7}));
      ASSERT_EQ(meshes[0].triangles.size(), 2u);
      // The KO mesh's points are 40, 12, 7 in first-use order, so triangle 12, 40, 7 maps to local
      // positions 1, 0, 2; the repeated face 40, 12, 7 adds no third triangle.
      EXPECT_EQ(std::vector<int>(meshes[0].triangles[1].vertices, meshes[0].triangles[1].vertices + 3),
                (std::vector<int>{1, 0, 2}));
   }

   // Positions are divided by 1000 on output (1000 becomes 1, 5 becomes 0.005). Face 0, 1, 2 has
   // normal (0, 0, 1), and face 2, 1, 3 has (-1, -1, 1) normalised to components of ±0.57735.
   // Points 1 and 2 lie on both faces and get the plain mean, (0 - 0.57735) / 2 = -0.288675 and (1
   // + 0.57735) / 2 = 0.788675, without renormalising. Point 4 lies only on the zero-area face and
   // keeps a zero normal.
   TEST(OutputWriterTest, WritesAMeshWithMeanNormalsAtSharedPoints)
   {
      ZembrinTest::TempDir dir;
      std::vector<Trandle::SkinPoint> points = {Point(0, 0, 0, 0), Point(1, 1000, 0, 0), Point(2, 0, 1000, 0),
                                                Point(3, 1000, 1000, 1000), Point(4, 5, 5, 5)};
      Trandle::Mesh mesh;
      mesh.name = "BEC";
      mesh.boneIndex = 3;
      mesh.points = {0, 1, 2, 3, 4};
      mesh.triangles = {{{0, 1, 2}}, {{2, 1, 3}}, {{4, 4, 4}}}; // the last one has no direction
      // WriteMesh stores the computed normals back into points, so the vector is non-const and is
      // checked after the call.
      ASSERT_TRUE(Trandle::WriteMesh(dir.File("BEC.xmf"), mesh, points));

      // Each vertex gets exactly one influence, on the mesh's boneIndex (3 here), with weight 1.0.
      auto vertex = [](int id, const std::string& pos, const std::string& norm) {
         return "        <VERTEX ID=\"" + std::to_string(id) + "\" NUMINFLUENCES=\"1\">\n            <POS>" + pos +
                "</POS>\n            <NORM>" + norm +
                "</NORM>\n            <INFLUENCE ID=\"3\">1.0</INFLUENCE>\n        </VERTEX>\n";
      };
      // Faces keep the mesh's local vertex indices as given, the degenerate 4, 4, 4 included, and
      // NUMFACES counts all three.
      EXPECT_EQ(ZembrinTest::ReadText(dir.File("BEC.xmf")),
                "<MESH VERSION=\"1000\" NUMSUBMESH=\"1\">\n"
                "    <SUBMESH NUMVERTICES=\"5\" NUMFACES=\"3\" MATERIAL=\"0\" NUMLODSTEPS=\"0\" NUMSPRINGS=\"0\" "
                "NUMTEXCOORDS=\"0\">\n" +
                   vertex(0, "0 0 0", "0 0 1") + vertex(1, "1 0 0", "-0.288675 -0.288675 0.788675") +
                   vertex(2, "0 1 0", "-0.288675 -0.288675 0.788675") +
                   vertex(3, "1 1 1", "-0.57735 -0.57735 0.57735") + vertex(4, "0.005 0.005 0.005", "0 0 0") +
                   "        <FACE VERTEXID=\"0 1 2\" />\n"
                   "        <FACE VERTEXID=\"2 1 3\" />\n"
                   "        <FACE VERTEXID=\"4 4 4\" />\n"
                   "    </SUBMESH>\n"
                   "</MESH>\n");

      // Normals are kept in the shared points: a later mesh starts from them.
      EXPECT_FLOAT_EQ(points[0].normal.z, 1.0f);
      // A path under a folder that does not exist makes the open fail; WriteMesh then prints this
      // message on stdout and returns false.
      CaptureStdout();
      EXPECT_FALSE(Trandle::WriteMesh(dir.File("missing/BEC.xmf"), mesh, points));
      EXPECT_EQ(GetCapturedStdout(), "File " + dir.File("missing/BEC.xmf") + " could not be opened.\n");
   }

   // The character name is the output file's stem, and the skeleton is referred to by the
   // file-name part of its path. Each mesh is listed by its name plus .xmf, in the order given;
   // the blank line and the doubled space belong to the expected format.
   TEST(OutputWriterTest, WritesTheCharacterFileNamingTheSkeletonByItsFileName)
   {
      ZembrinTest::TempDir dir;
      Trandle::Mesh pelvis;
      pelvis.name = "Pelvis";
      Trandle::Mesh head;
      head.name = "KO";
      ASSERT_TRUE(Trandle::WriteCharacterFile(dir.File("RamsisAvatar.xml"), "C:/out/Skeleton.xsf", {pelvis, head}));
      EXPECT_EQ(ZembrinTest::ReadText(dir.File("RamsisAvatar.xml")),
                "<character name=\"RamsisAvatar\">\n"
                "<skeleton fileName=\"Skeleton.xsf\"/>\n\n"
                "<mesh fileName=\"Pelvis.xmf\"  name=\"Pelvis\"/>\n"
                "<mesh fileName=\"KO.xmf\"  name=\"KO\"/>\n"
                "</character>");

      // Only the part after the last forward slash survives, and the & and " in it are escaped as
      // XML entities; an empty mesh list is still accepted.
      ASSERT_TRUE(Trandle::WriteCharacterFile(dir.File("odd.xml"), "/a b/S&\"k\".xsf", {}));
      EXPECT_THAT(ZembrinTest::ReadText(dir.File("odd.xml")),
                  testing::HasSubstr("<skeleton fileName=\"S&amp;&quot;k&quot;.xsf\"/>"));

      // Two missing folder levels give the same stdout message and the same false result as for
      // meshes.
      CaptureStdout();
      EXPECT_FALSE(Trandle::WriteCharacterFile(dir.File("no/such/RamsisAvatar.xml"), "S.xsf", {}));
      EXPECT_EQ(GetCapturedStdout(), "File " + dir.File("no/such/RamsisAvatar.xml") + " could not be opened.\n");
   }

   // A backslash splits the path only when there is no forward slash, so "a/b\c.xsf" keeps
   // "b\c.xsf", and a path ending in a slash gives an empty name.
   TEST(OutputWriterTest, FileNamePartPrefersTheLastForwardSlash)
   {
      const std::pair<std::string, std::string> cases[] = {{"C:/out/Skeleton.xsf", "Skeleton.xsf"},
                                                           {"C:\\out\\S.xsf", "S.xsf"},
                                                           {"a\\b/c.xsf", "c.xsf"},
                                                           {"a/b\\c.xsf", "b\\c.xsf"},
                                                           {"plain.xsf", "plain.xsf"},
                                                           {"dir/", ""}};
      for (const auto& c : cases)
      {
         EXPECT_EQ(Trandle::FileNamePart(c.first), c.second) << c.first;
      }
   }

   // Translations are written in metres: 10, -20 and 1234.5 become 0.01, -0.02 and 1.2345, and 0.5
   // becomes 0.0005. Unset rotations are written as 0, 0, 0, 1, the identity in x, y, z, w order.
   // The script defines bones in vector order, and a child passes its parent's variable where a
   // root passes None, so here the parent comes first.
   TEST(OutputWriterTest, WritesTheSkeletonScriptLineForLine)
   {
      ZembrinTest::TempDir dir;
      Trandle::Bone root = NamedBone(0, "BEC");
      root.translation = CalVector(10, -20, 1234.5f);
      root.children = {1};
      Trandle::Bone head = NamedBone(1, "KO");
      head.parent = 0;
      head.translation = CalVector(0, 0, 0.5f);
      ASSERT_TRUE(Trandle::WriteSkeletonScript(dir.File("Main.py"), {root, head}));

      const std::string script = ZembrinTest::ReadText(dir.File("Main.py"));
      const std::string header = "modules ={u'matrixUtils': [0, '', u'matrixUtils.py'],\n"
                                 " u'matrixUtils2': [0, '', u'matrixUtils2.py']}\n\n"
                                 "import matrixUtils\n"
                                 "import sys\n\n"
                                 "def add(x,y): return str(x) + ' ' + str(y)\n\n"
                                 "def main():\n"
                                 "    fileName = sys.argv[1];\n"
                                 "    output = open(fileName, 'w')\n"
                                 "\n"
                                 "    BECLoc = 0.01, -0.02, 1.2345\n"
                                 "    BECRot = 0, 0, 0, 1\n"
                                 "    BEC = matrixUtils.Bone(0, None, 'BEC', BECLoc, BECRot)\n"
                                 "\n"
                                 "    KOLoc = 0, 0, 0.0005\n"
                                 "    KORot = 0, 0, 0, 1\n"
                                 "    KO = matrixUtils.Bone(1, BEC, 'KO', KOLoc, KORot)\n"
                                 "\n"
                                 "    output.write(\"<SKELETON VERSION='1000' NUMBONES='2'>\" + '\\n')\n";
      const std::string headBone =
         "\n"
         "    output.write(\"    <BONE ID=\" + '\"' + str(KO.id) + '\"' + \" NAME=\" + '\"' + KO.name + '\"' + "
         "' NUMCHILDS=\"' + str(len(KO.children)) + '\">' + '\\n')\n"
         "    output.write(\"        <TRANSLATION>%f %f %f</TRANSLATION>\" % \\\n"
         "        (KO.loc[0], KO.loc[1], KO.loc[2]) + '\\n')\n"
         "    output.write(\"        <ROTATION>%f %f %f %f</ROTATION>\" % \\\n"
         "        (KO.rot[0], KO.rot[1], KO.rot[2], KO.rot[3]) + '\\n')\n"
         "    output.write(\"        <LOCALTRANSLATION>%f %f %f</LOCALTRANSLATION>\" % \\\n"
         "        (KO.lloc[0], KO.lloc[1], KO.lloc[2]) + '\\n')\n"
         "    output.write(\"        <LOCALROTATION>%f %f %f %f</LOCALROTATION>\" % \\\n"
         "        (KO.lrot[0], KO.lrot[1], KO.lrot[2], KO.lrot[3]) + '\\n')\n"
         "    if KO.parent == None:\n"
         "        output.write(\"        <PARENTID>-1</PARENTID>\" + '\\n')\n"
         "    else:\n"
         "        output.write(\"        <PARENTID>\" + str(KO.parent.id) + \"</PARENTID>\" + '\\n')\n"
         "    for child in KO.children:\n"
         "        output.write(\"        <CHILDID>\" + str(child.id) + \"</CHILDID>\" + '\\n')\n"
         "    output.write(\"    </BONE>\" + '\\n')\n";
      const std::string footer = "    output.write(\"</SKELETON>\" + '\\n')\n"
                                 "    output.close()\n\n"
                                 "if __name__ == '__main__':\n"
                                 "    main()\n";
      // Only the start and the end are compared exactly: the start holds both bone definitions,
      // and the end holds the last bone's BONE block and the footer.
      EXPECT_EQ(script.substr(0, header.size()), header);
      EXPECT_EQ(script.substr(script.size() - headBone.size() - footer.size()), headBone + footer);
      // The root's BONE block lies between them and is only checked to exist.
      EXPECT_NE(script.find("str(BEC.id)"), std::string::npos);
   }

   /// The quaternion p * q as Cal3D composes rotations.
   CalQuaternion Product(CalQuaternion p, const CalQuaternion& q)
   {
      // p is a by-value copy, so the in-place product leaves the caller's quaternion unchanged.
      p *= q;
      return p;
   }

   TEST(OutputWriterTest, SkeletonOfTheScriptLoadsInCal3DWithBoneSpaceInvertingTheBindPose)
   {
      ZembrinTest::TempDir dir;
      // The script imports matrixUtils, so the module is copied into the script's own folder,
      // which Python searches for imports.
      std::filesystem::copy_file(std::string(ZEMBRIN_SOURCE_DIR) + "/zembrin_data/python_source/matrixUtils.py",
                                 dir.File("matrixUtils.py"));
      // Rotated bones, although exports have none: the bone space must invert any
      // bind pose that Cal3D builds from the relative transforms.
      const float half = std::sqrt(0.5f);
      // A, B and C form a chain, with 90 degree turns about z and about x and a 120 degree turn
      // about (1, 1, 1). D is a separate root, so the script must handle more than one bone
      // without a parent.
      std::vector<Trandle::Bone> bones = {NamedBone(0, "A"), NamedBone(1, "B"), NamedBone(2, "C"), NamedBone(3, "D")};
      bones[0].translation = CalVector(100, 200, 300);
      bones[0].rotation = CalQuaternion(0, 0, half, half);
      bones[1].translation = CalVector(0, 0, 400);
      bones[1].rotation = CalQuaternion(half, 0, 0, half);
      bones[2].translation = CalVector(50, 0, 0);
      bones[2].rotation = CalQuaternion(0.5f, 0.5f, 0.5f, 0.5f);
      bones[3].translation = CalVector(-7, 8, 9); // a second root
      bones[0].children = {1};
      bones[1].parent = 0;
      bones[1].children = {2};
      bones[2].parent = 1;
      ASSERT_TRUE(Trandle::WriteSkeletonScript(dir.File("Main.py"), bones));
      // The interpreter runs the script with the output path as its argument; a non-zero exit
      // status stops the test here, before loading.
      ASSERT_EQ(Kelvo::RunProgram({TrandleTest::PYTHON, dir.File("Main.py"), dir.File("S.xsf")}), 0);

      CalCoreSkeletonPtr skeleton = CalLoader::loadCoreSkeleton(dir.File("S.xsf"));
      ASSERT_TRUE(skeleton) << CalError::getLastErrorDescription();
      // calculateState fills each core bone's absolute translation and rotation from the relative
      // ones along the parent chain; the checks below read those values.
      skeleton->calculateState();
      ASSERT_EQ(skeleton->getVectorCoreBone().size(), bones.size());
      // Roots are listed in bone order, 0 then 3.
      EXPECT_EQ(skeleton->getVectorRootCoreBoneId(), (std::vector<int>{0, 3}));
      for (std::size_t b = 0; b < bones.size(); ++b)
      {
         CalCoreBone* bone = skeleton->getCoreBone(static_cast<int>(b));
         EXPECT_EQ(bone->getName(), bones[b].name);
         EXPECT_EQ(bone->getParentId(), bones[b].parent);
         // Relative translation comes out in metres: B's 400 becomes 0.4 within 1e-6.
         EXPECT_NEAR(bone->getTranslation().z, bones[b].translation.z / 1000.0f, 1e-6f);
         // Bone space after bind pose: the identity.
         CalVector origin = bone->getTranslationAbsolute();
         origin *= bone->getRotationBoneSpace();
         origin += bone->getTranslationBoneSpace();
         EXPECT_NEAR(origin.length(), 0.0f, 2e-6f) << bones[b].name;
         // This is the rotation half of the same check: bone-space rotation times absolute
         // rotation must be the identity, whose w is 1 or -1 because q and -q are the same
         // rotation.
         const CalQuaternion identity = Product(bone->getRotationBoneSpace(), bone->getRotationAbsolute());
         EXPECT_NEAR(std::abs(identity.w), 1.0f, 2e-6f) << bones[b].name;
      }
      // C lies 50 mm along A's and B's turned x axis from B, which lies 400 mm
      // above A in A's turned frame: Cal3D turns (0, 0, 0.4) by B's parent A.
      const CalVector c = skeleton->getCoreBone(2)->getTranslationAbsolute();
      // C's own translation is turned by B and then A, plus B's translation turned by A, plus A's
      // translation, all already in metres.
      CalVector expected(0.05f, 0.0f, 0.0f);
      expected *= Product(bones[1].rotation, bones[0].rotation);
      CalVector b = CalVector(0, 0, 0.4f);
      b *= bones[0].rotation;
      expected += b + CalVector(0.1f, 0.2f, 0.3f);
      EXPECT_NEAR((c - expected).length(), 0.0f, 2e-6f);
   }
}
