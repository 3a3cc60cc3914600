/*
 * Starts the viewer. It sets the global paths, creates the Qt application with the Qt GUI wrapper
 * enabled, gives the main window its viewer application and runs the Qt event loop while a stepper
 * advances the engine. On a platform without an OpenGL window, it prints why and exits with 1.
 */
#include "MainWindow.h"
#include "ViewerApplication.h"

#include <Kelvo/Paths.h>

#include <dtCore/refptr.h>
#include <dtCore/system.h>
#include <dtQt/deltastepper.h>
#include <dtQt/qtguiwindowsystemwrapper.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
   Kelvo::SetGlobalPaths();
   QApplication* application = new QApplication(argc, argv);
   // Where the settings (recent files, window layout, preferences) are kept.
   QCoreApplication::setOrganizationName("Zembrin");
   QCoreApplication::setApplicationName("Zembrin");
   dtQt::QtGuiWindowSystemWrapper::EnableQtGUIWrapper();

   MainWindow* window = new MainWindow;
   window->RestoreLayout();
   dtCore::RefPtr<ViewerApplication> viewer = new ViewerApplication;
   if (!window->SetAvatarViewerApp(viewer.get()))
   {
      std::fprintf(stderr, "Zembrin cannot show its 3D views: the platform \"%s\" gives no OpenGL window.\n",
                   qPrintable(QGuiApplication::platformName()));
      // Released in the same order as the normal shutdown below: the viewer, then the window, then
      // the application last.
      viewer = nullptr;
      delete window;
      delete application;
      return 1;
   }
   window->show();
   // Once the event loop runs, so that the window is drawn behind the questions.
   QTimer::singleShot(0, window, [window]() { window->OpenCommandLineFile(QCoreApplication::arguments()); });

   dtCore::System::GetInstance().Start();
   dtQt::DeltaStepper* stepper = new dtQt::DeltaStepper;
   stepper->Start();

   QApplication::exec();

   // The stepper is stopped and deleted before the viewer, window and application go.
   stepper->Stop();
   delete stepper;
   viewer = nullptr;
   delete window;
   delete application;
   return 0;
}
