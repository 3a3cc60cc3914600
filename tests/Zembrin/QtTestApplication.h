#ifndef ZEMBRIN_TESTS_QTTESTAPPLICATION_H
#define ZEMBRIN_TESTS_QTTESTAPPLICATION_H

#include <QApplication>

#include <gtest/gtest.h>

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

   /// The control of type T under parent that shows text (a check box, radio
   /// button or action; its Alt mnemonic left out); null, with a test failure,
   /// when there is none.
   template <class T>
   T* FindLabelled(const QObject* parent, const QString& text)
   {
      for (T* control : parent->findChildren<T*>())
      {
         if (QString(control->text()).remove('&') == text)
         {
            return control;
         }
      }
      ADD_FAILURE() << "nothing labelled " << text.toStdString();
      return nullptr;
   }
}

#endif
