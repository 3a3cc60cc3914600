/*
 * Asks OSG's current window system for a decorated, double-buffered window with the given name,
 * position and size.
 */
#include <dtCore/deltawin.h>

#include <dtUtil/log.h>

namespace dtCore
{
   DeltaWin::DeltaWin(const std::string& name, int x, int y, int width, int height)
   {
      osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
      traits->windowName = name;
      traits->x = x;
      traits->y = y;
      traits->width = width;
      traits->height = height;
      traits->windowDecoration = true;
      traits->doubleBuffer = true;
      osg::ref_ptr<osg::GraphicsContext> context = osg::GraphicsContext::createGraphicsContext(traits.get());
      // A context that is not an osgViewer::GraphicsWindow, or no context at all, leaves mWindow
      // null; the failure is logged, not thrown.
      mWindow = dynamic_cast<osgViewer::GraphicsWindow*>(context.get());
      if (!mWindow.valid())
      {
         dtUtil::Log::GetInstance().LogMessage("dtCore::DeltaWin::DeltaWin", __LINE__,
            "The window system could not create the window \"" + name + "\".", dtUtil::Log::LOG_ERROR);
      }
   }
}
