/*
 * Tests AvatarSaver, which writes a Cal3D character file naming skeleton, mesh and material files
 * beside it, plus a file of the character's name with _ZembrinInfo.xml holding weight, height and
 * special points. Saved characters are loaded back and compared. Parts of the same name get
 * numbered files, and names are escaped. Bad names, non-finite numbers, missing or read-only
 * folders, or a failing rename must fail the save with a message and leave every existing file as
 * it was. Snapshot and ParseXml support these checks, and FailingRename replaces the saver's
 * rename.
 */
#include <Morvex/AvatarSaver.h>

#include <Morvex/ConverterManager.h>
#include <Morvex/HandPoint.h>
#include <Morvex/HeadPoint.h>
#include <Morvex/LegPoint.h>
#include <Morvex/SpecialPointManager.h>

#include "ConvertedFigure.h"
#include "HandBuiltModel.h"

#include <ReadOnlyFolder.h>
#include <TestFiles.h>
#include <dtAnim/cal3ddatabase.h>

#include <gtest/gtest.h>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "../../manipulator/src/SaveTransaction.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>

namespace
{
   using ZembrinTest::BoneSpec;
   using ZembrinTest::MeshSpec;
   using ZembrinTest::VerticesOnBone;
   typedef std::map<std::string, std::string> Attributes;

   /// Every element of an XML file with its attributes, in document order.
   class ElementCollector : public xercesc::DefaultHandler
   {
   public:
      // Each start tag adds one entry, so comments and text are not counted; attribute names map
      // to their values.
      void startElement(const XMLCh*, const XMLCh*, const XMLCh* qName, const xercesc::Attributes& attributes) override
      {
         Attributes values;
         for (XMLSize_t index = 0; index < attributes.getLength(); ++index)
         {
            values[Text(attributes.getQName(index))] = Text(attributes.getValue(index));
         }
         elements.emplace_back(Text(qName), values);
      }

      std::vector<std::pair<std::string, Attributes>> elements;

   private:
      // transcode allocates a narrow copy that the caller owns, so it is copied into a std::string
      // and released at once.
      static std::string Text(const XMLCh* text)
      {
         char* narrow = xercesc::XMLString::transcode(text);
         const std::string result(narrow);
         xercesc::XMLString::release(&narrow);
         return result;
      }
   };

   /// Parses the file; a file that is not well-formed XML fails the test.
   std::vector<std::pair<std::string, Attributes>> ParseXml(const std::string& path)
   {
      // The reader is created only after the platform is initialised. A SAXParseException becomes
      // a test failure, and the elements read up to that point are still returned.
      xercesc::XMLPlatformUtils::Initialize();
      std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
      ElementCollector collector;
      reader->setContentHandler(&collector);
      reader->setErrorHandler(&collector);
      try
      {
         reader->parse(path.c_str());
      }
      catch (const xercesc::SAXParseException&)
      {
         ADD_FAILURE() << path << " is not well-formed XML";
      }
      return collector.elements;
   }

   // Three bones in one chain: Spine's parent is Root, and Head's parent is Spine.
   const std::vector<BoneSpec> BONES = {{"Root", -1, CalVector(0.0f, 0.0f, 0.9f)},
                                        {"Spine", 0, CalVector(0.01f, 0.0f, 0.3f)},
                                        {"Head", 1, CalVector(0.0f, -0.02f, 0.4f)}};

   // The first mesh has three vertices bound to bone 0 and the second has four bound to bone 2.
   // The names are parameters so tests can pick clashing or invalid ones.
   std::vector<MeshSpec> Meshes(const std::string& first, const std::string& second)
   {
      return {{first, {VerticesOnBone(0, {CalVector(0.1f, 0.2f, 0.3f), CalVector(0.4f, 0.5f, 0.6f),
                                          CalVector(0.7f, 0.8f, 0.9f)})}},
              {second, {VerticesOnBone(2, {CalVector(1.1f, 1.2f, 1.3f), CalVector(1.4f, 1.5f, 1.6f),
                                           CalVector(1.7f, 1.8f, 1.9f), CalVector(2.0f, 2.1f, 2.2f)})}}};
   }

   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> Model(const std::string& firstMesh = "Body",
                                                   const std::string& secondMesh = "Head",
                                                   const std::vector<std::string>& materials = {"Skin"})
   {
      return ZembrinTest::BuildModel(BONES, Meshes(firstMesh, secondMesh), materials);
   }

