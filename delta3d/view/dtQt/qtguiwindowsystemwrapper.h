#ifndef DTQT_QTGUIWINDOWSYSTEMWRAPPER_H
#define DTQT_QTGUIWINDOWSYSTEMWRAPPER_H

#include <osg/GraphicsContext>

namespace dtQt
{
   /// OSG window system that makes every new window a dtQt::OSGGraphicsWindowQt,
   /// drawn inside a Qt OpenGL widget. Screen queries go to the system it wraps.
   class QtGuiWindowSystemWrapper : public osg::GraphicsContext::WindowingSystemInterface
   {
   public:
      /// Puts the wrapper in front of OSG's window systems (once); needs a
      /// QApplication. Windows created before keep their kind.
      static void EnableQtGUIWrapper();

      /// Whether this Qt platform can show OpenGL widgets inside windows. Windowless
      /// platforms (offscreen, minimal, ...) and displays without OpenGL cannot.
      static bool PlatformHostsOpenGLViews();

      explicit QtGuiWindowSystemWrapper(osg::GraphicsContext::WindowingSystemInterface* wrapped);

      unsigned int getNumScreens(const osg::GraphicsContext::ScreenIdentifier& screen) override;
      void getScreenSettings(const osg::GraphicsContext::ScreenIdentifier& screen,
                             osg::GraphicsContext::ScreenSettings& settings) override;
      void enumerateScreenSettings(const osg::GraphicsContext::ScreenIdentifier& screen,
                                   osg::GraphicsContext::ScreenSettingsList& settingsList) override;
      /// A new Qt OpenGL window, or null where the platform cannot show one.
      osg::GraphicsContext* createGraphicsContext(osg::GraphicsContext::Traits* traits) override;

   protected:
      ~QtGuiWindowSystemWrapper() override = default;

   private:
      osg::ref_ptr<osg::GraphicsContext::WindowingSystemInterface> mWrapped;
   };
}

#endif
