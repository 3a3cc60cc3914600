/*
 * Tests the readers that turn export, bones and face-list texts into the converter's data, and the
 * step that ties faces to skin points. The fixture writes each text to a temp file, reads it into
 * one shared RamsisExport and keeps what the reader printed, so ReadBones sees whatever joints a
 * test placed in mData first. Reading an export fills joints and skin points, and reading bones
 * links them into a tree placed at those joints. ComputeRelativeTranslations and ResolveFaces then
 * derive bone translations and face indices.
 */
#include "SmallFigure.h"

#include <Trandle/ExportReader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
   using testing::HasSubstr;
   using testing::internal::CaptureStdout;
   using testing::internal::GetCapturedStdout;

   class ExportReaderTest : public testing::Test
   {
   protected:
      /// Reads an export text; what it printed goes to mOutput.
      bool ReadExportText(const std::string& text)
      {
         ZembrinTest::WriteText(mDir.File("a.exp"), text);
         CaptureStdout();
         const bool ok = Trandle::ReadExport(mDir.File("a.exp"), mData);
         mOutput = GetCapturedStdout();
         return ok;
      }

      bool ReadBonesText(const std::string& text)
      {
         ZembrinTest::WriteText(mDir.File("bones.txt"), text);
         CaptureStdout();
         const bool ok = Trandle::ReadBones(mDir.File("bones.txt"), mData.joints, mData.bones);
         mOutput = GetCapturedStdout();
         return ok;
      }

      ZembrinTest::TempDir mDir;
      Trandle::RamsisExport mData;
      std::string mOutput;
   };

   TEST_F(ExportReaderTest, ReadsJointsAndSkinPointsBetweenTheirSectionMarkers)
   {
      // The text opens with four header lines. Joints follow as name, tag and three coordinates,
      // several to a line, and a later joint with the same name replaces the earlier one.
      ASSERT_TRUE(ReadExportText("h1\nh2\nh3\nh4\n"
                                 "A tag 1 2 3  B tag 4 5 6\n"
                                 "A again -1.5 0 2e1\n"
                                 "xxENDSECTIONyy trailing tokens of the line\n"
                                 "C tag 7 8 9\n"
                                 "SECTION OTHER\n"
                                 "SECTION SKIN_POINTS\n"
                                 "p0 1 2 3\n"
                                 "ENDSECTIONx 4 5 6\n"
                                 "p2\t7\t8\t9\r\n"
                                 "ENDSECTION\n"
                                 "after 1 2 3\n"));
      // A stays as one joint with the later values. C is never read, because the line containing
      // ENDSECTION, even inside a token, ended the joint list.
      ASSERT_EQ(mData.joints.size(), 2u);
      EXPECT_EQ(mData.joints["A"].tag, "again");
      EXPECT_FLOAT_EQ(mData.joints["A"].position.x, -1.5f);
      // Exponent form is accepted: 2e1 is 20.
      EXPECT_FLOAT_EQ(mData.joints["A"].position.z, 20.0f);
      EXPECT_FLOAT_EQ(mData.joints["B"].position.y, 5.0f);
      // Only an exact ENDSECTION ends the skin points, so ENDSECTIONx is read as a point, and tabs
      // and a CR ending still parse.
      ASSERT_EQ(mData.points.size(), 3u);
      EXPECT_EQ(mData.points[1].name, "ENDSECTIONx");
      EXPECT_EQ(mData.points[2].name, "p2");
      // A point's index is its position in the list.
      EXPECT_EQ(mData.points[2].index, 2);
      EXPECT_FLOAT_EQ(mData.points[2].position.z, 9.0f);
      EXPECT_EQ(mOutput, "");
   }

   TEST_F(ExportReaderTest, ReportsAndEndsAListAtACoordinateThatIsNoNumber)
   {
      ASSERT_TRUE(ReadExportText("h1\nh2\nh3\nh4\n"
                                 "A tag 1 2 3\nB tag 4 five 6\nC tag 1 1 1\nENDSECTION\n"
                                 "SECTION SKIN_POINTS\np0 1 2 3\np1 1 2 nan\np2 1 1 1\nENDSECTION\n"));
      // Each list stops at its bad coordinate, so joint C and point p2 are not read, yet the read
      // still succeeds.
      EXPECT_EQ(mData.joints.size(), 1u);
      EXPECT_EQ(mData.points.size(), 1u);
      EXPECT_THAT(mOutput, HasSubstr("a.exp: joint B has a coordinate that is not a number (five)"));
      EXPECT_THAT(mOutput, HasSubstr("a.exp: skin point p1 has a coordinate that is not a number (nan)"));
   }

   TEST_F(ExportReaderTest, RejectsAnExportThatCannotBeOpenedOrHasNoSkinPoint)
   {
      CaptureStdout();
      EXPECT_FALSE(Trandle::ReadExport(mDir.File("none.exp"), mData));
      // This message ends with a blank before its line feed.
      EXPECT_EQ(GetCapturedStdout(), "File " + mDir.File("none.exp") + " could not be load. \n");

      // A joints section without a skin-point section makes the read fail.
      EXPECT_FALSE(ReadExportText("h1\nh2\nh3\nh4\nA tag 1 2 3\nENDSECTION\n"));
      EXPECT_THAT(mOutput, HasSubstr("a.exp holds no skin point"));
   }

   TEST_F(ExportReaderTest, BuildsTheBoneTreeAtTheJoints)
   {
      // Three joints placed directly, as if read from an export.
      mData.joints = {{"J0", {"J0", "t", {10, 20, 30}}}, {"J1", {"J1", "t", {10, 20, 130}}},
                      {"J2", {"J2", "t", {0, 0, 5}}}};
      // Each line gives a name, a joint, one token, a parent (None for a root) and four numbers;
      // ids follow line order.
      ASSERT_TRUE(ReadBonesText("header\n"
                                "Root J0 x None 0 0 0 0\n"
                                "Spine J1 x Root 0 0 0 0\n"
                                "Leg J2 x Root 0 0 0 0\n"
                                "Other J2 x None 0 0 0 0\n"
                                "OtherChild J1 x Other 0 0 0 0\n"));
      ASSERT_EQ(mData.bones.size(), 5u);
      // Root's children are Spine and Leg in line order; Other is a second root with the child
      // OtherChild.
      EXPECT_EQ(mData.bones[0].children, (std::vector<int>{1, 2}));
      EXPECT_EQ(mData.bones[2].parent, 0);
      EXPECT_EQ(mData.bones[4].id, 4);
      EXPECT_EQ(mData.bones[4].parent, 3);

      // Every root and its subtree, not only the first, get their translations.
      Trandle::ComputeRelativeTranslations(mData.bones);
      // A root keeps its joint's absolute position and a child gets its joint minus its parent's.
      // So Leg is (0,0,5) - (10,20,30) = (-10,-20,-25), and OtherChild is (10,20,130) - (0,0,5) =
      // (10,20,125).
      const float expected[5][3] = {{10, 20, 30}, {0, 0, 100}, {-10, -20, -25}, {0, 0, 5}, {10, 20, 125}};
      for (int b = 0; b < 5; ++b)
      {
         EXPECT_FLOAT_EQ(mData.bones[b].translation.x, expected[b][0]) << b;
         EXPECT_FLOAT_EQ(mData.bones[b].translation.y, expected[b][1]) << b;
         EXPECT_FLOAT_EQ(mData.bones[b].translation.z, expected[b][2]) << b;
         // Each rotation is the identity.
         EXPECT_EQ(mData.bones[b].rotation.w, 1.0f);
      }
   }

   TEST_F(ExportReaderTest, RejectsBonesTheConverterCannotPlaceOrTheScriptCannotName)
   {
      mData.joints = {{"J0", {"J0", "t", {0, 0, 0}}}};
      // A line with only three trailing numbers is not read as a bone. Names that cannot serve as
      // python variables (hand-left, 3D, class, x;import_os) or that are taken (output, child) are
      // rejected, and bone A's variable ALoc blocks a later bone named ALoc.
      const struct
      {
         std::string bones;
         std::string message;
      } cases[] = {
         {"header\n", "no bone could be read"},
         {"header\nA J0 x None 0 0 0\n", "no bone could be read"},
         {"header\nA J9 x None 0 0 0 0\n", "bone A is placed at joint J9, which the export does not contain."},
         {"header\nA J0 x B 0 0 0 0\nB J0 x None 0 0 0 0\n",
          "bone A has the parent B, which is not a bone given on an earlier line."},
         {"header\nA J0 x None 0 0 0 0\nA J0 x A 0 0 0 0\n", "bone A is given twice."},
         {"header\nA J0 x None 0 0 0 0\nALoc J0 x A 0 0 0 0\n", "bone name ALoc clashes with the script variable ALoc of an earlier bone."},
         {"header\nhand-left J0 x None 0 0 0 0\n", "bone name hand-left cannot be used as a python variable"},
         {"header\n3D J0 x None 0 0 0 0\n", "bone name 3D cannot be used"},
         {"header\nclass J0 x None 0 0 0 0\n", "bone name class cannot be used"},
         {"header\noutput J0 x None 0 0 0 0\n", "bone name output cannot be used"},
         {"header\nchild J0 x None 0 0 0 0\n", "bone name child cannot be used"},
         {"header\nx;import_os J0 x None 0 0 0 0\n", "bone name x;import_os cannot be used"},
      };
      for (const auto& c : cases)
      {
         // The bones list is emptied before each case so earlier cases leave nothing behind.
         mData.bones.clear();
         EXPECT_FALSE(ReadBonesText(c.bones)) << c.bones;
         // Every message starts with the bones file's name.
         EXPECT_THAT(mOutput, HasSubstr("File " + mDir.File("bones.txt") + ": " + c.message)) << c.bones;
      }

      CaptureStdout();
      EXPECT_FALSE(Trandle::ReadBones(mDir.File("none.txt"), mData.joints, mData.bones));
      EXPECT_EQ(GetCapturedStdout(), "File " + mDir.File("none.txt") + "could not be opened.\n");
   }

   TEST_F(ExportReaderTest, ReadsFacesWithVertexNamesFromTokensThreeSevenAndFive)
   {
      // Tokens 3, 7 and 5 of a line give vertices 0, 1 and 2; the second line, with six tokens, is
      // skipped.
      ZembrinTest::WriteText(mDir.File("faces.txt"), "1 2 first 4 third 6 second\n1 2 a 4 b 6\n");
      ASSERT_TRUE(Trandle::ReadFaces(mDir.File("faces.txt"), mData.faces));
      ASSERT_EQ(mData.faces.size(), 1u);
      EXPECT_EQ(mData.faces[0].names[0], "first");
      EXPECT_EQ(mData.faces[0].names[1], "second");
      EXPECT_EQ(mData.faces[0].names[2], "third");
      // Indices stay -1 until ResolveFaces fills them.
      EXPECT_EQ(mData.faces[0].indices[2], -1);

      CaptureStdout();
      EXPECT_FALSE(Trandle::ReadFaces(mDir.File("none.txt"), mData.faces));
      EXPECT_EQ(GetCapturedStdout(), "File " + mDir.File("none.txt") + " could not be opened.\n");
   }

   TEST(FaceResolutionTest, DropsUnresolvableFacesReportingTheirCurrentPosition)
   {
      std::vector<Trandle::SkinPoint> points;
      for (const std::string name : {"p0", "p1", "p2", "p3"})
      {
         // Four points p0 to p3 at the origin, each indexed by its position.
         points.push_back({name, {}, {0, 0, 0}, static_cast<int>(points.size())});
      }
      auto face = [](const std::string& a, const std::string& b, const std::string& c) {
         Trandle::Face f;
         f.names[0] = a;
         f.names[1] = b;
         f.names[2] = c;
         return f;
      };
      // Faces 4 and 5 are dropped: one repeats p0 and the other names the unknown x.
      std::vector<Trandle::Face> faces = {face("p3", "p0", "p2"), face("p0", "p1", "p2"), face("p1", "p2", "p3"),
                                          face("p0", "p1", "p3"), face("p0", "p0", "p1"), face("x", "p1", "p2"),
                                          face("p2", "p1", "p0")};
      CaptureStdout();
      Trandle::ResolveFaces(faces, points);
      // The face number is the face's position when it is dropped. After face 4 goes, the face
      // naming x moves from 5 to 4, so both report 4.
      EXPECT_EQ(GetCapturedStdout(), "the face 4 has empty vertices\n"
                                     "vertex1 p0\nvertex1 p0\nvertex1 p1\n"
                                     "the face 4 has empty vertices\n"
                                     "vertex1 x\nvertex1 p1\nvertex1 p2\n");
      // Five faces remain, and the last one, p2 p1 p0, is now at position 4.
      ASSERT_EQ(faces.size(), 5u);
      EXPECT_EQ(std::vector<int>(faces[0].indices, faces[0].indices + 3), (std::vector<int>{3, 0, 2}));
      EXPECT_EQ(std::vector<int>(faces[4].indices, faces[4].indices + 3), (std::vector<int>{2, 1, 0}));

      std::vector<Trandle::Face> none = {face("p0", "p1", "p2")};
      CaptureStdout();
      // With no points every face is unresolvable, so the vector ends empty.
      Trandle::ResolveFaces(none, {});
      EXPECT_THAT(GetCapturedStdout(), HasSubstr("the face 0 has empty vertices"));
      EXPECT_TRUE(none.empty());
   }
}