   class AvatarSaverTest : public ::testing::Test
   {
   protected:
      // The extra data is built with the given points, then weight and height are set. A save must
      // fail exactly when it leaves an error message, and this is checked on every call.
      bool Save(const std::string& path, dtAnim::Cal3DModelWrapper* model, float weight = 75.5f, float height = 1.8f,
                const Morvex::SpecialPointMap& points = Morvex::SpecialPointMap())
      {
         Morvex::AvatarSaver::AvatarExtraData record(0.0f, 0.0f, points);
         record.weight = weight;
         record.height = height;
         const bool saved = mSaver->SaveModel(path, model, record);
         EXPECT_EQ(saved, mSaver->GetLastErrorMessage().empty()) << mSaver->GetLastErrorMessage();
         return saved;
      }

      /// Every file under the folder with its contents.
      std::map<std::string, std::string> Snapshot() const
      {
         std::map<std::string, std::string> files;
         for (const auto& entry : std::filesystem::recursive_directory_iterator(mDir.Path()))
         {
            files[entry.path().string()] = entry.is_regular_file() ? ZembrinTest::ReadText(entry.path().string())
                                                                   : std::string("<folder>");
         }
         return files;
      }

      ZembrinTest::TempDir mDir;
      dtCore::RefPtr<Morvex::AvatarSaver> mSaver = new Morvex::AvatarSaver;
   };

