#include <dtQt/qtguiwindowsystemwrapper.h>

#include <dtQt/osggraphicswindowqt.h>

namespace dtQt
{
   void QtGuiWindowSystemWrapper::EnableQtGUIWrapper()
   {
      osg::GraphicsContext::WindowingSystemInterfaces::Interfaces& interfaces =
         osg::GraphicsContext::getWindowingSystemInterfaces()->getInterfaces();
      if (!interfaces.empty() && dynamic_cast<QtGuiWindowSystemWrapper*>(interfaces.front().get()) != nullptr)
      {
         return;
      }
      osg::GraphicsContext::WindowingSystemInterface* wrapped = interfaces.empty() ? nullptr : interfaces.front().get();
      interfaces.insert(interfaces.begin(), new QtGuiWindowSystemWrapper(wrapped));
   }

   QtGuiWindowSystemWrapper::QtGuiWindowSystemWrapper(osg::GraphicsContext::WindowingSystemInterface* wrapped)
      : mWrapped(wrapped)
   {
      setName("Qt");
   }

   unsigned int QtGuiWindowSystemWrapper::getNumScreens(const osg::GraphicsContext::ScreenIdentifier& screen)
   {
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
      return new OSGGraphicsWindowQt(traits);
   }
}
