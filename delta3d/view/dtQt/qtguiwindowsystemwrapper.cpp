/*
 * An OSG windowing-system interface that creates each new graphics context as a Qt-hosted window
 * when the Qt platform can show OpenGL widgets. Screen queries are forwarded to the interface it
 * was placed in front of. EnableQtGUIWrapper installs it at the front of OSG's list and does
 * nothing if a wrapper is already there.
 */
#include <dtQt/qtguiwindowsystemwrapper.h>

#include <dtQt/osggraphicswindowqt.h>
#include <dtUtil/log.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QStringList>

namespace dtQt
{
   void QtGuiWindowSystemWrapper::EnableQtGUIWrapper()
   {
      osg::GraphicsContext::WindowingSystemInterfaces::Interfaces& interfaces =
         osg::GraphicsContext::getWindowingSystemInterfaces()->getInterfaces();
      // This check means repeated calls add only one wrapper.
      if (!interfaces.empty() && dynamic_cast<QtGuiWindowSystemWrapper*>(interfaces.front().get()) != nullptr)
      {
         return;
      }
      // The previous front interface is wrapped so screen queries keep working. With an empty list
      // there is none, and the query methods fall back to defaults.
      osg::GraphicsContext::WindowingSystemInterface* wrapped = interfaces.empty() ? nullptr : interfaces.front().get();
      interfaces.insert(interfaces.begin(), new QtGuiWindowSystemWrapper(wrapped));
   }

   bool QtGuiWindowSystemWrapper::PlatformHostsOpenGLViews()
   {
      // Qt's windowless platforms have no composition for OpenGL widgets and crash
      // when a window holding one is shown, even where a bare context could be made.
      static const QStringList windowless = {"offscreen", "minimal", "minimalegl", "linuxfb", "vnc", "vkkhrdisplay"};
      if (windowless.contains(QGuiApplication::platformName()))
      {
         return false;
      }
      QOpenGLContext probe;
      // Creating a throwaway context shows whether OpenGL is available at all; the probe context
      // is destroyed when it goes out of scope.
      return probe.create();
   }

   QtGuiWindowSystemWrapper::QtGuiWindowSystemWrapper(osg::GraphicsContext::WindowingSystemInterface* wrapped)
      : mWrapped(wrapped)
   {
      setName("Qt");
   }

   unsigned int QtGuiWindowSystemWrapper::getNumScreens(const osg::GraphicsContext::ScreenIdentifier& screen)
   {
      // Without a wrapped system, one screen is reported and screen settings are left untouched.
      return mWrapped.valid() ? mWrapped->getNumScreens(screen) : 1;
   }

   void QtGuiWindowSystemWrapper::getScreenSettings(const osg::GraphicsContext::ScreenIdentifier& screen,
                                                    osg::GraphicsContext::ScreenSettings& settings)
   {
      if (mWrapped.valid())
      {
         mWrapped->getScreenSettings(screen, settings);
      }
   }

   void QtGuiWindowSystemWrapper::enumerateScreenSettings(const osg::GraphicsContext::ScreenIdentifier& screen,
                                                          osg::GraphicsContext::ScreenSettingsList& settingsList)
   {
      if (mWrapped.valid())
      {
         mWrapped->enumerateScreenSettings(screen, settingsList);
      }
   }

   osg::GraphicsContext* QtGuiWindowSystemWrapper::createGraphicsContext(osg::GraphicsContext::Traits* traits)
   {
      // The caller receives null and no widget is made, so Qt is never asked to show a window it
      // cannot compose.
      if (!PlatformHostsOpenGLViews())
      {
         dtUtil::Log::GetInstance().LogMessage("dtQt::QtGuiWindowSystemWrapper::createGraphicsContext", __LINE__,
            "The Qt platform \"" + QGuiApplication::platformName().toStdString() +
               "\" cannot show OpenGL views: no 3D window is created.",
            dtUtil::Log::LOG_ERROR);
         return nullptr;
      }
      return new OSGGraphicsWindowQt(traits);
   }
}
