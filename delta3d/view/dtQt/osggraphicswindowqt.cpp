/*
 * An embedded OSG graphics window whose context is that of its Qt OpenGL widget. Making the window
 * current makes the widget's context current, and a redraw request schedules a widget repaint. The
 * widget calls back Render, Resize and ReleaseGLObjects. The QPointer lets the window notice when
 * Qt has deleted the widget.
 */
#include <dtQt/osggraphicswindowqt.h>

#include <dtQt/osgadapterwidget.h>

#include <osg/GLObjects>
#include <osgViewer/View>
#include <osgViewer/ViewerBase>

namespace dtQt
{
   OSGGraphicsWindowQt::OSGGraphicsWindowQt(osg::GraphicsContext::Traits* traits)
      : osgViewer::GraphicsWindowEmbedded(traits)
      , mWidget(new OSGAdapterWidget(*this))
   {
      mWidget->setWindowTitle(QString::fromStdString(traits->windowName));
      mWidget->resize(traits->width, traits->height);
      // Qt's mouse coordinates grow downwards.
      getEventQueue()->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
      // Gives the event queue the window's initial rectangle from the traits.
      getEventQueue()->syncWindowRectangleWithGraphicsContext();
   }

   OSGGraphicsWindowQt::~OSGGraphicsWindowQt()
   {
      // Free the GL objects while the widget's context still exists.
      close();
      delete mWidget;
   }

   QOpenGLWidget* OSGGraphicsWindowQt::GetQGLWidget() const
   {
      return mWidget;
   }

   void OSGGraphicsWindowQt::Render(unsigned int framebufferId)
   {
      setDefaultFboId(framebufferId);
      for (osg::Camera* camera : getCameras())
      {
         osgViewer::View* view = dynamic_cast<osgViewer::View*>(camera->getView());
         if (view != nullptr && view->getViewerBase() != nullptr)
         {
            // The first camera that belongs to a viewer picks the viewer to render. Its rendering
            // traversals draw all of that viewer's cameras, so the loop stops there.
            view->getViewerBase()->renderingTraversals();
            return;
         }
      }
   }

   void OSGGraphicsWindowQt::Resize(int width, int height)
   {
      getEventQueue()->windowResize(0, 0, width, height);
      // resized updates the traits and the cameras' viewports to the new size.
      resized(0, 0, width, height);
   }

   void OSGGraphicsWindowQt::ReleaseGLObjects()
   {
      osg::State* state = getState();
      if (state == nullptr)
      {
         return;
      }
      for (osg::Camera* camera : getCameras())
      {
         camera->releaseGLObjects(state);
      }
      // Deletes the released objects now, because the context is about to be destroyed.
      osg::flushAllDeletedGLObjects(state->getContextID());
   }

   bool OSGGraphicsWindowQt::makeCurrentImplementation()
   {
      if (mWidget == nullptr || !mWidget->isValid())
      {
         // With no widget or no valid context, OSG is told the context could not be made current.
         return false;
      }
      mWidget->makeCurrent();
      return true;
   }

   bool OSGGraphicsWindowQt::releaseContextImplementation()
   {
      // The widget keeps its context current while it paints; Qt releases it.
      return true;
   }

   void OSGGraphicsWindowQt::requestRedraw()
   {
      if (mWidget != nullptr)
      {
         mWidget->update();
      }
   }
}
