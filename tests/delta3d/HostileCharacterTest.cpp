// Hostile character files: each is refused with a message that names the file
// and the fault, nothing crashes, and nothing in the character's folder is
// written or changed. Add a row to extend the table.
#include <dtAnim/cal3ddatabase.h>
#include <dtAnim/coremodelrelease.h>

#include <Cal3DIO/PartFileCheck.h>

#include "LogCapture.h"
#include "TestFiles.h"

#include <cal3d/cal3d.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

namespace
{
   // Two bones: root (id 0, no parent, child 1) and tip (id 1, parent 0). Rows edit exact
   // substrings of this text, and Replace changes only the first occurrence. So "0 0 0.5" first
   // matches tip's TRANSLATION, and "<ROTATION>0 0 0 1</ROTATION>" first matches root's. That is
   // why those rows expect bone 1 or "tip", and "root", in their messages. Edits here must keep
   // each targeted substring where it is.
   const std::string SKELETON = R"(<HEADER MAGIC="XSF" VERSION="1100"/>
<SKELETON NUMBONES="2">
<BONE ID="0" NAME="root" NUMCHILDS="1"><TRANSLATION>0 0 1</TRANSLATION><ROTATION>0 0 0 1</ROTATION>
<LOCALTRANSLATION>0 0 -1</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>
<PARENTID>-1</PARENTID><CHILDID>1</CHILDID></BONE>
<BONE ID="1" NAME="tip" NUMCHILDS="0"><TRANSLATION>0 0 0.5</TRANSLATION><ROTATION>0 0 0 1</ROTATION>
<LOCALTRANSLATION>0 0 -1.5</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>
<PARENTID>0</PARENTID></BONE>
</SKELETON>
)";

   // One submesh with a single face over three vertices. Vertex 0 is weighted to bone 0, and
   // vertices 1 and 2 to bone 1. INFLUENCE ID="1" and <POS>0.1 0 1</POS> first occur at vertex 1,
   // which is the vertex the mesh rows name.
   const std::string MESH = R"(<HEADER MAGIC="XMF" VERSION="1100"/>
<MESH NUMSUBMESH="1">
<SUBMESH NUMVERTICES="3" NUMFACES="1" MATERIAL="0" NUMLODSTEPS="0" NUMSPRINGS="0" NUMTEXCOORDS="0">
<VERTEX ID="0" NUMINFLUENCES="1"><POS>0 0 1</POS><NORM>0 -1 0</NORM><INFLUENCE ID="0">1</INFLUENCE></VERTEX>
<VERTEX ID="1" NUMINFLUENCES="1"><POS>0.1 0 1</POS><NORM>0 -1 0</NORM><INFLUENCE ID="1">1</INFLUENCE></VERTEX>
<VERTEX ID="2" NUMINFLUENCES="1"><POS>0 0 1.5</POS><NORM>0 -1 0</NORM><INFLUENCE ID="1">1</INFLUENCE></VERTEX>
<FACE VERTEXID="0 1 2"/>
</SUBMESH>
</MESH>
)";

   // With an XML declaration, which Cal3D accepts before the header.
   const std::string MATERIAL = R"(<?xml version="1.0"?>
<HEADER MAGIC="XRF" VERSION="1100"/>
<MATERIAL NUMMAPS="0"><AMBIENT>128 98 98 0</AMBIENT><DIFFUSE>240 184 184 0</DIFFUSE>
<SPECULAR>229 229 229 0</SPECULAR><SHININESS>0.05</SHININESS></MATERIAL>
)";

   // The tip nods once; 0.25 is a value the rows find in the binary file.
   const std::string ANIMATION = R"(<HEADER MAGIC="XAF" VERSION="1100"/>
