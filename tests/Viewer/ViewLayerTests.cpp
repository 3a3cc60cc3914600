// Pieces of the view layer that the renderer relies on: the frame stepping, the
// orbit camera control, the node builder hook and the font lookup.
#include "ViewerTestSupport.h"

#include <dtAnim/animnodebuilder.h>
#include <dtCore/orbitmotionmodel.h>
#include <dtCore/system.h>
#include <dtQt/deltastepper.h>
#include <dtQt/osggraphicswindowqt.h>
#include <dtUtil/fontlookup.h>

#include <cal3d/cal3d.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QOpenGLWidget>

#include <gtest/gtest.h>

namespace
{
   /// Counts the frames its application gets.
   class CountingApplication : public dtABC::Application
   {
   public:
      // Config sets up the application's window, which the stepper test reads back through
      // GetWindow.
      CountingApplication()
      {
         Config();
      }
      // Raised once per PostFrame, so it counts the frames the system has driven through this
      // application.
      int mFrames = 0;

   protected:
      void PostFrame(double) override
      {
         ++mFrames;
      }
   };

   // Pumps the Qt event loop for at least the given time, at most 10 ms per pass, so timers and
   // queued frames run while the test waits.
   void WaitFor(int milliseconds)
   {
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < milliseconds)
      {
         QApplication::processEvents(QEventLoop::AllEvents, 10);
      }
   }

   float Distance(const osg::Vec3& a, const osg::Vec3& b)
   {
      return (a - b).length();
   }
}

TEST(ViewLayer, SystemStepsApplicationsOnlyWhileStarted)
{
   dtCore::RefPtr<CountingApplication> application = new CountingApplication;
   // Stopping first matters because the system is a process-wide singleton that an earlier test
   // may have started.
   dtCore::System::GetInstance().Stop();
   dtCore::System::GetInstance().Step();
   EXPECT_EQ(application->mFrames, 0);
   dtCore::System::GetInstance().Start();
   dtCore::System::GetInstance().Step();
   dtCore::System::GetInstance().Step();
   // Each Step while started runs one frame: two steps, two frames.
   EXPECT_EQ(application->mFrames, 2);
}

TEST(ViewLayer, StepperStepsWhileTheUserWorksAndStopsWhenIdle)
{
   dtCore::RefPtr<CountingApplication> application = new CountingApplication;
   dtCore::System::GetInstance().Start();
   dtQt::DeltaStepper stepper;
   stepper.Start();
   WaitFor(500);
   EXPECT_TRUE(stepper.IsStepping());
   // 500 ms at about 30 frames per second is roughly 15 frames; a floor of 8 leaves room for a
   // slow machine.
   EXPECT_GE(application->mFrames, 8) << "about 30 frames per second after start";

   // Waiting past the activity window with no input lets the stepper fall idle.
   WaitFor(dtQt::DeltaStepper::ACTIVITY_WINDOW_MS + 200);
   EXPECT_FALSE(stepper.IsStepping());
   const int idle = application->mFrames;
   WaitFor(300);
   EXPECT_EQ(application->mFrames, idle) << "no frames while nobody works";

   auto* window = static_cast<dtQt::OSGGraphicsWindowQt*>(application->GetWindow()->GetOsgViewerGraphicsWindow());
   QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
   // sendEvent delivers at once, so the key press counts as activity before the check and stepping
   // resumes.
   QApplication::sendEvent(window->GetQGLWidget(), &key);
   EXPECT_TRUE(stepper.IsStepping());
   WaitFor(200);
   EXPECT_GT(application->mFrames, idle);

   stepper.Stop();
   const int stopped = application->mFrames;
   // After Stop the same key event must not restart stepping.
   QApplication::sendEvent(window->GetQGLWidget(), &key);
   WaitFor(200);
   EXPECT_EQ(application->mFrames, stopped) << "input after Stop steps nothing";
}

TEST(ViewLayer, OrbitKeepsTheFocalPointAndZoomChangesTheDistance)
{
   dtCore::RefPtr<dtCore::Transformable> target = new dtCore::Transformable;
   dtCore::Transform start;
   // The camera starts at (0, -5, 1), looking at (0, 0, 1) with z up.
   start.Set(osg::Vec3(0.0f, -5.0f, 1.0f), osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(0.0f, 0.0f, 1.0f));
   target->SetTransform(start);
   dtCore::RefPtr<dtCore::OrbitMotionModel> orbit = new dtCore::OrbitMotionModel(nullptr, nullptr);
   orbit->SetTarget(target.get());
   // A distance of 5 matches the start position, so the focal point is (0, 0, 1).
   orbit->SetDistance(5.0f);
   const osg::Vec3 focus(0.0f, 0.0f, 1.0f);

   orbit->Orbit(90.0f, 30.0f);
   dtCore::Transform turned;
   target->GetTransform(turned);
   EXPECT_NEAR(Distance(turned.GetTranslation(), focus), 5.0f, 1e-4);
   // Moving 5 units along the forward direction from the new position lands on the focal point, so
   // the camera still looks at it.
   EXPECT_NEAR(Distance(turned.GetTranslation() + turned.GetForward() * 5.0f, focus), 0.0f, 1e-4);
   EXPECT_GT(turned.GetTranslation().z(), 1.0f) << "raised above the focal point";
   // The dot product of the up vector with world z is cos 30°, about 0.866, matching the elevation
   // given.
   EXPECT_NEAR(turned.GetUp() * osg::Vec3(0.0f, 0.0f, 1.0f), std::cos(osg::DegreesToRadians(30.0f)), 1e-4);

   // 30 plus 200 degrees of elevation would pass over the top; an up vector that keeps a positive
   // z shows the elevation is limited.
   orbit->Orbit(0.0f, 200.0f);
   target->GetTransform(turned);
   EXPECT_GT(turned.GetUp().z(), 0.0f) << "never flipped over the pole";

   // Zoom multiplies the distance: 5 times 2 gives 10, and the camera moves out along its line to
   // the focus.
   orbit->Zoom(2.0f);
   target->GetTransform(turned);
   EXPECT_NEAR(Distance(turned.GetTranslation(), focus), 10.0f, 1e-3);
   EXPECT_FLOAT_EQ(orbit->GetDistance(), 10.0f);
}

