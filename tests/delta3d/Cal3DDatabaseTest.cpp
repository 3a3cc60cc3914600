/*
 * Tests dtAnim::Cal3DDatabase::Load on character XML files written into a TempDir. The cally
 * fixture must load with all its parts, and its bone queries must agree with the Cal3D core model.
 * The instance model must be replaceable. Malformed, entity-expanding, DOCTYPE-bearing and missing
 * files must each give a null model. A LogCapture made before each failing load collects the error
 * lines, which the tests search for the file's path or the reason for refusal.
 */
#include <dtAnim/cal3ddatabase.h>
#include <dtUtil/log.h>

#include "LogCapture.h"
#include "TestFiles.h"

#include <cal3d/cal3d.h>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
   using ZembrinTest::LogCapture;

   TEST(Cal3DDatabaseTest, LoadsCallyWithEveryPart)
   {
      ZEMBRIN_REQUIRE_FIXTURE("cally");
      ZembrinTest::TempDir dir;
      const std::string file = ZembrinTest::WriteFixtureCharacter("cally", dir.Path());

      // The counts below are the cally fixture's. Mesh ids follow the order of its .cfg file,
      // which WriteFixtureCharacter copies, so the chest is mesh 2 and the head is mesh 7.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(file);
      ASSERT_TRUE(model.valid());
      CalCoreModel* core = model->GetCalCoreModel();
      EXPECT_EQ(37u, core->getCoreSkeleton()->getVectorCoreBone().size());
      EXPECT_EQ(17, core->getCoreMeshCount());
      EXPECT_EQ(4, core->getCoreMaterialCount());
      EXPECT_EQ("cally_chest", core->getCoreMesh(2)->getName());
      EXPECT_EQ(core->getCoreMeshId("cally_head"), 7);
      // The instance must be built on the same core model and hold one mesh per core mesh.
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
      // The vector still holds bone 0's children here, so an id beyond the 37 bones must both
      // return nothing and clear what the vector held.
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
      // Made on the wrapper's own core model, so only the instance changes.
      CalModel* replacement = new CalModel(model->GetCalCoreModel());
      model->SetCalModel(replacement);
      EXPECT_EQ(replacement, model->GetCalModel());
      model->SetCalModel(replacement); // the same instance again must not free it
      EXPECT_EQ(replacement, model->GetCalModel());
   }

   TEST(Cal3DDatabaseTest, MalformedCharacterFileGivesNullAndNamesTheFile)
   {
      ZembrinTest::TempDir dir;
      const std::string file = dir.File("broken.xml");
      ZembrinTest::WriteText(file, "<character name=\"x\"><skeleton fileName=\"a.xsf\"></character>");
      LogCapture log;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model;
      // A parse failure must come back as a null model, never as an exception.
      EXPECT_NO_THROW(model = dtAnim::Cal3DDatabase::GetInstance().Load(file));
      EXPECT_FALSE(model.valid());
      EXPECT_NE(std::string::npos, log.Errors().find("\"" + file + "\": line 1")) << log.Errors();
   }

   /// Nested entities that would expand to about 10^9 copies of one word.
   std::string EntityBomb()
   {
      // Worked size: a0 is "lol", and each of a1 to a9 holds ten references to the level below. So
      // a9, used once in the name attribute, stands for 10^9 copies of the word, about 3 GB of
      // text, from a file of well under a kilobyte.
      std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE character [\n<!ENTITY a0 \"lol\">\n";
      for (int level = 1; level <= 9; ++level)
      {
         text += "<!ENTITY a" + std::to_string(level) + " \"";
         for (int copy = 0; copy < 10; ++copy)
         {
            text += "&a" + std::to_string(level - 1) + ";";
         }
         text += "\">\n";
      }
      return text + "]>\n<character name=\"&a9;\"><skeleton fileName=\"s.xsf\"/></character>\n";
   }

   TEST(Cal3DDatabaseTest, EntityBombIsRefusedWithoutExpanding)
   {
      ZembrinTest::TempDir dir;
      const std::string file = dir.File("bomb.xml");
      ZembrinTest::WriteText(file, EntityBomb());
      LogCapture log;
      // The refusal must come from the DOCTYPE itself, before any entity is expanded.
      EXPECT_FALSE(dtAnim::Cal3DDatabase::GetInstance().Load(file).valid());
      EXPECT_NE(std::string::npos, log.Errors().find("document type declarations are not accepted")) << log.Errors();
   }

   TEST(Cal3DDatabaseTest, ExternalDocumentTypeIsNeverOpened)
   {
      // The named DTD is a FIFO: opening it for reading would block until a
      // writer comes, so a load that returns proves it was never opened.
      ZembrinTest::TempDir dir;
      const std::string fifo = dir.File("external.dtd");
      ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
      const std::string file = dir.File("character.xml");
      ZembrinTest::WriteText(file, "<?xml version=\"1.0\"?>\n<!DOCTYPE character SYSTEM \"" + fifo +
                                      "\">\n<character name=\"c\"><skeleton fileName=\"s.xsf\"/></character>\n");
      LogCapture log;
      // Load runs on its own thread so that a blocked open of the FIFO cannot hang the test's
      // thread; it gets up to 20 seconds.
      std::future<bool> loaded = std::async(std::launch::async, [&file]() {
         return dtAnim::Cal3DDatabase::GetInstance().Load(file).valid();
      });
      const bool finished = loaded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
      if (!finished)
      {
         // Release the blocked reader so that the test can end.
         close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      }
      ASSERT_TRUE(finished) << "the parser opened the external DTD";
      // Reached only when the load has finished, so get never blocks.
      EXPECT_FALSE(loaded.get());
      EXPECT_NE(std::string::npos, log.Errors().find("document type declarations are not accepted")) << log.Errors();
   }

   TEST(Cal3DDatabaseTest, MissingCharacterFileGivesNull)
   {
      LogCapture log;
      // No file is written: the folder does not exist, and the error must name the path.
      EXPECT_FALSE(dtAnim::Cal3DDatabase::GetInstance().Load("/nonexistent/character.xml").valid());
      EXPECT_NE(std::string::npos, log.Errors().find("/nonexistent/character.xml"));
   }
}
