#include "MainWindow.h"
#include "ViewerApplication.h"

#include <Kelvo/Paths.h>

#include <dtCore/refptr.h>
#include <dtCore/system.h>
#include <dtQt/deltastepper.h>
#include <dtQt/qtguiwindowsystemwrapper.h>

#include <QApplication>

int main(int argc, char* argv[])
{
   Kelvo::SetGlobalPaths();
   QApplication* application = new QApplication(argc, argv);
   dtQt::QtGuiWindowSystemWrapper::EnableQtGUIWrapper();

   MainWindow* window = new MainWindow;
   window->resize(1200, 800);
   dtCore::RefPtr<ViewerApplication> viewer = new ViewerApplication;
   window->SetAvatarViewerApp(viewer.get());
   window->show();

   dtCore::System::GetInstance().Start();
   dtQt::DeltaStepper* stepper = new dtQt::DeltaStepper;
   stepper->Start();

   QApplication::exec();

   stepper->Stop();
   delete stepper;
   viewer = nullptr;
   delete window;
   delete application;
   return 0;
}
