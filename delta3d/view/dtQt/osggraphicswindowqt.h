#ifndef DTQT_OSGGRAPHICSWINDOWQT_H
#define DTQT_OSGGRAPHICSWINDOWQT_H

#include <osgViewer/GraphicsWindow>

#include <QPointer>

class QOpenGLWidget;

namespace dtQt
{
   class OSGAdapterWidget;

   /// An OSG window drawn by a Qt OpenGL widget: the widget's context is the
   /// window's context, and frames are drawn when the widget paints (into Qt's
   /// framebuffer object). The window owns its widget; a parent widget may hold it
   /// for display, and if that parent deletes it first, the window draws nothing.
   class OSGGraphicsWindowQt : public osgViewer::GraphicsWindowEmbedded
   {
   public:
      explicit OSGGraphicsWindowQt(osg::GraphicsContext::Traits* traits);

      /// The widget to place in a layout; null once Qt has deleted it.
      QOpenGLWidget* GetQGLWidget() const;

      /// Renders every view of this window's viewer into the given framebuffer.
      /// Called by the widget while it paints.
      void Render(unsigned int framebufferId);
      /// The widget's size changed (in device pixels).
      void Resize(int width, int height);
      /// The widget's context is about to go: free OSG's objects in it.
      void ReleaseGLObjects();

      bool makeCurrentImplementation() override;
      bool releaseContextImplementation() override;
      void requestRedraw() override;

   protected:
      ~OSGGraphicsWindowQt() override;

   private:
      QPointer<OSGAdapterWidget> mWidget;
   };
}

#endif
