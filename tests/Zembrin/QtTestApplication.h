#ifndef ZEMBRIN_TESTS_QTTESTAPPLICATION_H
#define ZEMBRIN_TESTS_QTTESTAPPLICATION_H

#include <QApplication>

namespace ZembrinTest
{
   /// The one QApplication of a test program, created on first use. Widgets
   /// without OpenGL need no display: the offscreen platform serves unless the
   /// caller chose another.
   inline QApplication& Application()
   {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      {
         qputenv("QT_QPA_PLATFORM", "offscreen");
      }
      static int argc = 1;
      static char name[] = "ZembrinTests";
      static char* argv[] = {name, nullptr};
      static QApplication application(argc, argv);
      return application;
   }
}

#endif