TEST(ViewLayer, NodeBuilderUsesTheChosenCreationFunction)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   CharacterFiles files;
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(files.Cally().toStdString());
   ASSERT_TRUE(model.valid());
   dtAnim::AnimNodeBuilder& builder = dtAnim::Cal3DDatabase::GetInstance().GetNodeBuilder();
   int calls = 0;
   // The hook counts its calls and still builds a software node, so the character is built as
   // usual.
   builder.SetCreate([&builder, &calls](dtAnim::Cal3DModelWrapper* wrapper) {
      ++calls;
      return builder.CreateSoftware(wrapper);
   });
   // Building the drawable calls the creation function exactly once.
   dtCore::RefPtr<dtAnim::CharDrawable> character = new dtAnim::CharDrawable(model.get());
   // A plain CreateSoftware hook goes back in before the lambda's referenced locals go out of
   // scope, since the builder belongs to the shared database.
   builder.SetCreate(std::bind(&dtAnim::AnimNodeBuilder::CreateSoftware, &builder, std::placeholders::_1));
   EXPECT_EQ(calls, 1);
   osg::Geode* geode = character->GetOSGNode()->asGeode();
   ASSERT_NE(geode, nullptr);
   int submeshes = 0;
   for (int mesh = 0; mesh < model->GetCalCoreModel()->getCoreMeshCount(); ++mesh)
   {
      submeshes += model->GetCalCoreModel()->getCoreMesh(mesh)->getCoreSubmeshCount();
   }
   // The geode holds one geometry per submesh across all meshes.
   EXPECT_EQ(int(geode->getNumDrawables()), submeshes) << "one geometry per submesh, filled at once";
   EXPECT_GT(geode->getBound().radius(), 50.0f) << "cally is about 1.8 m tall, in centimetres";
}

TEST(ViewLayer, SkinningDropsFacesThatNameMissingVertices)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   CharacterFiles files;
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(files.Cally().toStdString());
   ASSERT_TRUE(model.valid());
   CalCoreModel* core = model->GetCalCoreModel();
   CalCoreSubmesh* submesh = core->getCoreMesh(0)->getCoreSubmesh(0);
   const int vertexCount = submesh->getVertexCount();
   // (Indices past the end already break Cal3D's own level-of-detail set-up.)
   submesh->setFace(0, CalCoreSubmesh::Face{{0, 1, -1}});
   submesh->setFace(1, CalCoreSubmesh::Face{{-5, 1, 2}});
   // A new instance takes the edited faces, as after bone cutting.
   CalModel* instance = new CalModel(core);
   for (int id = 0; id < core->getCoreMeshCount(); ++id)
   {
      instance->attachMesh(id);
   }
   model->SetCalModel(instance);

   dtCore::RefPtr<osg::Node> node = dtAnim::Cal3DDatabase::GetInstance().GetNodeBuilder().CreateSoftware(model.get());
   osg::Geometry* geometry = node->asGeode()->getDrawable(0)->asGeometry();
   const auto* faces = static_cast<const osg::DrawElementsUInt*>(geometry->getPrimitiveSet(0));
   // Two faces are dropped and each kept face gives three indices: with 100 faces, 98 × 3 = 294.
   EXPECT_EQ(int(faces->size()), (submesh->getFaceCount() - 2) * 3);
   for (GLuint index : faces->asVector())
   {
      // Every kept index must name a real vertex of the submesh.
      ASSERT_LT(int(index), vertexCount);
   }
}

TEST(ViewLayer, MissingFontFileFallsBackToTheSystemFontOfThatFamily)
{
   // The file is not in the data path, so the lookup falls back to an installed font of the same
   // family.
   const osg::ref_ptr<osgText::Font> font = dtUtil::LoadFont("fonts/times.ttf");
   ASSERT_TRUE(font.valid());
   EXPECT_NE(font->getFileName().find("LiberationSerif"), std::string::npos) << font->getFileName();
}
