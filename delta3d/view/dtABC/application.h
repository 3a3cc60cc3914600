#ifndef DTABC_APPLICATION_H
#define DTABC_APPLICATION_H

#include <dtCore/camera.h>
#include <dtCore/deltawin.h>
#include <dtCore/inputdevice.h>
#include <dtCore/scene.h>

#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <string>

namespace dtABC
{
   /// One window with one view of one scene, stepped by dtCore::System. The frame
   /// is drawn by the window's host (the Qt widget) when it repaints.
   class Application : public osg::Referenced
   {
   public:
      /// Without a window, the application makes its own (640 x 480). The
      /// configuration file is not read: everything is set up in code.
      explicit Application(const std::string& configFilename = "", dtCore::DeltaWin* window = nullptr);

      /// Finishes the set-up; subclasses call it at the end of their construction.
      virtual void Config();

      /// One frame: input, motion models and scene updates, PostFrame, then a
      /// redraw request to the window. Nothing once the viewer is done.
      void Step(double deltaSeconds);

      dtCore::Scene* GetScene() { return mScene.get(); }
      dtCore::Camera* GetCamera() { return mCamera.get(); }
      dtCore::DeltaWin* GetWindow() { return mWindow.get(); }
      dtCore::Keyboard* GetKeyboard() { return mKeyboard.get(); }
      dtCore::Mouse* GetMouse() { return mMouse.get(); }
      osgViewer::CompositeViewer* GetCompositeViewer() { return mViewer.get(); }

   protected:
      ~Application() override;

      /// After the scene update of every frame.
      virtual void PostFrame(double deltaSeconds);

   private:
      osg::ref_ptr<dtCore::DeltaWin> mWindow;
      osg::ref_ptr<dtCore::Scene> mScene;
      osg::ref_ptr<osgViewer::CompositeViewer> mViewer;
      osg::ref_ptr<osgViewer::View> mView;
      osg::ref_ptr<dtCore::Camera> mCamera;
      osg::ref_ptr<dtCore::Keyboard> mKeyboard;
      osg::ref_ptr<dtCore::Mouse> mMouse;
   };
}

#endif