   TEST_F(AvatarSaverTest, CharacterFileNamesEverySavedPart)
   {
      // The character file must match byte for byte and must also parse as XML.
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), Model().get()));
      EXPECT_EQ("<character name=\"Avatar\">\n"
                "<!-- skeleton --> \n"
                "<skeleton fileName=\"skeleton.xsf\"/>\n"
                "\n"
                "<mesh fileName=\"Body.xmf\" name=\"Body\"/>\n"
                "<mesh fileName=\"Head.xmf\" name=\"Head\"/>\n"
                "<!-- material --> \n"
                "<material fileName=\"Skin.xrf\" name=\"Skin\" />\n"
                "</character>",
                ZembrinTest::ReadText(mDir.File("avatar.xml")));
      ParseXml(mDir.File("avatar.xml"));
      std::set<std::string> files;
      for (const auto& entry : std::filesystem::directory_iterator(mDir.Path()))
      {
         files.insert(entry.path().filename().string());
      }
      // Exactly six files: the character, its extra data, the skeleton, two meshes and one
      // material.
      const std::set<std::string> expected = {"avatar.xml", "avatar_ZembrinInfo.xml", "skeleton.xsf",
                                              "Body.xmf",   "Head.xmf",               "Skin.xrf"};
      EXPECT_EQ(expected, files) << "no temporary file is left behind";
   }

   TEST_F(AvatarSaverTest, ModelWithoutMaterialsKeepsTheMaterialComment)
   {
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), Model("Body", "Head", {}).get()));
      const std::string text = ZembrinTest::ReadText(mDir.File("avatar.xml"));
      // With no material, the material comment still comes right before the closing tag.
      EXPECT_NE(std::string::npos, text.find("\"/>\n<!-- material --> \n</character>")) << text;
   }

   TEST_F(AvatarSaverTest, SavedCharacterLoadsBackUnchanged)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Model();
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), model.get()));
      // The round trip goes through the loader, and ExpectSameCharacter compares the two core
      // models.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> loaded = dtAnim::Cal3DDatabase::GetInstance().Load(mDir.File("avatar.xml"));
      ASSERT_TRUE(loaded.valid());
      ZembrinTest::ExpectSameCharacter(*model->GetCalCoreModel(), *loaded->GetCalCoreModel());
      EXPECT_EQ("Skin", loaded->GetCalCoreModel()->getCoreMaterial(0)->getName());
   }

   TEST_F(AvatarSaverTest, CallyLoadsBackUnchanged)
   {
      ZEMBRIN_REQUIRE_FIXTURE("cally");
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> cally =
         dtAnim::Cal3DDatabase::GetInstance().Load(ZembrinTest::WriteFixtureCharacter("cally", mDir.Path()));
      ASSERT_TRUE(cally.valid());
      std::filesystem::create_directory(mDir.File("saved"));
      ASSERT_TRUE(Save(mDir.File("saved/cally.xml"), cally.get()));
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> loaded =
         dtAnim::Cal3DDatabase::GetInstance().Load(mDir.File("saved/cally.xml"));
      ASSERT_TRUE(loaded.valid());
      // Cal3D's XML files carry six significant digits; cally is modelled in
      // centimetres, about 150 tall
      ZembrinTest::ExpectSameCharacter(*cally->GetCalCoreModel(), *loaded->GetCalCoreModel(), 1e-3f);
      EXPECT_EQ(cally->GetCalCoreModel()->getCoreMaterialCount(), loaded->GetCalCoreModel()->getCoreMaterialCount());
   }

   TEST_F(AvatarSaverTest, PartsOfTheSameNameGetFilesOfTheirOwn)
   {
      // Two meshes named Body and two materials named Skin. The second of each gets a _2 file but
      // keeps its name, so loading gives both back.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Model("Body", "Body", {"Skin", "Skin"});
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), model.get()));
      const std::string text = ZembrinTest::ReadText(mDir.File("avatar.xml"));
      EXPECT_NE(std::string::npos, text.find("<mesh fileName=\"Body.xmf\" name=\"Body\"/>\n"
                                             "<mesh fileName=\"Body_2.xmf\" name=\"Body\"/>\n"));
      EXPECT_NE(std::string::npos, text.find("<material fileName=\"Skin_2.xrf\" name=\"Skin\" />\n"));
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> loaded = dtAnim::Cal3DDatabase::GetInstance().Load(mDir.File("avatar.xml"));
      ASSERT_TRUE(loaded.valid());
      ZembrinTest::ExpectSameCharacter(*model->GetCalCoreModel(), *loaded->GetCalCoreModel());
   }

   TEST_F(AvatarSaverTest, CharacterNamedLikeItsSkeletonKeepsBoth)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Model();
      // The character file takes the name skeleton.xsf, so the skeleton itself moves to
      // skeleton_2.xsf.
      ASSERT_TRUE(Save(mDir.File("skeleton.xsf"), model.get()));
      EXPECT_NE(std::string::npos,
                ZembrinTest::ReadText(mDir.File("skeleton.xsf")).find("<skeleton fileName=\"skeleton_2.xsf\"/>"));
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> loaded =
         dtAnim::Cal3DDatabase::GetInstance().Load(mDir.File("skeleton.xsf"));
      ASSERT_TRUE(loaded.valid());
      ZembrinTest::ExpectSameCharacter(*model->GetCalCoreModel(), *loaded->GetCalCoreModel());
   }

   TEST_F(AvatarSaverTest, MarkupInNamesIsEscaped)
   {
      // The name holds an ampersand, both quotes, angle brackets and a tab. XML attribute
      // normalisation turns a literal tab into a space, so getting the name back unchanged shows
      // that every character was escaped.
      const std::string name = "A&B\"<x>'\tc";
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Model(name, "Head", {name});
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), model.get()));
      const std::vector<std::pair<std::string, Attributes>> elements = ParseXml(mDir.File("avatar.xml"));
      // The elements are the character, the skeleton, two meshes and one material; the first mesh
      // is element 2 and the material is element 4.
      ASSERT_EQ(5u, elements.size());
      EXPECT_EQ(name, elements[2].second.at("name"));
      EXPECT_EQ(name + ".xmf", elements[2].second.at("fileName"));
      EXPECT_EQ(name, elements[4].second.at("name"));
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> loaded = dtAnim::Cal3DDatabase::GetInstance().Load(mDir.File("avatar.xml"));
      ASSERT_TRUE(loaded.valid());
      EXPECT_EQ(name, loaded->GetCalCoreModel()->getCoreMesh(0)->getName());
   }

   /// A map with two groups: the mouth (head) and the left palm (hand), moved
   /// to coordinates that two significant digits would spoil.
   Morvex::SpecialPointMap TwoPoints(dtAnim::Cal3DModelWrapper* model)
   {
      Morvex::SpecialPointMap points;
      dtCore::RefPtr<Morvex::SpecialPoint> mouth = new Morvex::HeadPoint(4, model);
      mouth->SetPosition(osg::Vec3f(123.4f, -0.0123456f, 1.23456f));
      dtCore::RefPtr<Morvex::SpecialPoint> palm = new Morvex::HandPoint(5, model);
      palm->SetPosition(osg::Vec3f(0.25f, 1e-7f, -1.5f));
      palm->SetLookUp(osg::Vec3f(0.0f, 0.5f, 0.125f));
      // The map keys name the groups, and the expected text lists them in key order, Hand before
      // Head.
      points.emplace("Head", mouth);
      points.emplace("Hand", palm);
      return points;
   }

   TEST_F(AvatarSaverTest, ExtraDataHoldsWeightHeightAndExactPoints)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Model();
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), model.get(), 75.5f, 1.8f, TwoPoints(model.get())));
      const std::string text = ZembrinTest::ReadText(mDir.File("avatar_ZembrinInfo.xml"));
      // The timestamp follows the ctime layout: weekday, month, a day padded to two places, the
      // time and the year, then a newline inside the element.
      EXPECT_TRUE(std::regex_search(text, std::regex("<lastUpdateTimestamp>[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d "
                                                     "\\d\\d:\\d\\d:\\d\\d \\d{4}\n</lastUpdateTimestamp>\n")))
         << text;
      // WithoutSaveTime stands the timestamp in as T. The lookAt values and the mouth's lookUp are
      // never set in TwoPoints, yet they must be written as shown.
      EXPECT_EQ("<zembrin_information>\n"
                "<header>\n"
                "<name>Zembrin_Information</name>\n"
                "<description> Extra information containing avatar's weight, height, and special points name and "
                "position</description>\n"
                "<lastUpdateTimestamp>T</lastUpdateTimestamp>\n"
                "</header>\n"
                "\n"
                "<!-- weight/kilograms --> \n"
                "<weight>75.5</weight>\n"
                "\n"
                "<!-- height/meters --> \n"
                "<height>1.8</height>\n"
                "\n"
                "<pois>\n"
                "<!-- Hand--> \n"
                "\t\t<poi  name=\"LeftPalm\"  bone=\"LeftPalm\"  posAbs=\"0.25,1e-07,-1.5\"  lookAt=\"0,-0.1,0\"  "
                "lookUp=\"0,0.5,0.125\" />\n"
                "\n"
                "<!-- Head--> \n"
                "\t\t<poi  name=\"Mouth\"  bone=\"Head\"  posAbs=\"123.4,-0.0123456,1.23456\"  lookAt=\"0,-0.1,0\"  "
                "lookUp=\"0,0,0.1\" />\n"
                "\n"
                "</pois>\n"
                "</zembrin_information>\n",
                ZembrinTest::WithoutSaveTime(text));
      const std::vector<std::pair<std::string, Attributes>> elements = ParseXml(mDir.File("avatar_ZembrinInfo.xml"));
      ASSERT_FALSE(elements.empty());
      EXPECT_EQ("zembrin_information", elements.front().first);
   }

   TEST_F(AvatarSaverTest, EmptyPointMapGivesAnEmptyPoisElement)
   {
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), Model().get()));
      // With no points the pois element is still written, empty.
      EXPECT_NE(std::string::npos,
                ZembrinTest::ReadText(mDir.File("avatar_ZembrinInfo.xml")).find("<pois>\n</pois>\n</zembrin_information>\n"));
   }

   // Only the last extension of the file name is dropped, and a dot in the folder name is left
   // alone.
   TEST_F(AvatarSaverTest, ExtraDataPathDropsTheExtensionOfTheFileNameOnly)
   {
      std::filesystem::create_directory(mDir.File("data.old"));
      ASSERT_TRUE(Save(mDir.File("data.old/bob"), Model().get()));
      EXPECT_TRUE(std::filesystem::exists(mDir.File("data.old/bob_ZembrinInfo.xml")));
      EXPECT_FALSE(std::filesystem::exists(mDir.File("data_ZembrinInfo.xml")));

      ASSERT_TRUE(Save(mDir.File("data.old/bob.v2.xml"), Model().get()));
      EXPECT_TRUE(std::filesystem::exists(mDir.File("data.old/bob.v2_ZembrinInfo.xml")));
   }

   TEST_F(AvatarSaverTest, PathWithoutFolderWritesIntoTheWorkingDirectory)
   {
      const std::filesystem::path previous = std::filesystem::current_path();
      std::filesystem::current_path(mDir.Path());
      // The working directory is restored before the assertion, which would otherwise return with
      // it still changed.
      const bool saved = Save("bob.xml", Model().get());
      std::filesystem::current_path(previous);
      ASSERT_TRUE(saved);
      for (const char* file : {"bob.xml", "bob_ZembrinInfo.xml", "skeleton.xsf", "Body.xmf", "Skin.xrf"})
      {
         EXPECT_TRUE(std::filesystem::exists(mDir.File(file))) << file;
      }
   }

   /// A save that must fail: nothing that was there before may change.
   struct FailureCase
   {
      const char* what;
      std::string path;             ///< relative to the test folder
      std::string firstMesh;
      std::string material;
      std::string pointName;
      // Text the error message must contain; a name that is not UTF-8 appears there with each bad
      // byte as a question mark.
      const char* messagePart;
   };

   TEST_F(AvatarSaverTest, FailedSavesReportWhyAndLeaveExistingFilesUntouched)
   {
      // A saved figure, a plain file, and folders named like target files make up the state that
      // every failing case must leave untouched.
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), Model().get()));
      ZembrinTest::WriteText(mDir.File("plain.txt"), "a file where a folder should be");
      std::filesystem::create_directory(mDir.File("folder.xml"));
      std::filesystem::create_directory(mDir.File("Head2.xmf"));
      // The cases cover names that climb out of the folder, reach into a subfolder, or hold
      // control characters or invalid UTF-8. They also cover paths whose folder is missing or is a
      // file, and targets that are folders.
      const FailureCase cases[] = {
         {"mesh climbing out", "avatar.xml", "../evil", "Skin", "Mouth", "../evil"},
         {"mesh in a subfolder", "avatar.xml", "sub\\evil", "Skin", "Mouth", "sub\\evil"},
         {"mesh named ..", "avatar.xml", "..", "Skin", "Mouth", "mesh name"},
         {"material in a subfolder", "avatar.xml", "Body", "sub/mat", "Mouth", "sub/mat"},
         {"control character in a name", "avatar.xml", "Bo\x01" "dy", "Skin", "Mouth", "mesh name"},
         {"control character in a point", "avatar.xml", "Body", "Skin", "Mou\x02th", "special point"},
         {"mesh name not UTF-8", "avatar.xml", "K\xF6rper", "Skin", "Mouth", "mesh name \"K?rper\""},
         {"material name not UTF-8", "avatar.xml", "Body", "Sk\xE9n", "Mouth", "material name \"Sk?n\""},
         {"point name not UTF-8", "avatar.xml", "Body", "Skin", "M\xFCnd", "special point \"M?nd\""},
         {"folder missing", "missing/avatar.xml", "Body", "Skin", "Mouth", "missing"},
         {"file where the folder should be (disk full)", "plain.txt/avatar.xml", "Body", "Skin", "Mouth", "plain.txt"},
         {"character path is a folder", "folder.xml", "Body", "Skin", "Mouth", "folder.xml"},
         {"mesh path is a folder", "avatar.xml", "Head2", "Skin", "Mouth", "Head2.xmf"},
      };
      for (const FailureCase& c : cases)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Model(c.firstMesh, "Head", {c.material});
         Morvex::SpecialPointMap points = TwoPoints(model.get());
         // Only the head point's name changes, so the name check meets exactly one bad point.
         points.find("Head")->second->SetName(c.pointName);
         const std::map<std::string, std::string> before = Snapshot();
         EXPECT_FALSE(Save(mDir.File(c.path), model.get(), 70.0f, 1.7f, points)) << c.what;
         EXPECT_NE(std::string::npos, mSaver->GetLastErrorMessage().find(c.messagePart))
            << c.what << ": " << mSaver->GetLastErrorMessage();
         EXPECT_EQ(before, Snapshot()) << c.what;
      }
      // Nothing may be written above the test folder either.
      EXPECT_FALSE(std::filesystem::exists(mDir.File("../evil.xmf")));
   }

   TEST_F(AvatarSaverTest, NumbersNoReaderTakesBackAreNotSaved)
   {
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), Model().get()));
      const std::map<std::string, std::string> before = Snapshot();
      const float inf = std::numeric_limits<float>::infinity();
      struct NumberCase
      {
         const char* what;
         std::function<void(dtAnim::Cal3DModelWrapper&, Morvex::SpecialPointMap&, float&)> spoil;
         const char* messagePart;
      };
      // Each case spoils one number in a fresh model: an infinite weight, a NaN point coordinate,
      // a zero quaternion or a vertex coordinate of 1e30.
      const NumberCase cases[] = {
         {"weight", [inf](dtAnim::Cal3DModelWrapper&, Morvex::SpecialPointMap&, float& weight) { weight = inf; },
          "not a finite number"},
         {"point", [](dtAnim::Cal3DModelWrapper&, Morvex::SpecialPointMap& points, float&) {
             points.begin()->second->SetPosition(osg::Vec3f(std::nanf(""), 0.0f, 0.0f)); },
          "coordinate that is not a finite number"},
         {"bone rotation of length 0", [](dtAnim::Cal3DModelWrapper& model, Morvex::SpecialPointMap&, float&) {
             model.GetCalCoreModel()->getCoreSkeleton()->getCoreBone(1)->setRotation(CalQuaternion(0, 0, 0, 0)); },
          "rotation of length 0"},
         {"huge vertex", [](dtAnim::Cal3DModelWrapper& model, Morvex::SpecialPointMap&, float&) {
             model.GetCalCoreModel()->getCoreMesh(0)->getCoreSubmesh(0)->getVectorVertex()[0].position.x = 1e30f; },
          "is huge"},
      };
      for (const NumberCase& c : cases)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Model();
         Morvex::SpecialPointMap points = TwoPoints(model.get());
         float weight = 70.0f;
         c.spoil(*model, points, weight);
         EXPECT_FALSE(Save(mDir.File("avatar.xml"), model.get(), weight, 1.7f, points)) << c.what;
         EXPECT_NE(std::string::npos, mSaver->GetLastErrorMessage().find(c.messagePart))
            << c.what << ": " << mSaver->GetLastErrorMessage();
         EXPECT_EQ(before, Snapshot()) << c.what;
      }
   }

   /// A rename that fails (as a busy file does) at one chosen call.
   struct FailingRename
   {
      // Counts rename calls across a save and fails the call whose index equals failAt; -1 never
      // matches because calls start at 0.
      static int calls;
      static int failAt;

      static int Rename(const char* from, const char* to)
      {
         if (calls++ == failAt)
         {
            // EBUSY is set so the saver's message can be checked against strerror(EBUSY).
            errno = EBUSY;
            return -1;
         }
         return std::rename(from, to);
      }

      // The hook is installed in the constructor and removed in the destructor, so it lasts only
      // as long as the object.
      FailingRename() { Morvex::SetRenameFunction(&Rename); }
      ~FailingRename() { Morvex::SetRenameFunction(nullptr); }
   };
   int FailingRename::calls = 0;
   int FailingRename::failAt = -1;

   TEST_F(AvatarSaverTest, AFailureAtAnyRenameLeavesThePreviousFigureByteIdentical)
   {
      const std::string path = mDir.File("avatar.xml");
      ASSERT_TRUE(Save(path, Model().get(), 70.0f, 1.7f));
      const std::map<std::string, std::string> previous = Snapshot();
      // The new figure replaces some files and adds others (Torso.xmf, Hair.xrf).
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> next = Model("Torso", "Head", {"Skin", "Hair"});
      // A first save into another folder, with failAt still -1, counts how many renames a full
      // save makes.
      const FailingRename failing;
      ZembrinTest::TempDir elsewhere;
      FailingRename::calls = 0;
      ASSERT_TRUE(Save(elsewhere.File("avatar.xml"), next.get(), 80.0f, 1.8f));
      const int renames = FailingRename::calls;
      ASSERT_GE(renames, 6);
      // Each rename fails in turn, once per pass; every time, the previous figure's files must
      // stay byte for byte as they were.
      for (int failAt = 0; failAt < renames; ++failAt)
      {
         FailingRename::calls = 0;
         FailingRename::failAt = failAt;
         EXPECT_FALSE(Save(path, next.get(), 80.0f, 1.8f)) << "rename " << failAt;
         EXPECT_NE(std::string::npos, mSaver->GetLastErrorMessage().find(strerror(EBUSY))) << mSaver->GetLastErrorMessage();
         EXPECT_EQ(previous, Snapshot()) << "rename " << failAt << " failed";
      }
      // With no failure left, the save succeeds and changes the folder, adding Torso.xmf.
      FailingRename::failAt = -1;
      ASSERT_TRUE(Save(path, next.get(), 80.0f, 1.8f));
      EXPECT_NE(previous, Snapshot());
      EXPECT_TRUE(std::filesystem::exists(mDir.File("Torso.xmf")));
   }

   TEST_F(AvatarSaverTest, ReadOnlyFolderIsAClearFailure)
   {
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), Model().get()));
      const ZembrinTest::ReadOnlyFolder readOnly(mDir.Path());
      // Where the folder cannot be made read-only the test is skipped, because the check would
      // prove nothing there.
      if (!readOnly.Active())
      {
         GTEST_SKIP() << "this file system cannot make " << mDir.Path() << " read-only";
      }
      const std::map<std::string, std::string> before = Snapshot();
      EXPECT_FALSE(Save(mDir.File("avatar.xml"), Model("Other").get()));
      EXPECT_NE(std::string::npos, mSaver->GetLastErrorMessage().find("Could not write"));
      EXPECT_EQ(before, Snapshot());
   }

   TEST_F(AvatarSaverTest, NullModelWritesNothing)
   {
      // A save that fails on a null model must leave the folder empty.
      EXPECT_FALSE(Save(mDir.File("avatar.xml"), nullptr));
      EXPECT_TRUE(std::filesystem::is_empty(mDir.Path()));
   }

   TEST_F(AvatarSaverTest, SinglePartsAreSavedAndNullPartsSkipped)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Model();
      CalCoreModel* core = model->GetCalCoreModel();
      EXPECT_TRUE(mSaver->SaveSkeleton(mDir.File("one.xsf"), core->getCoreSkeleton()));
      EXPECT_TRUE(mSaver->SaveMesh(mDir.File("one.xmf"), core->getCoreMesh(0)));
      EXPECT_TRUE(mSaver->SaveMaterial(mDir.File("one.xrf"), core->getCoreMaterial(0)));
      // A null mesh counts as saved but writes no file, while a missing folder makes the save
      // fail.
      EXPECT_TRUE(mSaver->SaveMesh(mDir.File("none.xmf"), nullptr));
      EXPECT_FALSE(mSaver->SaveMesh(mDir.File("missing/one.xmf"), core->getCoreMesh(0)));
      EXPECT_TRUE(CalLoader::loadCoreMesh(mDir.File("one.xmf")));
      EXPECT_FALSE(std::filesystem::exists(mDir.File("none.xmf")));
   }

   TEST_F(AvatarSaverTest, ConvertedSampleIsSavedCompletelyAndLoadsBackUnchanged)
   {
      ZEMBRIN_REQUIRE_SAMPLES();
      const std::string sample = ZembrinTest::SampleExports().front();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::LoadConvertedSample(sample);
      ASSERT_TRUE(model.valid());
      // The sample is converted before its special points are computed from it.
      dtCore::RefPtr<Morvex::ConverterManager> converter = new Morvex::ConverterManager(model.get());
      ASSERT_TRUE(converter->ConvertAvatar());
      dtCore::RefPtr<Morvex::SpecialPointManager> points = new Morvex::SpecialPointManager(model.get());
      ASSERT_TRUE(Save(mDir.File("avatar.xml"), model.get(), 75.0f, 1.75f, points->GetSpecialPointMap()));

      CalCoreModel& core = *model->GetCalCoreModel();
      EXPECT_TRUE(std::filesystem::exists(mDir.File("skeleton.xsf")));
      for (int meshId = 0; meshId < core.getCoreMeshCount(); ++meshId)
      {
         EXPECT_TRUE(std::filesystem::exists(mDir.File(core.getCoreMesh(meshId)->getName() + ".xmf")));
      }
      for (int materialId = 0; materialId < core.getCoreMaterialCount(); ++materialId)
      {
         EXPECT_TRUE(std::filesystem::exists(mDir.File(core.getCoreMaterial(materialId)->getName() + ".xrf")));
      }
      const std::vector<std::pair<std::string, Attributes>> character = ParseXml(mDir.File("avatar.xml"));
      // One element for the character, one for the skeleton, and one for each mesh and each
      // material.
      EXPECT_EQ(static_cast<std::size_t>(2 + core.getCoreMeshCount() + core.getCoreMaterialCount()), character.size());
      std::size_t pointCount = 0;
      for (const std::pair<std::string, Attributes>& element : ParseXml(mDir.File("avatar_ZembrinInfo.xml")))
      {
         pointCount += element.first == "poi" ? 1 : 0;
      }
      // The count of poi elements that the special point manager's map gives for this sample.
      EXPECT_EQ(21u, pointCount);

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> loaded = dtAnim::Cal3DDatabase::GetInstance().Load(mDir.File("avatar.xml"));
      ASSERT_TRUE(loaded.valid());
      ZembrinTest::ExpectSameCharacter(core, *loaded->GetCalCoreModel());
   }
}
