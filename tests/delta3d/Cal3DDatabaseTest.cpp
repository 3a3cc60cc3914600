#include <dtAnim/cal3ddatabase.h>
#include <dtUtil/log.h>

#include "TestFiles.h"

#include <cal3d/cal3d.h>

#include <xercesc/sax/SAXParseException.hpp>

namespace
{
   /// Collects the log's error lines while alive.
   class LogCapture
   {
   public:
      LogCapture()
      {
         dtUtil::Log::GetInstance().SetListener([this](const dtUtil::Log::Entry& entry) {
            if (entry.type == dtUtil::Log::LOG_ERROR)
            {
               mErrors += entry.message + "\n";
            }
         });
      }
      ~LogCapture() { dtUtil::Log::GetInstance().SetListener(nullptr); }
      const std::string& Errors() const { return mErrors; }

   private:
      std::string mErrors;
   };

   TEST(Cal3DDatabaseTest, LoadsCallyWithEveryPart)
   {
      ZEMBRIN_REQUIRE_FIXTURE("cally");
      ZembrinTest::TempDir dir;
      const std::string file = ZembrinTest::WriteFixtureCharacter("cally", dir.Path());

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(file);
      ASSERT_TRUE(model.valid());
      CalCoreModel* core = model->GetCalCoreModel();
      EXPECT_EQ(37u, core->getCoreSkeleton()->getVectorCoreBone().size());
      EXPECT_EQ(17, core->getCoreMeshCount());
      EXPECT_EQ(4, core->getCoreMaterialCount());
      EXPECT_EQ("cally_chest", core->getCoreMesh(2)->getName());
      EXPECT_EQ(core->getCoreMeshId("cally_head"), 7);
      EXPECT_EQ(core, model->GetCalModel()->getCoreModel());
      EXPECT_EQ(17u, model->GetCalModel()->getVectorMesh().size());
      // Material set 0 maps every material thread onto its own material.
      EXPECT_EQ(3, core->getCoreMaterialId(3, 0));

      std::vector<std::string> names;
      model->GetCoreBoneNames(names);
      ASSERT_EQ(37u, names.size());
      EXPECT_EQ(core->getCoreSkeleton()->getCoreBone(0)->getName(), names[0]);

      std::vector<int> children;
      model->GetCoreBoneChildrenIDs(0, children);
      const std::list<int>& expected = core->getCoreSkeleton()->getCoreBone(0)->getListChildId();
      EXPECT_EQ(std::vector<int>(expected.begin(), expected.end()), children);
      model->GetCoreBoneChildrenIDs(1000, children);
      EXPECT_TRUE(children.empty());
   }

   TEST(Cal3DDatabaseTest, ReplacingTheModelInstanceKeepsTheCoreModel)
   {
      ZEMBRIN_REQUIRE_FIXTURE("cally");
      ZembrinTest::TempDir dir;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model =
         dtAnim::Cal3DDatabase::GetInstance().Load(ZembrinTest::WriteFixtureCharacter("cally", dir.Path()));
      ASSERT_TRUE(model.valid());
      CalModel* replacement = new CalModel(model->GetCalCoreModel());
      model->SetCalModel(replacement);
      EXPECT_EQ(replacement, model->GetCalModel());
      model->SetCalModel(replacement); // the same instance again must not free it
      EXPECT_EQ(replacement, model->GetCalModel());
   }

   TEST(Cal3DDatabaseTest, MalformedCharacterFileThrows)
   {
      ZembrinTest::TempDir dir;
      const std::string file = dir.File("broken.xml");
      ZembrinTest::WriteText(file, "<character name=\"x\"><skeleton fileName=\"a.xsf\"></character>");
      EXPECT_THROW(dtAnim::Cal3DDatabase::GetInstance().Load(file), xercesc::SAXParseException);
   }

   struct MissingCase
   {
      std::string name;
      std::string body; // inside <character>; {CALLY} stands for the fixture folder
      std::string missing;
   };

   void PrintTo(const MissingCase& c, std::ostream* os)
   {
      *os << c.name;
   }

   class MissingFileTest : public ::testing::TestWithParam<MissingCase>
   {
   };

   TEST_P(MissingFileTest, GivesNullAndNamesTheFile)
   {
      const MissingCase& c = GetParam();
      ZembrinTest::TempDir dir;
      std::string body = c.body;
      const std::string::size_type at = body.find("{CALLY}");
      if (at != std::string::npos)
      {
         ZEMBRIN_REQUIRE_FIXTURE("cally");
         body.replace(at, 7, ZembrinTest::FixtureDir("cally"));
      }
      const std::string file = dir.File("character.xml");
      ZembrinTest::WriteText(file, "<character name=\"c\">" + body + "</character>");

      LogCapture log;
      EXPECT_FALSE(dtAnim::Cal3DDatabase::GetInstance().Load(file).valid());
      EXPECT_NE(std::string::npos, log.Errors().find(c.missing)) << log.Errors();
   }

   INSTANTIATE_TEST_SUITE_P(Cases, MissingFileTest, ::testing::Values(
      MissingCase{"mesh", "<skeleton fileName=\"{CALLY}/cally.csf\"/><mesh fileName=\"nomesh.cmf\" name=\"m\"/>",
                  "nomesh.cmf"},
      MissingCase{"skeleton", "<skeleton fileName=\"noskeleton.csf\"/>", "noskeleton.csf"},
      MissingCase{"noSkeletonElement", "", "skeleton"},
      MissingCase{"material", "<skeleton fileName=\"{CALLY}/cally.csf\"/><material fileName=\"nomat.xrf\"/>",
                  "nomat.xrf"},
      MissingCase{"animation", "<skeleton fileName=\"{CALLY}/cally.csf\"/><animation fileName=\"walk.caf\"/>",
                  "walk.caf"}));

   TEST(Cal3DDatabaseTest, MissingCharacterFileGivesNull)
   {
      LogCapture log;
      EXPECT_FALSE(dtAnim::Cal3DDatabase::GetInstance().Load("/nonexistent/character.xml").valid());
      EXPECT_NE(std::string::npos, log.Errors().find("/nonexistent/character.xml"));
   }
}
