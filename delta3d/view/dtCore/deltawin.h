#ifndef DTCORE_DELTAWIN_H
#define DTCORE_DELTAWIN_H

#include <osg/Referenced>
#include <osg/ref_ptr>
#include <osgViewer/GraphicsWindow>

#include <string>

namespace dtCore
{
   /// The window an application draws into, made by OSG's current window system.
   /// With the Qt wrapper enabled (dtQt::QtGuiWindowSystemWrapper) it is a
   /// dtQt::OSGGraphicsWindowQt whose widget paints the frames.
   class DeltaWin : public osg::Referenced
   {
   public:
      DeltaWin(const std::string& name, int x, int y, int width, int height);

      /// Null when the window system could not make a window (logged).
      osgViewer::GraphicsWindow* GetOsgViewerGraphicsWindow() { return mWindow.get(); }

   protected:
      ~DeltaWin() override = default;

   private:
      osg::ref_ptr<osgViewer::GraphicsWindow> mWindow;
   };
}

#endif
