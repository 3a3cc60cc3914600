// Our checked reader of Cal3D's parts builds, for every file Cal3D's own XML
// loader reads, exactly the objects that loader builds (compared bit for bit
// with what CalLoader gives for the same file), and refuses XML that is not
// well-formed.
#include <Cal3DIO/PartReader.h>
#include <Cal3DIO/PartSaver.h>

#include <TestFiles.h>

#include "SameCoreParts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
   using namespace Cal3DIOTest;
   using ZembrinTest::TempDir;

   // Reads one part file with Cal3DIO and with Cal3D's CalLoader, and requires the two results to
   // match bit for bit. The file's last three letters pick the kind of part, so the same helper
   // serves XML and binary files.
   void ExpectReadAsCal3DReads(const std::string& path)
   {
      SCOPED_TRACE(path);
      std::string problem;
      // Only lower-case endings are matched. Any other ending, upper-case ones included, is read
      // as a material. A path shorter than three characters makes substr throw std::out_of_range.
      const std::string ending = path.substr(path.size() - 3);
      if (ending == "xsf" || ending == "csf")
      {
         CalCoreSkeletonPtr ours = Cal3DIO::ReadCoreSkeleton(path, problem);
         CalCoreSkeletonPtr theirs = CalLoader::loadCoreSkeleton(path);
         // Both readers must succeed, and the reason our reader gave is shown. A failed ASSERT
         // inside this void helper ends only this call, so the calling test goes on with its next
         // file.
         ASSERT_TRUE(ours && theirs) << problem;
         // Cal3D's result is passed first. A tolerance of 0 makes every float compare by its
         // bytes, so even -0 against 0 counts as different.
         ExpectSameSkeleton(*theirs, *ours, 0.0f);
      }
      else if (ending == "xmf" || ending == "cmf")
      {
         CalCoreMeshPtr ours = Cal3DIO::ReadCoreMesh(path, problem);
         CalCoreMeshPtr theirs = CalLoader::loadCoreMesh(path);
         ASSERT_TRUE(ours && theirs) << problem;
         ExpectSameMesh(*theirs, *ours, 0.0f);
      }
      else
      {
         // Every ending not matched above, .xrf and .crf among them, reaches this branch.
         CalCoreMaterialPtr ours = Cal3DIO::ReadCoreMaterial(path, problem);
         CalCoreMaterialPtr theirs = CalLoader::loadCoreMaterial(path);
         ASSERT_TRUE(ours && theirs) << problem;
         ExpectSameMaterial(*theirs, *ours, 0.0f);
      }
   }

   TEST(PartReaderTest, BuildsWhatCal3DsLoaderBuildsFromTheShippedCharacter)
   {
      const std::string folder = std::string(ZEMBRIN_SOURCE_DIR) + "/zembrin_data/retarget_model";
      int parts = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
      {
         const std::string path = entry.path().string();
         // Keeps names whose fourth- and third-last characters are ".x" and whose last is not "l".
         // So .xsf, .xmf and .xrf pass, while .xml files such as the character's own description
         // stay out. The size check keeps the start of the compare inside the string.
         if (path.size() > 4 && path.compare(path.size() - 4, 2, ".x") == 0 && path.back() != 'l')
         {
            ExpectReadAsCal3DReads(path);
            ++parts;
         }
      }
      // More than ten parts must have been compared, so a folder that is emptied or moved cannot
      // pass with nothing checked.
      EXPECT_GT(parts, 10);
   }

   TEST(PartReaderTest, BuildsWhatCal3DsLoaderBuildsFromEitherSaversFiles)
   {
      // An empty result means the fixture is absent, and the test is skipped rather than failed.
      const std::string dir = ZembrinTest::FixtureDir("cally");
      if (dir.empty())
      {
         GTEST_SKIP() << "fixture character cally not found in " << ZEMBRIN_FIXTURES_DIR;
      }
      TempDir folder;
      CalCoreModel core("cally");
      // The binary skeleton is loaded into a core model so that both savers below can write it out
      // as XML.
      ASSERT_TRUE(core.loadCoreSkeleton(dir + "/cally.csf"));
      std::string error;
      // Texture coordinates, springs and maps, in Cal3D's XML and in ours.
      for (const char* name : {"cally_chest", "cally_ponytail"})
      {
         CalCoreMeshPtr mesh = CalLoader::loadCoreMesh(dir + "/" + name + ".cmf");
         ASSERT_TRUE(mesh);
         // Each mesh is written twice, once by Cal3D's saver and once by ours, under endings that
         // the folder walk below sends to the mesh branch.
         ASSERT_TRUE(CalSaver::saveCoreMesh(folder.File(std::string(name) + "_cal3d.xmf"), mesh.get()));
         ASSERT_TRUE(Cal3DIO::SaveCoreMesh(folder.File(std::string(name) + "_ours.xmf"), *mesh, error)) << error;
         // The binary original is compared as well, which runs both readers through their binary
         // branch.
         ExpectReadAsCal3DReads(dir + "/" + name + ".cmf");
      }
      ASSERT_TRUE(CalSaver::saveCoreSkeleton(folder.File("cal3d.xsf"), core.getCoreSkeleton()));
      ASSERT_TRUE(Cal3DIO::SaveCoreSkeleton(folder.File("ours.xsf"), *core.getCoreSkeleton(), error)) << error;
      // The material is read straight from the fixture; no saver writes one in this test.
      ExpectReadAsCal3DReads(dir + "/cally_skin.xrf");
      // Walks every file the savers left: one file per mesh from each saver and one skeleton from
      // each, six in all, each read by both readers.
      for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      {
         ExpectReadAsCal3DReads(entry.path().string());
      }
   }

   TEST(PartReaderTest, ReadsOddButWellFormedTextAsCal3DDoes)
   {
      TempDir folder;
      // A header, comments, references, signs, CRLF line ends, lower-case
      // names, a level-of-detail collapse and a map name with blanks.
      ZembrinTest::WriteText(folder.File("odd.xmf"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HEADER MAGIC=\"XMF\" VERSION=\"1000\"/>\r\n"
                             "<!-- made by hand -->\r\n<mesh NUMSUBMESH='1'>\r\n"
                             "<submesh NUMVERTICES=\"2\" NUMFACES=\"1\" MATERIAL=\"3\" NUMLODSTEPS=\"1\" NUMSPRINGS=\"0\" "
                             "NUMTEXCOORDS=\"1\">\r\n"
                             "<vertex ID=\"0\" NUMINFLUENCES=\"2\"><pos>+1.5 2.25 -0</pos><norm> 0\t1\r\n0 </norm>"
                             "<COLLAPSEID>1</COLLAPSEID><COLLAPSECOUNT>2</COLLAPSECOUNT><TEXCOORD>1e-30 0.333333343</TEXCOORD>"
                             "<INFLUENCE ID=\"0\">0.25</INFLUENCE><INFLUENCE ID='1'>0.75</INFLUENCE></vertex>\r\n"
                             "<VERTEX ID=\"1\" NUMINFLUENCES=\"0\"><POS>1e-3 3 4</POS><NORM>0 0 1</NORM>"
                             "<TEXCOORD>0 1</TEXCOORD></VERTEX>\r\n<FACE VERTEXID=\"0 1 1\"/>\r\n</submesh>\r\n</mesh>\r\n");
      // Ours must accept this text and build from it exactly what Cal3D builds, down to the bits
      // of 1e-30 and 0.333333343 and the sign of -0. Element names mix cases here, while attribute
      // names stay upper case and both quote styles appear.
      ExpectReadAsCal3DReads(folder.File("odd.xmf"));
      ZembrinTest::WriteText(folder.File("odd.xrf"),
                             "<MATERIAL NUMMAPS=\"2\"><AMBIENT>1 2 3 300</AMBIENT><DIFFUSE>4 5 6 7</DIFFUSE>"
                             "<SPECULAR>8 9 10 11</SPECULAR><SHININESS>0.1</SHININESS><MAP>  skin  map &amp; more.png </MAP>"
                             "<MAP>K\xC3\xB6rper.png</MAP></MATERIAL>");
      // The ambient alpha of 300, the blanks around a map name, the escaped ampersand and the
      // non-ASCII bytes of the second name must all come out as Cal3D's loader makes them.
      ExpectReadAsCal3DReads(folder.File("odd.xrf"));
   }

   TEST(PartReaderTest, ReadsNumbersAsTheXmlMeansThem)
   {
      // A character reference inside a number, and a number split by a
      // comment: Cal3D's own loader reads garbage from there on (the README
      // named the first as what our check could not catch before Cal3D read it).
      TempDir folder;
      // Only our reader is tried on this text, because the expected values are those the XML means
      // rather than those Cal3D's loader reads.
      ZembrinTest::WriteText(folder.File("reference.xmf"),
                             "<MESH NUMSUBMESH=\"1\"><SUBMESH NUMVERTICES=\"1\" NUMFACES=\"0\" MATERIAL=\"0\" "
                             "NUMLODSTEPS=\"0\" NUMSPRINGS=\"0\" NUMTEXCOORDS=\"0\"><VERTEX NUMINFLUENCES=\"0\">"
                             "<POS>1 &#50;.25 3</POS><NORM>0 <!-- up -->0.5 1</NORM></VERTEX></SUBMESH></MESH>");
      std::string problem;
      CalCoreMeshPtr mesh = Cal3DIO::ReadCoreMesh(folder.File("reference.xmf"), problem);
      ASSERT_TRUE(mesh) << problem;
      const CalCoreSubmesh::Vertex& vertex = mesh->getCoreSubmesh(0)->getVectorVertex()[0];
      // The expected 2.25 means the character reference has to be replaced by its digit before the
      // number is parsed.
      EXPECT_EQ(2.25f, vertex.position.y);
      // The comment between "0" and "0.5" still separates two numbers. Dropping it leaves y at 0.5
      // and z at 1.
      EXPECT_EQ(0.5f, vertex.normal.y);
      EXPECT_EQ(1.0f, vertex.normal.z);
   }

   TEST(PartReaderTest, RefusesXmlThatIsNotWellFormedNamingTheLine)
   {
      // head opens with the 22-character tag <MATERIAL NUMMAPS="0">, so head.substr(22) is the
      // rest of head without that tag.
      const std::string head = "<MATERIAL NUMMAPS=\"0\"><AMBIENT>1 2 3 4</AMBIENT><DIFFUSE>4 5 6 7</DIFFUSE>\n";
      // tail begins with the 30-character SPECULAR element, so tail.substr(30) is the rest without
      // it. Its last 11 characters are the closing </MATERIAL>, which the "unclosed" case cuts
      // off.
      const std::string tail = "<SPECULAR>8 9 10 11</SPECULAR><SHININESS>0.1</SHININESS></MATERIAL>";
      const struct
      {
         const char* name;
         std::string text;
         const char* reason;
      } cases[] = {
         {"attribute twice", "<MATERIAL NUMMAPS=\"0\" NUMMAPS=\"0\">" + head.substr(22) + tail, "given twice"},
         {"unknown entity", head + "<SPECULAR>8 9 10 &eleven;</SPECULAR>" + tail.substr(30), "reference"},
         {"'<' in a value", "<MATERIAL NUMMAPS=\"<0\">" + head.substr(22) + tail, "'<'"},
         {"unclosed", head + tail.substr(0, tail.size() - 11), "does not end"},
         {"crossed tags", head + "<SPECULAR>8 9 10 11</SHININESS>" + tail.substr(30), "closes no open element"},
         {"control character", head + "\x01" + tail, "control character"},
         {"latin-1 byte", head + "<!-- K\xF6rper -->" + tail, "UTF-8"},
         {"text beside the elements", head + tail + "trailing", "text outside"},
         {"CDATA", head + "<![CDATA[x]]>" + tail, "CDATA"},
         {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + head + tail, "only UTF-8"},
         {"late declaration", head + "<?xml version=\"1.0\"?>" + tail, "XML declaration"},
         {"document type", "<!DOCTYPE MATERIAL>" + head + tail, "document type declarations are not accepted"},
         {"double hyphen in a comment", head + "<!-- a -- b -->" + tail, "'--'"},
         {"too deep", "<MATERIAL NUMMAPS=\"0\"><AMBIENT><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>",
          "elements nested more than 16 deep"},
      };
      TempDir folder;
      for (const auto& c : cases)
      {
         // Every case reuses one file name, and each write replaces the previous text.
         ZembrinTest::WriteText(folder.File("bad.xrf"), c.text);
         std::string problem;
         // The reader must give a null pointer, and only problem tells why.
         EXPECT_FALSE(Cal3DIO::ReadCoreMaterial(folder.File("bad.xrf"), problem)) << c.name;
         // Where the text is at fault, the reason names the line.
         const bool anywhere = c.text.find("<!DOCTYPE") == 0 || c.text.find("<a>") != std::string::npos;
         // Two cases have no single place at fault: the document type and the nesting depth. For
         // them both sides are the position of the reason, so the check always holds. For every
         // other case, problem must begin with "line ".
         EXPECT_EQ(anywhere ? problem.find(c.reason) : 0u, problem.find(anywhere ? c.reason : "line "))
            << c.name << ": " << problem;
         // Every case's reason must appear somewhere in problem, whether or not a line is named.
         EXPECT_NE(std::string::npos, problem.find(c.reason)) << c.name << ": " << problem;
      }
   }
}
