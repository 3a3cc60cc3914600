// The view tests need a QApplication (on an X server) and Qt-drawn Delta3D windows.
#include <dtQt/qtguiwindowsystemwrapper.h>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
   QApplication application(argc, argv);
   dtQt::QtGuiWindowSystemWrapper::EnableQtGUIWrapper();
   ::testing::InitGoogleTest(&argc, argv);
   return RUN_ALL_TESTS();
}
