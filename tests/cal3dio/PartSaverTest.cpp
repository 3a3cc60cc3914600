// Our writer of Cal3D's parts, checked through Cal3D's own loader: a saved
// part must load into exactly the values saved, and into the model that
// Cal3D's own saver gives (which keeps six significant digits).
#include <Cal3DIO/PartSaver.h>

#include <TestFiles.h>

#include "SameCoreParts.h"

#include <cal3d/cal3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace
{
   using ZembrinTest::TempDir;
   using namespace Cal3DIOTest;

   /// Values no six-digit text carries: shortest forms of 17 and 9 digits,
   /// the smallest normal and subnormal, the largest float and a negative zero.
   const float AWKWARD[] = {0.1f, 0.117587f + 1e-8f, 1.17549435e-38f, 1.4e-45f, 3.40282347e38f, -0.0f,
                            123456.789f, -7.0e-5f};

   /// A skeleton of three bones, its numbers taken from AWKWARD; one name needs escaping.
   CalCoreSkeleton* AwkwardSkeleton(CalCoreModel& core)
   {
      // The skeleton is attached to core before any bone exists. Bones are then created, linked to
      // it and added one by one, so their ids are 0, 1 and 2.
      CalCoreSkeleton* skeleton = new CalCoreSkeleton;
      core.setCoreSkeleton(skeleton);
      // The "<", "&" and ">" in the first name must be escaped in XML and still come back
      // unchanged.
      const char* names[] = {"Root <&>", "Spine", "Head"};
      for (int id = 0; id < 3; ++id)
      {
         CalCoreBone* bone = new CalCoreBone(names[id]);
         bone->setCoreSkeleton(skeleton);
         // Parent ids -1, 0 and 1 make a chain Root, Spine, Head whose only root is bone 0.
         bone->setParentId(id - 1);
         if (id < 2)
         {
            // Child lists mirror the parents: bone 0 lists 1, bone 1 lists 2, and Head lists none.
            bone->getListChildId().push_back(id + 1);
         }
         // Each field reads its own window of AWKWARD. For id 2 the highest index used is id + 5 =
         // 7, the last element, and AWKWARD[7] also feeds every bone-space w, so all eight values
         // are written.
         bone->setTranslation(CalVector(AWKWARD[id], AWKWARD[id + 1], AWKWARD[id + 2]));
         bone->setRotation(CalQuaternion(AWKWARD[id + 3], AWKWARD[id + 4], AWKWARD[id + 5], AWKWARD[id]));
         bone->setTranslationBoneSpace(CalVector(AWKWARD[id + 5], AWKWARD[id + 4], AWKWARD[id + 3]));
         bone->setRotationBoneSpace(CalQuaternion(AWKWARD[id + 2], AWKWARD[id + 1], AWKWARD[id], AWKWARD[7]));
         skeleton->addCoreBone(bone);
      }
      // Fills in each bone's absolute translation and rotation along the chain; ExpectSameSkeleton
      // compares those only at tolerance 0.
      skeleton->calculateState();
      return skeleton;
   }

   /// Loads a core model of the fixture character "cally" (binary parts with
   /// texture coordinates, springs and several materials); null when absent.
   std::unique_ptr<CalCoreModel> LoadCally()
   {
      // An empty directory means the fixture is absent, and that is the only case that returns
      // null.
      const std::string dir = ZembrinTest::FixtureDir("cally");
      if (dir.empty())
      {
         return nullptr;
      }
      auto core = std::make_unique<CalCoreModel>("cally");
      const char* meshes[] = {"cally_chest.cmf", "cally_ponytail.cmf", "cally_head.cmf"};
      const char* materials[] = {"cally_skin.xrf", "cally_ponytail.xrf"};
      // Load failures are EXPECTs, not ASSERTs. They fail the test, but the model is still
      // returned with whatever did load; loadCoreMesh and loadCoreMaterial give a negative id on
      // failure.
      EXPECT_TRUE(core->loadCoreSkeleton(dir + "/cally.csf"));
      for (const char* mesh : meshes)
      {
         EXPECT_GE(core->loadCoreMesh(dir + "/" + mesh), 0) << mesh;
      }
      for (const char* material : materials)
      {
         EXPECT_GE(core->loadCoreMaterial(dir + "/" + material), 0) << material;
      }
      return core;
   }

   TEST(PartSaverTest, XmlRoundTripIsBitIdentical)
   {
      TempDir folder;
      CalCoreModel core("awkward");
      CalCoreSkeleton* skeleton = AwkwardSkeleton(core);
      std::string error;
      // Tolerance 0 below means every awkward value, the subnormal and -0 among them, must survive
      // our text and Cal3D's parsing unchanged.
      ASSERT_TRUE(Cal3DIO::SaveCoreSkeleton(folder.File("s.xsf"), *skeleton, error)) << error;
      CalCoreSkeletonPtr loaded = CalLoader::loadCoreSkeleton(folder.File("s.xsf"));
      ASSERT_TRUE(loaded) << CalError::getLastErrorDescription();
      ExpectSameSkeleton(*skeleton, *loaded, 0.0f);

      // The awkward skeleton is checked before this skip, so that part runs even without the
      // fixture.
      std::unique_ptr<CalCoreModel> cally = LoadCally();
      if (!cally)
      {
         GTEST_SKIP() << "fixture character cally not found in " << ZEMBRIN_FIXTURES_DIR;
      }
      for (int id = 0; id < cally->getCoreMeshCount(); ++id)
      {
         // Each mesh, and below each material, gets a file of its own named by its id.
         const std::string path = folder.File("m" + std::to_string(id) + ".xmf");
         ASSERT_TRUE(Cal3DIO::SaveCoreMesh(path, *cally->getCoreMesh(id), error)) << error;
         CalCoreMeshPtr mesh = CalLoader::loadCoreMesh(path);
         ASSERT_TRUE(mesh) << path;
         // The model's own mesh is passed first and the reloaded one second.
         ExpectSameMesh(*cally->getCoreMesh(id), *mesh, 0.0f);
      }
      for (int id = 0; id < cally->getCoreMaterialCount(); ++id)
      {
         const std::string path = folder.File("r" + std::to_string(id) + ".xrf");
         ASSERT_TRUE(Cal3DIO::SaveCoreMaterial(path, *cally->getCoreMaterial(id), error)) << error;
         CalCoreMaterialPtr material = CalLoader::loadCoreMaterial(path);
         ASSERT_TRUE(material) << path;
         ExpectSameMaterial(*cally->getCoreMaterial(id), *material, 0.0f);
      }
      ASSERT_TRUE(Cal3DIO::SaveCoreSkeleton(folder.File("cally.xsf"), *cally->getCoreSkeleton(), error)) << error;
      // The fixture skeleton goes through the same round trip last.
      ExpectSameSkeleton(*cally->getCoreSkeleton(), *CalLoader::loadCoreSkeleton(folder.File("cally.xsf")), 0.0f);
   }

   TEST(PartSaverTest, OursAndCal3DsSaverLoadIntoTheSameModel)
   {
      std::unique_ptr<CalCoreModel> cally = LoadCally();
      if (!cally)
      {
         GTEST_SKIP() << "fixture character cally not found in " << ZEMBRIN_FIXTURES_DIR;
      }
      TempDir folder;
      std::string error;
      // Cal3D's saver keeps six significant digits.
      const float sixDigits = 1e-5f;
      CalCoreSkeleton& skeleton = *cally->getCoreSkeleton();
      ASSERT_TRUE(Cal3DIO::SaveCoreSkeleton(folder.File("ours.xsf"), skeleton, error)) << error;
      ASSERT_TRUE(CalSaver::saveCoreSkeleton(folder.File("cal3d.xsf"), &skeleton));
      // Both files go through Cal3D's loader, so only the saved text differs. The relative
      // tolerance of 1e-5 absorbs Cal3D's six-digit rounding, and absolute bone states are left
      // out at that tolerance.
      ExpectSameSkeleton(*CalLoader::loadCoreSkeleton(folder.File("ours.xsf")),
                         *CalLoader::loadCoreSkeleton(folder.File("cal3d.xsf")), sixDigits);
      for (int id = 0; id < cally->getCoreMeshCount(); ++id)
      {
         CalCoreMesh& mesh = *cally->getCoreMesh(id);
         // Both files are rewritten for each mesh, so each comparison sees only the current mesh.
         ASSERT_TRUE(Cal3DIO::SaveCoreMesh(folder.File("ours.xmf"), mesh, error)) << error;
         ASSERT_TRUE(CalSaver::saveCoreMesh(folder.File("cal3d.xmf"), &mesh));
         ExpectSameMesh(*CalLoader::loadCoreMesh(folder.File("ours.xmf")),
                        *CalLoader::loadCoreMesh(folder.File("cal3d.xmf")), sixDigits);
      }
      // Only the first material is compared here.
      CalCoreMaterial& material = *cally->getCoreMaterial(0);
      ASSERT_TRUE(Cal3DIO::SaveCoreMaterial(folder.File("ours.xrf"), material, error)) << error;
      ASSERT_TRUE(CalSaver::saveCoreMaterial(folder.File("cal3d.xrf"), &material));
      ExpectSameMaterial(*CalLoader::loadCoreMaterial(folder.File("ours.xrf")),
                         *CalLoader::loadCoreMaterial(folder.File("cal3d.xrf")), sixDigits);
   }

   TEST(PartSaverTest, BinaryEndingsGoThroughCal3DsBinarySaver)
   {
      TempDir folder;
      CalCoreModel core("awkward");
      CalCoreSkeleton* skeleton = AwkwardSkeleton(core);
      std::string error;
      // The upper-case ending still selects the binary format.
      ASSERT_TRUE(Cal3DIO::SaveCoreSkeleton(folder.File("s.CSF"), *skeleton, error)) << error;
      // A binary skeleton begins with the four bytes "CSF" followed by a zero byte.
      EXPECT_EQ(0, ZembrinTest::ReadText(folder.File("s.CSF")).compare(0, 4, std::string("CSF\0", 4)));
      ExpectSameSkeleton(*skeleton, *CalLoader::loadCoreSkeleton(folder.File("s.CSF")), 0.0f);
      // FormatOf ignores case and looks only at the file's own name. ".XmF" is XML, while
      // "a.xmf/b", whose name b has no part ending, is expected as BINARY.
      EXPECT_EQ(Cal3DIO::PartFormat::XML, Cal3DIO::FormatOf("a/b.XmF"));
      EXPECT_EQ(Cal3DIO::PartFormat::BINARY, Cal3DIO::FormatOf("a.xmf/b"));
      // The extensions returned include the leading dot.
      EXPECT_STREQ(".cmf", Cal3DIO::ExtensionsOf(Cal3DIO::PartFormat::BINARY).mesh);
   }

   TEST(PartSaverTest, RefusesWhatTheFileCannotCarryOrTheDiskDoesNotTake)
   {
      TempDir folder;
      CalCoreModel core("awkward");
      CalCoreSkeleton* skeleton = AwkwardSkeleton(core);
      std::string error;
      // A NaN in one translation must be refused with exactly this message.
      skeleton->getCoreBone(1)->setTranslation(CalVector(0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f));
      EXPECT_FALSE(Cal3DIO::SaveCoreSkeleton(folder.File("nan.xsf"), *skeleton, error));
      EXPECT_EQ("a number that is not finite", error);

      // The finite value is put back so that each later case fails only for its own reason.
      skeleton->getCoreBone(1)->setTranslation(CalVector(0.0f, 1.0f, 0.0f));
      std::error_code linked;
      // Opening /dev/full succeeds, but writes to it fail with ENOSPC. The case runs only where
      // the link could be made and the device opens.
      std::filesystem::create_symlink("/dev/full", folder.File("full.xsf"), linked);
      if (!linked && std::ofstream("/dev/full").is_open())
      {
         // A disk that fills up: the failure shows when the buffer goes out.
         EXPECT_FALSE(Cal3DIO::SaveCoreSkeleton(folder.File("full.xsf"), *skeleton, error));
         EXPECT_NE(std::string::npos, error.find("No space")) << error;
      }
      // A lone byte 0xF6 is not valid UTF-8, so a bone name holding it cannot be written as XML.
      CalCoreBone* latin1 = new CalCoreBone("K\xF6rper");
      // Parent -1 makes the added bone a second root.
      latin1->setParentId(-1);
      skeleton->addCoreBone(latin1);
      EXPECT_FALSE(Cal3DIO::SaveCoreSkeleton(folder.File("latin1.xsf"), *skeleton, error));
      EXPECT_NE(std::string::npos, error.find("XML cannot carry")) << error;

      // The folder missing does not exist, so opening the file fails and the error carries the
      // system's "No such file" text.
      EXPECT_FALSE(Cal3DIO::SaveCoreSkeleton(folder.File("missing/s.xsf"), *skeleton, error));
      EXPECT_NE(std::string::npos, error.find("No such file")) << error;
   }
}