<ANIMATION DURATION="1" NUMTRACKS="1">
<TRACK BONEID="1" NUMKEYFRAMES="2">
<KEYFRAME TIME="0"><TRANSLATION>0.25 0 0.5</TRANSLATION><ROTATION>0 0 0 1</ROTATION></KEYFRAME>
<KEYFRAME TIME="1"><TRANSLATION>0 0 0.5</TRANSLATION><ROTATION>0.7071 0 0 0.7071</ROTATION></KEYFRAME>
</TRACK>
</ANIMATION>
)";

   // Both characters name skin.xrf as their material, so the binary character pairs binary
   // skeleton, mesh and animation with the XML material. The mesh is always named body and the
   // animation nod.
   std::string CharacterXml(const std::string& skeleton, const std::string& mesh, const std::string& animation)
   {
      return "<character name=\"hostile\">\n<skeleton fileName=\"" + skeleton + "\"/>\n<mesh fileName=\"" + mesh +
             "\" name=\"body\"/>\n<material fileName=\"skin.xrf\" name=\"skin\"/>\n<animation fileName=\"" +
             animation + "\" name=\"nod\"/>\n</character>\n";
   }

   std::string FloatBytes(float value)
   {
      // The float's bytes in the machine's own order, for rows that find or replace a float inside
      // the binary animation file.
      return std::string(reinterpret_cast<const char*>(&value), sizeof value);
   }

   /// A binary skeleton of one chain of bones, each the only child of the one before.
   std::string BinaryChain(int bones)
   {
      // Layout written: the magic CSF with its zero byte, version 1100 and the bone count. Then,
      // per bone: the name length counting its terminator, the name, 14 floats (translation,
      // rotation, local translation, local rotation), the parent id, the child count and the child
      // ids. The name length of bone 0 therefore lands at byte 12, as FIRST_BONE_NAME expects.
      std::string data("CSF\0", 4);
      const auto add = [&data](std::int32_t value) { data.append(reinterpret_cast<const char*>(&value), sizeof value); };
      add(1100);
      add(bones);
      for (int id = 0; id < bones; ++id)
      {
         const std::string name = "b" + std::to_string(id);
         add(static_cast<std::int32_t>(name.size() + 1));
         data += name + '\0';
         // The rotation and the local rotation are both 0 0 0 1, as in SKELETON, so no bone has a
         // rotation of length 0 and the row can reach the chain check.
         for (const float value : {0.f, 0.f, 0.1f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, -0.1f * id, 0.f, 0.f, 0.f, 1.f})
         {
            data += FloatBytes(value);
         }
         // The parent is the previous id, so bone 0 gets -1 and is the only root.
         add(id - 1);
         // Every bone but the last has exactly one child, the next id; the last has none.
         add(id + 1 < bones ? 1 : 0);
         if (id + 1 < bones)
         {
            add(id + 1);
         }
      }
      return data;
   }

   /// An XML file whose elements nest depth deep.
   std::string Nested(int depth)
   {
      // Each level adds "<a>" and "</a>", 7 bytes. Nested(140000) is therefore 980000 bytes, under
      // 1 MiB (1048576 bytes), and reaches the depth check. Nested(200000) is 1400000 bytes, over
      // 1 MiB, so as the character file it meets the size limit instead. As a part it stays below
      // the 64 MiB part limit and meets the depth check.
      std::string text;
      for (int level = 0; level < depth; ++level)
      {
         text += "<a>";
      }
      for (int level = 0; level < depth; ++level)
      {
         text += "</a>";
      }
      return text;
   }

   /// A character XML naming the mesh of the given file names in turn.
   std::string CharacterOfMeshes(int count, const std::function<std::string(int)>& fileName)
   {
      // No material is named, and mesh i is named m followed by i, so only the file names vary
      // between rows.
      std::string text = "<character name=\"many\"><skeleton fileName=\"skeleton.xsf\"/>\n";
      for (int i = 0; i < count; ++i)
      {
         text += "<mesh fileName=\"" + fileName(i) + "\" name=\"m" + std::to_string(i) + "\"/>\n";
      }
      return text + "</character>\n";
   }

   /// A small sound character (XML parts, and the same skeleton and mesh saved
   /// by Cal3D in its binary formats) that a row spoils before loading it.
   class CharacterFolder
   {
   public:
      CharacterFolder()
      {
         // The XML parts come first, because the binary parts below are made by loading them
         // through Cal3D and saving them again.
         Write("skeleton.xsf", SKELETON);
         Write("body.xmf", MESH);
         Write("skin.xrf", MATERIAL);
         Write("nod.xaf", ANIMATION);
         Write("character.xml", CharacterXml("skeleton.xsf", "body.xmf", "nod.xaf"));
         CalCoreSkeletonPtr skeleton = CalLoader::loadCoreSkeleton(File("skeleton.xsf"));
         CalCoreMeshPtr mesh = CalLoader::loadCoreMesh(File("body.xmf"));
         // The animation is read against the loaded skeleton, so the skeleton must be loaded
         // before it.
         CalCoreAnimationPtr animation = CalLoader::loadCoreAnimation(File("nod.xaf"), skeleton.get());
         CalSaver::saveCoreSkeleton(File("skeleton.csf"), skeleton.get());
         CalSaver::saveCoreMesh(File("body.cmf"), mesh.get());
         CalSaver::saveCoreAnimation(File("nod.caf"), animation.get());
         dtAnim::FreeAnimationTracks(*animation);
         // binary.xml names the saved binary parts, which hold the same character as
         // character.xml.
         Write("binary.xml", CharacterXml("skeleton.csf", "body.cmf", "nod.caf"));
      }

      std::string File(const std::string& name) const { return mDir.File(name); }
      const std::string& Path() const { return mDir.Path(); }

      // Written in binary mode, so Replace and Patch leave every other byte of a binary part
      // unchanged.
      void Write(const std::string& name, const std::string& text) const { ZembrinTest::WriteText(File(name), text); }

      std::string Read(const std::string& name) const { return ZembrinTest::ReadText(File(name)); }

      /// Replaces the first occurrence of from in the file (which must hold it).
      void Replace(const std::string& name, const std::string& from, const std::string& to) const
      {
         // An ASSERT inside a helper returns only from the helper. The failure is still recorded
         // and fails the test, but the row's later steps still run.
         std::string text = Read(name);
         const std::string::size_type at = text.find(from);
         ASSERT_NE(std::string::npos, at) << from << " not in " << name;
         Write(name, text.replace(at, from.size(), to));
      }

      // substr with a size beyond the file's length keeps the whole text, so such a truncation
      // leaves the file as it was.
      void Truncate(const std::string& name, std::size_t size) const { Write(name, Read(name).substr(0, size)); }

      /// Overwrites the 32-bit value at a byte offset of a binary part.
      void Patch(const std::string& name, std::size_t offset, std::int32_t value) const
      {
         std::string data = Read(name);
         // The patched value must lie wholly inside the file; it is stored in the machine's byte
         // order.
         ASSERT_LE(offset + sizeof value, data.size());
         std::memcpy(&data[offset], &value, sizeof value);
         Write(name, data);
      }

      /// Every file below the folder with its size and contents' hash.
      std::map<std::string, std::size_t> Snapshot() const
      {
         // Keyed by full path, so a file added or removed changes the map. Each value is std::hash
         // of the file's bytes, so a rewritten file almost surely changes it too.
         std::map<std::string, std::size_t> files;
         for (const auto& entry : std::filesystem::recursive_directory_iterator(Path()))
         {
            files[entry.path().string()] = std::hash<std::string>()(ZembrinTest::ReadText(entry.path().string()));
         }
         return files;
      }

   private:
      // Removed with its contents when the folder object ends, so every row starts from fresh
      // copies of the parts.
      ZembrinTest::TempDir mDir;
   };

   // Byte offsets in the binary parts Cal3D writes: the skeleton's first bone
   // name length follows magic, version and bone count; the mesh's first
   // submesh counts follow magic, version, submesh count and material id.
   const std::size_t FIRST_BONE_NAME = 12;
   // Worked: magic, version, submesh count and material id take four bytes each. So the first
   // submesh's vertex count is at byte 16, and the face count that negativeBinaryFaceCount patches
   // is at byte 20.
   const std::size_t FIRST_VERTEX_COUNT = 16;
   // Each vertex of the binary mesh: position, normal, collapse id and count,
   // one influence; the faces follow the three vertices.
   const std::size_t FIRST_VERTEX = FIRST_VERTEX_COUNT + 5 * 4;
   // Five 32-bit submesh counts put the first vertex at byte 36. Each vertex holds 6 floats of
   // position and normal, 2 collapse values, an influence count, and one bone id with its weight:
   // 44 bytes. So the first face starts at 36 + 3 × 44 = 168.
   const std::size_t FIRST_FACE = FIRST_VERTEX + 3 * (6 * 4 + 2 * 4 + 4 + 8);

   // One row of the table. name labels the row in test output through PrintTo. character is the
   // file given to Load. spoil changes the fresh folder before loading. message is a substring
   // that the log's error lines must contain.
   struct HostileCase
   {
      std::string name;
      std::string character; // the file loaded
      std::function<void(const CharacterFolder&)> spoil;
      std::string message; // expected in the log's error lines
   };

   // Googletest finds PrintTo beside HostileCase and prints a row by its name rather than as the
   // raw bytes of its members.
   void PrintTo(const HostileCase& c, std::ostream* os)
   {
      *os << c.name;
   }

   class HostileCharacterTest : public ::testing::TestWithParam<HostileCase>
   {
   };

   // A baseline for the table: both unspoiled characters must load with two bones and three
   // vertices, so any refusal in a row comes from its spoil. Each load gets its own LogCapture, so
   // a failure message shows only that load's errors.
   TEST(HostileCharacterTest, TheUnspoiledCharactersLoad)
   {
      CharacterFolder folder;
      for (const char* character : {"character.xml", "binary.xml"})
      {
         ZembrinTest::LogCapture log;
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(folder.File(character));
         ASSERT_TRUE(model.valid()) << character << ": " << log.Errors();
         EXPECT_EQ(2u, model->GetCalCoreModel()->getCoreSkeleton()->getVectorCoreBone().size());
         EXPECT_EQ(3, model->GetCalCoreModel()->getCoreMesh(0)->getCoreSubmesh(0)->getVertexCount());
      }
   }

   TEST_P(HostileCharacterTest, IsRefusedWithAClearMessageAndNothingWritten)
   {
      // Each row builds its own CharacterFolder, so spoils never combine across rows.
      const HostileCase& c = GetParam();
      CharacterFolder folder;
      c.spoil(folder);
      // Taken after the spoil, so the final comparison sees only what the load itself did to the
      // folder, including the binary parts the constructor saved.
      const std::map<std::string, std::size_t> before = folder.Snapshot();

      ZembrinTest::LogCapture log;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model;
      // A refusal must come back as a null model; an exception escaping Load fails the row.
      EXPECT_NO_THROW(model = dtAnim::Cal3DDatabase::GetInstance().Load(folder.File(c.character)));
      EXPECT_FALSE(model.valid());
      EXPECT_NE(std::string::npos, log.Errors().find(c.message)) << log.Errors();
      EXPECT_EQ(before, folder.Snapshot());
   }

   // For rows where the loaded name itself is the problem, such as nothing.xml, which is never
   // written.
   void Nothing(const CharacterFolder&) {}

   std::function<void(const CharacterFolder&)> Replace(const std::string& file, const std::string& from,
                                                      const std::string& to)
   {
      // The arguments are captured by value because the returned function runs later, after this
      // call has returned.
      return [=](const CharacterFolder& folder) { folder.Replace(file, from, to); };
   }

   std::function<void(const CharacterFolder&)> Write(const std::string& file, const std::string& text)
   {
      return [=](const CharacterFolder& folder) { folder.Write(file, text); };
   }

   std::function<void(const CharacterFolder&)> Patch(const std::string& file, std::size_t offset, std::int32_t value)
   {
      return [=](const CharacterFolder& folder) { folder.Patch(file, offset, value); };
   }

   std::function<void(const CharacterFolder&)> Truncate(const std::string& file, std::size_t size)
   {
      return [=](const CharacterFolder& folder) { folder.Truncate(file, size); };
   }

   /// Makes the file size bytes long without writing them (a sparse file).
   std::function<void(const CharacterFolder&)> Resize(const std::string& file, std::uintmax_t size)
   {
      // resize_file extends the file without writing data. A file one byte over
      // MAX_PART_FILE_BYTES therefore takes no disk space where sparse files are supported. The
      // row expects the size limit's message rather than a parse error.
      return [=](const CharacterFolder& folder) { std::filesystem::resize_file(folder.File(file), size); };
   }

   // The end of the quoted mesh path and its separator, so mesh rows also check that the message
   // names body.xmf before the reason.
   const std::string BODY = "body.xmf\": ";

   // Each row spoils one thing and names the error text it expects. Worked for
   // binaryParentOutOfRange: the first bone's 4-byte name length sits at byte 12. It is followed
   // by "root" and its zero (5 bytes) and 14 floats (56 bytes), so the parent id is at 12 + 4 + 5
   // + 56 = 77. For tooManyBones, byte 8 is the bone count, after the 4-byte magic and the
   // version.
   INSTANTIATE_TEST_SUITE_P(Characters, HostileCharacterTest, ::testing::Values(
      // What the character XML names.
      HostileCase{"partOutsideTheFolder", "character.xml", Replace("character.xml", "body.xmf", "../body.xmf"),
                  "\"../body.xmf\": the file lies outside the character's folder"},
      HostileCase{"absolutePartPath", "character.xml", Replace("character.xml", "skin.xrf", "/etc/passwd"),
                  "\"/etc/passwd\": the file lies outside the character's folder"},
      HostileCase{"missingSkeleton", "character.xml", Replace("character.xml", "skeleton.xsf", "none.xsf"),
                  "none.xsf\": no such file"},
      HostileCase{"missingMesh", "character.xml", Replace("character.xml", "body.xmf", "none.cmf"), "none.cmf\": no such file"},
      HostileCase{"missingMaterial", "character.xml", Replace("character.xml", "skin.xrf", "none.xrf"),
                  "none.xrf\": no such file"},
      HostileCase{"missingAnimation", "character.xml",
                  Replace("character.xml", "</character>", "<animation fileName=\"walk.caf\"/></character>"),
                  "walk.caf\": no such file"},
      HostileCase{"noSkeletonElement", "character.xml", Write("character.xml", "<character name=\"c\"/>"),
                  "the character names no skeleton"},
      HostileCase{"missingCharacterFile", "nothing.xml", Nothing, "nothing.xml\": no such file"},
      HostileCase{"characterGarbage", "character.xml", Write("character.xml", std::string("\x89PNG\r\n\x1a\n\0\0", 10)),
                  "character.xml\": line 1"},
      // Skeletons.
      HostileCase{"noBones", "character.xml", Write("skeleton.xsf", "<SKELETON NUMBONES=\"0\"></SKELETON>"),
                  "a skeleton without bones"},
      HostileCase{"unknownParent", "character.xml", Replace("skeleton.xsf", "<PARENTID>0<", "<PARENTID>7<"),
                  "bone 1: parent id 7 names no bone"},
      HostileCase{"childOutOfRange", "character.xml", Replace("skeleton.xsf", "<CHILDID>1<", "<CHILDID>9<"),
                  "bone 0: child id 9 is not a bone whose parent it is"},
      HostileCase{"boneCycle", "character.xml",
                  [](const CharacterFolder& folder) {
                     // Root's parent becomes tip, and tip's own parent stays root, so the two
                     // bones are each other's parent and no bone is a root.
                     folder.Replace("skeleton.xsf", "<PARENTID>-1<", "<PARENTID>1<");
                     // Tip also lists root as its child, so the child lists agree with the parents
                     // and the loop is what remains to be reported.
                     folder.Replace("skeleton.xsf", "<PARENTID>0</PARENTID>", "<PARENTID>0</PARENTID><CHILDID>0</CHILDID>");
                  },
                  "its parents form a loop"},
      HostileCase{"boneWithoutName", "character.xml", Replace("skeleton.xsf", "NAME=\"tip\"", ""),
                  "bone 1: a BONE element with a NAME is expected"},
      HostileCase{"boneWithoutLocalTranslation", "character.xml",
                  Replace("skeleton.xsf", "<LOCALTRANSLATION>0 0 -1.5</LOCALTRANSLATION>", ""),
                  "bone 1: translation or rotation missing or not numbers"},
      HostileCase{"nanBoneTranslation", "character.xml", Replace("skeleton.xsf", "0 0 0.5", "0 nan 0.5"),
                  "bone 1: translation or rotation missing or not numbers"},
      HostileCase{"hugeBoneTranslation", "character.xml", Replace("skeleton.xsf", "0 0 0.5", "0 3e38 0.5"),
                  "bone \"tip\" has a coordinate that is not a number or is huge"},
      // Meshes.
      HostileCase{"noSubmeshes", "character.xml", Write("body.xmf", "<MESH NUMSUBMESH=\"0\"></MESH>"),
                  BODY + "a mesh without submeshes"},
      HostileCase{"noVertices", "character.xml",
                  Write("body.xmf", "<MESH NUMSUBMESH=\"1\"><SUBMESH NUMVERTICES=\"0\" NUMFACES=\"0\" MATERIAL=\"0\" "
                                    "NUMLODSTEPS=\"0\" NUMSPRINGS=\"0\" NUMTEXCOORDS=\"0\"/></MESH>"),
                  BODY + "submesh 0: a submesh without vertices"},
      HostileCase{"influenceOnMissingBone", "character.xml", Replace("body.xmf", "INFLUENCE ID=\"1\"", "INFLUENCE ID=\"5\""),
                  BODY + "submesh 0: vertex 1: an influence on bone id 5, which does not exist"},
      HostileCase{"faceOnMissingVertex", "character.xml", Replace("body.xmf", "VERTEXID=\"0 1 2\"", "VERTEXID=\"0 1 3\""),
                  BODY + "submesh 0: a face on vertex 3, which does not exist"},
      HostileCase{"nanPosition", "character.xml", Replace("body.xmf", "<POS>0.1 0 1</POS>", "<POS>nan 0 1</POS>"),
                  BODY + "submesh 0: vertex 1: a VERTEX with NUMINFLUENCES and the numbers of POS and NORM is expected"},
      HostileCase{"nanBinaryPosition", "binary.xml", Patch("body.cmf", FIRST_VERTEX, 0x7fc00000),
                  "body.cmf\": submesh 0: vertex 0: a coordinate that is not a number or is huge"},
      HostileCase{"hugePosition", "character.xml", Replace("body.xmf", "<POS>0.1 0 1</POS>", "<POS>3e38 0 1</POS>"),
                  BODY + "submesh 0: vertex 1: a coordinate that is not a number or is huge"},
      HostileCase{"missingCountAttribute", "character.xml", Replace("body.xmf", " NUMVERTICES=\"3\"", ""),
                  "submesh 0: a SUBMESH needs NUMVERTICES"},
      HostileCase{"countBeyondTheElements", "character.xml", Replace("body.xmf", "NUMFACES=\"1\"", "NUMFACES=\"200000000\""),
                  "submesh 0: fewer FACE elements with three VERTEXID numbers than NUMFACES"},
      HostileCase{"meshGarbage", "character.xml", Write("body.xmf", "\x01\x02garbage<<>>"), "body.xmf\": line 1"},
      HostileCase{"meshIsADocumentType", "character.xml",
                  Write("body.xmf", "<!DOCTYPE MESH SYSTEM \"/etc/passwd\"><MESH NUMSUBMESH=\"0\"/>"),
                  "body.xmf\": document type declarations are not accepted"},
      // Binary parts.
      HostileCase{"truncatedBinarySkeleton", "binary.xml", Truncate("skeleton.csf", 40),
                  "skeleton.csf\": bone 0: the file ends early or its counts do not fit its size"},
      HostileCase{"unterminatedBoneName", "binary.xml",
                  [](const CharacterFolder& folder) {
                     folder.Patch("skeleton.csf", FIRST_BONE_NAME, 4); // "root\0" read as "root"
                  },
                  "skeleton.csf\": bone 0: the file ends early"},
      HostileCase{"hugeBoneNameLength", "binary.xml", Patch("skeleton.csf", FIRST_BONE_NAME, 0x7fffffff),
                  "skeleton.csf\": bone 0: the file ends early"},
      HostileCase{"binaryParentOutOfRange", "binary.xml",
                  [](const CharacterFolder& folder) {
                     // The first bone's parent id follows its name "root\0" and 14 floats.
                     folder.Patch("skeleton.csf", FIRST_BONE_NAME + 4 + 5 + 14 * 4, 3);
                  },
                  "skeleton.csf\": bone 0: parent id 3 names no bone"},
      HostileCase{"truncatedBinaryMesh", "binary.xml", Truncate("body.cmf", 60),
                  "body.cmf\": submesh 0: the file ends early or its counts do not fit its size"},
      HostileCase{"hugeBinaryVertexCount", "binary.xml", Patch("body.cmf", FIRST_VERTEX_COUNT, 0x40000000),
                  "body.cmf\": submesh 0: the file ends early or its counts do not fit its size"},
      HostileCase{"negativeBinaryFaceCount", "binary.xml", Patch("body.cmf", FIRST_VERTEX_COUNT + 4, -1),
                  "body.cmf\": submesh 0: negative or impossible counts"},
      HostileCase{"binaryFaceOnMissingVertex", "binary.xml", Patch("body.cmf", FIRST_FACE + 4, -1077952577),
                  "body.cmf\": submesh 0: a face on vertex -1077952577, which does not exist"},
      HostileCase{"binaryGarbage", "binary.xml", Write("body.cmf", std::string(64, '\xff')),
                  "body.cmf\": not a Cal3D mesh file"},
      // Names every writer of ours can carry.
      HostileCase{"binaryBoneNameNotUtf8", "binary.xml",
                  Replace("skeleton.csf", std::string("root\0", 5), std::string("r\xa0ot\0", 5)),
                  "skeleton.csf\": bone 0: a bone name that is not UTF-8 or holds a character XML cannot carry"},
      HostileCase{"latin1XmlBoneName", "character.xml",
                  [](const CharacterFolder& folder) {
                     // The declaration goes before SKELETON, which moves every line down by one.
                     folder.Write("skeleton.xsf", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + SKELETON);
                     folder.Replace("skeleton.xsf", "NAME=\"tip\"", "NAME=\"r\xe9ot\"");
                  },
                  "skeleton.xsf\": line 7, column 21: bytes that are not a UTF-8 character XML allows"},
      HostileCase{"binaryBoneNameWithAControlCharacter", "binary.xml",
                  Replace("skeleton.csf", std::string("root\0", 5), std::string("ro\x01t\0", 5)),
                  "skeleton.csf\": bone 0: a bone name that is not UTF-8 or holds a character XML cannot carry"},
      // Small files that would cost without bound.
      HostileCase{"deeplyNestedCharacter", "character.xml", Write("character.xml", Nested(140000)),
                  "character.xml\": elements nested more than 16 deep"},
      HostileCase{"deeplyNestedPart", "character.xml", Write("body.xmf", Nested(200000)),
                  BODY + "elements nested more than 16 deep"},
      HostileCase{"characterBeyondTheLimit", "character.xml", Write("character.xml", Nested(200000)),
                  "character.xml\": the file is larger than 1 MiB"},
      HostileCase{"oneMeshNamedTenThousandTimes", "character.xml",
                  Write("character.xml", CharacterOfMeshes(10000, [](int i) { return i % 2 ? "./body.xmf" : "body.xmf"; })),
                  "the character names the file \"./body.xmf\" more than once"},
      HostileCase{"tooManyParts", "character.xml",
                  Write("character.xml", CharacterOfMeshes(2000, [](int i) { return "m" + std::to_string(i) + ".xmf"; })),
                  "the character names more than 1024 parts"},
      HostileCase{"sparsePartBeyondTheLimit", "character.xml", Resize("body.xmf", Cal3DIO::MAX_PART_FILE_BYTES + 1),
                  BODY + "the file is larger than 64 MiB"},
      HostileCase{"tooManyBones", "binary.xml", Patch("skeleton.csf", 8, 200000),
                  "skeleton.csf\": a skeleton of 200000 bones, more than the 65535 that 16-bit joint indices"},
      HostileCase{"longBoneChain", "binary.xml", Write("skeleton.csf", BinaryChain(Cal3DIO::MAX_BONES)),
                  "skeleton.csf\": bone 1000: a chain of more than 1000 bones from a root"},
      // Numbers and ids that would give results that are none.
      HostileCase{"zeroLengthBoneRotation", "character.xml",
                  Replace("skeleton.xsf", "<ROTATION>0 0 0 1</ROTATION>", "<ROTATION>0 0 0 0</ROTATION>"),
                  "bone \"root\" has a coordinate that is not a number or is huge, or a rotation of length 0"},
      HostileCase{"hugeInfluenceWeight", "character.xml",
                  Replace("body.xmf", "<INFLUENCE ID=\"1\">1<", "<INFLUENCE ID=\"1\">3e38<"),
                  BODY + "submesh 0: vertex 1: an influence weight that is not a number or is huge"},
      HostileCase{"nonNumericInfluenceId", "character.xml", Replace("body.xmf", "INFLUENCE ID=\"1\"", "INFLUENCE ID=\"five\""),
                  BODY + "submesh 0: vertex 1: an INFLUENCE whose ID is not a whole number"},
      HostileCase{"nonNumericParentId", "character.xml", Replace("skeleton.xsf", "<PARENTID>0<", "<PARENTID>0x<"),
                  "bone 1: parent id missing or not a whole number"},
      HostileCase{"trackOnAMissingBone", "character.xml", Replace("nod.xaf", "BONEID=\"1\"", "BONEID=\"9\""),
                  "nod.xaf\": track 0: a track on bone id 9, which does not exist"},
      // Magic, version, duration and track count come before the first track's bone id.
      HostileCase{"binaryTrackOnAMissingBone", "binary.xml", Patch("nod.caf", 16, 7),
                  "nod.caf\": track 0: a track on bone id 7, which does not exist"},
      HostileCase{"infiniteBinaryKeyframe", "binary.xml",
                  Replace("nod.caf", FloatBytes(0.25f), FloatBytes(std::numeric_limits<float>::infinity())),
                  "nod.caf\": the track on bone 1: keyframe 0: a time or coordinate that is not a number or is huge"},
      HostileCase{"zeroLengthKeyframeRotation", "character.xml",
                  Replace("nod.xaf", "<ROTATION>0 0 0 1</ROTATION></KEYFRAME>", "<ROTATION>0 0 0 0</ROTATION></KEYFRAME>"),
                  "nod.xaf\": the track on bone 1: keyframe 0: a time or coordinate that is not a number or is huge, "
                  "or a rotation of length 0"},
      // Document types of any form.
      HostileCase{"bareDocumentType", "character.xml", Replace("character.xml", "<character", "<!DOCTYPE character>\n<character"),
                  "character.xml\": document type declarations are not accepted"}));

   TEST(HostileCharacterTest, APathThatLooksLikeAUriIsReadAsALocalFile)
   {
      // "file:/character.xml" names the file character.xml in the folder
      // "file:" of the working directory, not the root's character.xml.
      CharacterFolder folder;
      // A real folder named "file:" under the character folder, holding copies of the parts, so
      // the relative name resolves only through the working directory.
      const std::filesystem::path local = std::filesystem::path(folder.Path()) / "file:";
      std::filesystem::create_directory(local);
      // The character names its parts relative to its own file, so every part is copied beside it.
      for (const char* part : {"character.xml", "skeleton.xsf", "body.xmf", "skin.xrf", "nod.xaf"})
      {
         std::filesystem::copy_file(folder.File(part), local / part);
      }
      const std::filesystem::path previous = std::filesystem::current_path();
      // The working directory is process-wide. It is set to the character folder only for the load
      // and restored before any assertion.
      std::filesystem::current_path(folder.Path());
      ZembrinTest::LogCapture log;
      const dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load("file:/character.xml");
      std::filesystem::current_path(previous);
      EXPECT_TRUE(model.valid()) << log.Errors();
   }

   TEST(PartFileCheckTest, ChecksAnXmlPartInAProcessThatHasReadNoXmlYet)
   {
      // A new process of this test alone: nothing has started Xerces before the check.
      GTEST_FLAG_SET(death_test_style, "threadsafe");
      // The threadsafe death test reruns the test binary with only this test, so in that process
      // the check is the first XML work done.
      ZembrinTest::TempDir folder;
      ZembrinTest::WriteText(folder.File("skin.xrf"), MATERIAL);
      // The child exits with 0 only when CheckPartFile returns an empty string for the valid
      // material, and the empty pattern accepts any output.
      EXPECT_EXIT(std::exit(Cal3DIO::CheckPartFile(folder.File("skin.xrf"), Cal3DIO::PartKind::MATERIAL).empty() ? 0 : 1),
                  ::testing::ExitedWithCode(0), "");
   }
}
