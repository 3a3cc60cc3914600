// Our writer of Cal3D's parts, checked through Cal3D's own loader: a saved
// part must load into exactly the values saved, and into the model that
// Cal3D's own saver gives (which keeps six significant digits).
#include <Cal3DIO/PartSaver.h>

#include <TestFiles.h>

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

   /// Compares two floats: bit for bit when tolerance is 0, else relative to
   /// the larger magnitude (at least 1e-6 absolute, for values near zero).
   ::testing::AssertionResult Same(float a, float b, float tolerance)
   {
      const bool same = tolerance == 0.0f ? std::memcmp(&a, &b, sizeof a) == 0
                                          : std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), 1e-1f});
      return same ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << a << " != " << b;
   }

   void ExpectSame(const CalVector& a, const CalVector& b, float tolerance, const std::string& where)
   {
      EXPECT_TRUE(Same(a.x, b.x, tolerance) && Same(a.y, b.y, tolerance) && Same(a.z, b.z, tolerance)) << where;
   }

   void ExpectSame(const CalQuaternion& a, const CalQuaternion& b, float tolerance, const std::string& where)
   {
      EXPECT_TRUE(Same(a.x, b.x, tolerance) && Same(a.y, b.y, tolerance) && Same(a.z, b.z, tolerance) &&
                  Same(a.w, b.w, tolerance))
         << where;
   }

   void ExpectSameSkeleton(CalCoreSkeleton& a, CalCoreSkeleton& b, float tolerance)
   {
      ASSERT_EQ(a.getVectorCoreBone().size(), b.getVectorCoreBone().size());
      for (std::size_t id = 0; id < a.getVectorCoreBone().size(); ++id)
      {
         CalCoreBone& x = *a.getVectorCoreBone()[id];
         CalCoreBone& y = *b.getVectorCoreBone()[id];
         const std::string where = "bone " + x.getName();
         EXPECT_EQ(x.getName(), y.getName());
         EXPECT_EQ(x.getParentId(), y.getParentId()) << where;
         EXPECT_EQ(x.getListChildId(), y.getListChildId()) << where;
         ExpectSame(x.getTranslation(), y.getTranslation(), tolerance, where);
         ExpectSame(x.getRotation(), y.getRotation(), tolerance, where);
         ExpectSame(x.getTranslationBoneSpace(), y.getTranslationBoneSpace(), tolerance, where);
         ExpectSame(x.getRotationBoneSpace(), y.getRotationBoneSpace(), tolerance, where);
      }
   }

   void ExpectSameVertices(CalCoreSubmesh& a, CalCoreSubmesh& b, float tolerance, const std::string& where)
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
         ASSERT_EQ(x.vectorInfluence.size(), y.vectorInfluence.size()) << at;
         for (std::size_t i = 0; i < x.vectorInfluence.size(); ++i)
         {
            EXPECT_EQ(x.vectorInfluence[i].boneId, y.vectorInfluence[i].boneId) << at;
            EXPECT_TRUE(Same(x.vectorInfluence[i].weight, y.vectorInfluence[i].weight, tolerance)) << at;
         }
         for (std::size_t set = 0; set < a.getVectorVectorTextureCoordinate().size(); ++set)
         {
            const CalCoreSubmesh::TextureCoordinate& s = a.getVectorVectorTextureCoordinate()[set][v];
            const CalCoreSubmesh::TextureCoordinate& t = b.getVectorVectorTextureCoordinate()[set][v];
            EXPECT_TRUE(Same(s.u, t.u, tolerance) && Same(s.v, t.v, tolerance)) << at;
         }
         if (a.getSpringCount() > 0)
         {
            EXPECT_TRUE(Same(a.getVectorPhysicalProperty()[v].weight, b.getVectorPhysicalProperty()[v].weight, tolerance))
               << at;
         }
      }
   }

   void ExpectSameMesh(CalCoreMesh& a, CalCoreMesh& b, float tolerance)
   {
      ASSERT_EQ(a.getCoreSubmeshCount(), b.getCoreSubmeshCount());
      for (int id = 0; id < a.getCoreSubmeshCount(); ++id)
      {
         CalCoreSubmesh& x = *a.getCoreSubmesh(id);
         CalCoreSubmesh& y = *b.getCoreSubmesh(id);
         const std::string where = "submesh " + std::to_string(id);
         ASSERT_EQ(x.getVertexCount(), y.getVertexCount()) << where;
         ASSERT_EQ(x.getFaceCount(), y.getFaceCount()) << where;
         ASSERT_EQ(x.getSpringCount(), y.getSpringCount()) << where;
         ASSERT_EQ(x.getVectorVectorTextureCoordinate().size(), y.getVectorVectorTextureCoordinate().size()) << where;
         EXPECT_EQ(x.getCoreMaterialThreadId(), y.getCoreMaterialThreadId()) << where;
         EXPECT_EQ(x.getLodCount(), y.getLodCount()) << where;
         ExpectSameVertices(x, y, tolerance, where);
         for (int f = 0; f < x.getFaceCount(); ++f)
         {
            EXPECT_EQ(0, std::memcmp(x.getVectorFace()[f].vertexId, y.getVectorFace()[f].vertexId,
                                     sizeof x.getVectorFace()[f].vertexId))
               << where << " face " << f;
         }
         for (int s = 0; s < x.getSpringCount(); ++s)
         {
            const CalCoreSubmesh::Spring& p = x.getVectorSpring()[s];
            const CalCoreSubmesh::Spring& q = y.getVectorSpring()[s];
            EXPECT_TRUE(p.vertexId[0] == q.vertexId[0] && p.vertexId[1] == q.vertexId[1] &&
                        Same(p.springCoefficient, q.springCoefficient, tolerance) &&
                        Same(p.idleLength, q.idleLength, tolerance))
               << where << " spring " << s;
         }
      }
   }

   void ExpectSameMaterial(CalCoreMaterial& a, CalCoreMaterial& b, float tolerance)
   {
      EXPECT_EQ(0, std::memcmp(&a.getAmbientColor(), &b.getAmbientColor(), sizeof(CalCoreMaterial::Color)));
      EXPECT_EQ(0, std::memcmp(&a.getDiffuseColor(), &b.getDiffuseColor(), sizeof(CalCoreMaterial::Color)));
      EXPECT_EQ(0, std::memcmp(&a.getSpecularColor(), &b.getSpecularColor(), sizeof(CalCoreMaterial::Color)));
      EXPECT_TRUE(Same(a.getShininess(), b.getShininess(), tolerance));
      ASSERT_EQ(a.getMapCount(), b.getMapCount());
      for (int map = 0; map < a.getMapCount(); ++map)
      {
         EXPECT_EQ(a.getMapFilename(map), b.getMapFilename(map));
      }
   }

   /// Values no six-digit text carries: shortest forms of 17 and 9 digits,
   /// the smallest normal and subnormal, the largest float and a negative zero.
   const float AWKWARD[] = {0.1f, 0.117587f + 1e-8f, 1.17549435e-38f, 1.4e-45f, 3.40282347e38f, -0.0f,
                            123456.789f, -7.0e-5f};

   /// A skeleton of three bones, its numbers taken from AWKWARD; one name needs escaping.
   CalCoreSkeleton* AwkwardSkeleton(CalCoreModel& core)
   {
      CalCoreSkeleton* skeleton = new CalCoreSkeleton;
      core.setCoreSkeleton(skeleton);
      const char* names[] = {"Root <&>", "Spine", "Head"};
      for (int id = 0; id < 3; ++id)
      {
         CalCoreBone* bone = new CalCoreBone(names[id]);
         bone->setCoreSkeleton(skeleton);
         bone->setParentId(id - 1);
         if (id < 2)
         {
            bone->getListChildId().push_back(id + 1);
         }
         bone->setTranslation(CalVector(AWKWARD[id], AWKWARD[id + 1], AWKWARD[id + 2]));
         bone->setRotation(CalQuaternion(AWKWARD[id + 3], AWKWARD[id + 4], AWKWARD[id + 5], AWKWARD[id]));
         bone->setTranslationBoneSpace(CalVector(AWKWARD[id + 5], AWKWARD[id + 4], AWKWARD[id + 3]));
         bone->setRotationBoneSpace(CalQuaternion(AWKWARD[id + 2], AWKWARD[id + 1], AWKWARD[id], AWKWARD[7]));
         skeleton->addCoreBone(bone);
      }
      skeleton->getVectorRootCoreBoneId().push_back(0);
      return skeleton;
   }

   /// Loads a core model of the fixture character "cally" (binary parts with
   /// texture coordinates, springs and several materials); null when absent.
   std::unique_ptr<CalCoreModel> LoadCally()
   {
      const std::string dir = ZembrinTest::FixtureDir("cally");
      if (dir.empty())
      {
         return nullptr;
      }
      auto core = std::make_unique<CalCoreModel>("cally");
      const char* meshes[] = {"cally_chest.cmf", "cally_ponytail.cmf", "cally_head.cmf"};
      const char* materials[] = {"cally_skin.xrf", "cally_ponytail.xrf"};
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
      ASSERT_TRUE(Cal3DIO::SaveCoreSkeleton(folder.File("s.xsf"), *skeleton, error)) << error;
      CalCoreSkeletonPtr loaded = CalLoader::loadCoreSkeleton(folder.File("s.xsf"));
      ASSERT_TRUE(loaded) << CalError::getLastErrorDescription();
      ExpectSameSkeleton(*skeleton, *loaded, 0.0f);

      std::unique_ptr<CalCoreModel> cally = LoadCally();
      if (!cally)
      {
         GTEST_SKIP() << "fixture character cally not found in " << ZEMBRIN_FIXTURES_DIR;
      }
      for (int id = 0; id < cally->getCoreMeshCount(); ++id)
      {
         const std::string path = folder.File("m" + std::to_string(id) + ".xmf");
         ASSERT_TRUE(Cal3DIO::SaveCoreMesh(path, *cally->getCoreMesh(id), error)) << error;
         CalCoreMeshPtr mesh = CalLoader::loadCoreMesh(path);
         ASSERT_TRUE(mesh) << path;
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
      ExpectSameSkeleton(*CalLoader::loadCoreSkeleton(folder.File("ours.xsf")),
                         *CalLoader::loadCoreSkeleton(folder.File("cal3d.xsf")), sixDigits);
      for (int id = 0; id < cally->getCoreMeshCount(); ++id)
      {
         CalCoreMesh& mesh = *cally->getCoreMesh(id);
         ASSERT_TRUE(Cal3DIO::SaveCoreMesh(folder.File("ours.xmf"), mesh, error)) << error;
         ASSERT_TRUE(CalSaver::saveCoreMesh(folder.File("cal3d.xmf"), &mesh));
         ExpectSameMesh(*CalLoader::loadCoreMesh(folder.File("ours.xmf")),
                        *CalLoader::loadCoreMesh(folder.File("cal3d.xmf")), sixDigits);
      }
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
      ASSERT_TRUE(Cal3DIO::SaveCoreSkeleton(folder.File("s.CSF"), *skeleton, error)) << error;
      EXPECT_EQ(0, ZembrinTest::ReadText(folder.File("s.CSF")).compare(0, 4, std::string("CSF\0", 4)));
      ExpectSameSkeleton(*skeleton, *CalLoader::loadCoreSkeleton(folder.File("s.CSF")), 0.0f);
      EXPECT_EQ(Cal3DIO::PartFormat::XML, Cal3DIO::FormatOf("a/b.XmF"));
      EXPECT_EQ(Cal3DIO::PartFormat::BINARY, Cal3DIO::FormatOf("a.xmf/b"));
      EXPECT_STREQ(".cmf", Cal3DIO::ExtensionsOf(Cal3DIO::PartFormat::BINARY).mesh);
   }

   TEST(PartSaverTest, RefusesWhatTheFileCannotCarryOrTheDiskDoesNotTake)
   {
      TempDir folder;
      CalCoreModel core("awkward");
      CalCoreSkeleton* skeleton = AwkwardSkeleton(core);
      std::string error;
      skeleton->getCoreBone(1)->setTranslation(CalVector(0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f));
      EXPECT_FALSE(Cal3DIO::SaveCoreSkeleton(folder.File("nan.xsf"), *skeleton, error));
      EXPECT_EQ("a number that is not finite", error);

      skeleton->getCoreBone(1)->setTranslation(CalVector(0.0f, 1.0f, 0.0f));
      std::error_code linked;
      std::filesystem::create_symlink("/dev/full", folder.File("full.xsf"), linked);
      if (!linked && std::ofstream("/dev/full").is_open())
      {
         // A disk that fills up: the failure shows when the buffer goes out.
         EXPECT_FALSE(Cal3DIO::SaveCoreSkeleton(folder.File("full.xsf"), *skeleton, error));
         EXPECT_NE(std::string::npos, error.find("No space")) << error;
      }
      CalCoreBone* latin1 = new CalCoreBone("K\xF6rper");
      latin1->setParentId(-1);
      skeleton->addCoreBone(latin1);
      EXPECT_FALSE(Cal3DIO::SaveCoreSkeleton(folder.File("latin1.xsf"), *skeleton, error));
      EXPECT_NE(std::string::npos, error.find("XML cannot carry")) << error;

      EXPECT_FALSE(Cal3DIO::SaveCoreSkeleton(folder.File("missing/s.xsf"), *skeleton, error));
      EXPECT_NE(std::string::npos, error.find("No such file")) << error;
   }
}
