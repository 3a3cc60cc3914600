/*
 * Builds a composite viewer with a single view of one scene, wires the camera, keyboard and mouse
 * into that view, and registers the application with dtCore::System until destruction. Config
 * realizes the viewer after construction. Each Step then runs the event and update traversals,
 * calls PostFrame and asks the window to redraw.
 */
#include <dtABC/application.h>

#include <dtCore/system.h>

namespace dtABC
{
   namespace
   {
      const int DEFAULT_X = 100;
      const int DEFAULT_Y = 100;
      const int DEFAULT_WIDTH = 640;
      const int DEFAULT_HEIGHT = 480;
      const double DEFAULT_VERTICAL_FOV = 45.0;
      const double DEFAULT_NEAR = 1.0;
      const double DEFAULT_FAR = 10000.0;
   }

   Application::Application(const std::string&, dtCore::DeltaWin* window)
      : mWindow(window != nullptr ? window : new dtCore::DeltaWin("defaultWindow", DEFAULT_X, DEFAULT_Y,
                                                                  DEFAULT_WIDTH, DEFAULT_HEIGHT))
      , mScene(new dtCore::Scene)
      , mViewer(new osgViewer::CompositeViewer)
      , mView(new osgViewer::View)
      , mCamera(new dtCore::Camera(mView->getCamera()))
      , mKeyboard(new dtCore::Keyboard)
      , mMouse(new dtCore::Mouse)
   {
      // The Qt event loop drives every frame on its own thread.
      mViewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
      mView->setLightingMode(osg::View::NO_LIGHT);
      mView->setSceneData(mScene->GetSceneNode());
      mView->addEventHandler(mKeyboard.get());
      mView->addEventHandler(mMouse.get());

      osg::Camera* camera = mView->getCamera();
      camera->setClearColor(osg::Vec4(0.2f, 0.2f, 0.6f, 1.0f));
      // Without an osgViewer graphics window, the camera gets no context, viewport or projection
      // here.
      osgViewer::GraphicsWindow* graphicsWindow = mWindow->GetOsgViewerGraphicsWindow();
      if (graphicsWindow != nullptr)
      {
         const osg::GraphicsContext::Traits* traits = graphicsWindow->getTraits();
         camera->setGraphicsContext(graphicsWindow);
         camera->setViewport(0, 0, traits->width, traits->height);
         // The aspect comes from the window size: the default 640 by 480 window gives 640 / 480 ≈
         // 1.33.
         mCamera->SetPerspectiveParams(DEFAULT_VERTICAL_FOV, double(traits->width) / traits->height,
                                       DEFAULT_NEAR, DEFAULT_FAR);
      }
      mCamera->SetTransform(dtCore::Transform());
      mViewer->addView(mView.get());
      // Paired with the removal in the destructor.
      dtCore::System::GetInstance().AddApplication(this);
   }

   Application::~Application()
   {
      dtCore::System::GetInstance().RemoveApplication(this);
   }

   void Application::Config()
   {
      mViewer->realize();
   }

   void Application::Step(double deltaSeconds)
   {
      if (mViewer->done())
      {
         return;
      }
      // No rendering traversal runs here; drawing happens when the window's host repaints after
      // the redraw request below.
      mViewer->advance();
      mViewer->eventTraversal();
      mViewer->updateTraversal();
      // PostFrame sees the scene as this frame's update traversal left it.
      PostFrame(deltaSeconds);
      if (osgViewer::GraphicsWindow* graphicsWindow = mWindow->GetOsgViewerGraphicsWindow())
      {
         graphicsWindow->requestRedraw();
      }
   }

   void Application::PostFrame(double)
   {
   }
}
