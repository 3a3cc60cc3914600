/*
 * A Qt OpenGL widget that is the drawing surface and input source of an OSG window. It asks for a
 * compatibility-profile context and forwards resizes in device pixels. It paints by having the
 * window render into Qt's framebuffer and then forces alpha to one. Mouse, wheel and key events
 * become calls on the window's OSG event queue. When the context is about to be destroyed, the
 * window's GL objects are released while that context is current.
 */
#include <dtQt/osgadapterwidget.h>

#include <dtQt/osggraphicswindowqt.h>
#include <dtUtil/log.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <cmath>

namespace dtQt
{
   namespace
   {
      /// OSG's fixed-function state (lighting, polygon modes, materials) needs the
      /// compatibility profile.
      QSurfaceFormat CompatibilityFormat()
      {
         QSurfaceFormat format;
         format.setVersion(2, 1);
         format.setProfile(QSurfaceFormat::CompatibilityProfile);
         format.setDepthBufferSize(24);
         format.setStencilBufferSize(8);
         return format;
      }

      // OSG numbers buttons 1 for left, 2 for middle and 3 for right; any other button is sent as
      // 0.
      int ButtonNumber(Qt::MouseButton button)
      {
         switch (button)
         {
         case Qt::LeftButton:
            return 1;
         case Qt::MiddleButton:
            return 2;
         case Qt::RightButton:
            return 3;
         default:
            return 0;
         }
      }

      int KeySymbol(const QKeyEvent& event)
      {
         switch (event.key())
         {
         case Qt::Key_Left:
            return osgGA::GUIEventAdapter::KEY_Left;
         case Qt::Key_Right:
            return osgGA::GUIEventAdapter::KEY_Right;
         case Qt::Key_Up:
            return osgGA::GUIEventAdapter::KEY_Up;
         case Qt::Key_Down:
            return osgGA::GUIEventAdapter::KEY_Down;
         case Qt::Key_PageUp:
            return osgGA::GUIEventAdapter::KEY_Page_Up;
         case Qt::Key_PageDown:
            return osgGA::GUIEventAdapter::KEY_Page_Down;
         case Qt::Key_Escape:
            return osgGA::GUIEventAdapter::KEY_Escape;
         default:
            // Other keys are sent as the Unicode value of their first text character, so 'a' gives
            // 97. Keys without text, such as modifiers, give 0.
            return event.text().isEmpty() ? 0 : event.text().at(0).unicode();
         }
      }
   }

   OSGAdapterWidget::OSGAdapterWidget(OSGGraphicsWindowQt& window)
      : mWindow(window)
      , mInitialized(false)
   {
      setFormat(CompatibilityFormat());
      // Strong focus lets the widget receive key events after a click or a tab.
      setFocusPolicy(Qt::StrongFocus);
      setMinimumSize(16, 16);
   }

   OSGAdapterWidget::~OSGAdapterWidget()
   {
      // Frees the window's GL objects while the context can still be made current.
      OnContextAboutToBeDestroyed();
      // Disconnecting keeps a later aboutToBeDestroyed signal from calling into the destroyed
      // widget.
      if (context() != nullptr)
      {
         disconnect(context(), nullptr, this, nullptr);
      }
   }

   void OSGAdapterWidget::initializeGL()
   {
      // Qt gives the widget a new context when it moves to another top-level
      // window after it was shown; OSG's cached state cannot follow that.
      if (mInitialized)
      {
         dtUtil::Log::GetInstance().LogMessage("dtQt::OSGAdapterWidget::initializeGL", __LINE__,
            "A 3D view was moved to another window after it was shown and cannot draw there: "
            "place 3D views in their window before showing it.", dtUtil::Log::LOG_ERROR);
      }
      mInitialized = true;
      // Connected on each initialization, so the signal is followed for whichever context the
      // widget currently has.
      connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OSGAdapterWidget::OnContextAboutToBeDestroyed);
   }

   void OSGAdapterWidget::OnContextAboutToBeDestroyed()
   {
      // Without a valid context there is nothing to make current or release.
      if (!isValid())
      {
         return;
      }
      makeCurrent();
      mWindow.ReleaseGLObjects();
      doneCurrent();
   }

   void OSGAdapterWidget::resizeGL(int width, int height)
   {
      // Qt passes logical pixels, but the window takes device pixels. For example, 800x600 at a
      // ratio of 1.5 becomes 1200x900, rounded to the nearest pixel.
      const qreal ratio = devicePixelRatioF();
      mWindow.Resize(static_cast<int>(std::lround(width * ratio)), static_cast<int>(std::lround(height * ratio)));
   }

   void OSGAdapterWidget::paintGL()
   {
      // QOpenGLWidget draws into its own framebuffer object, whose id is handed on for OSG to bind
      // instead of the default framebuffer.
      mWindow.Render(defaultFramebufferObject());
      MakeOpaque();
   }

   void OSGAdapterWidget::MakeOpaque()
   {
      // Blended drawing (text edges) leaves alpha below one, which Qt would
      // compose as see-through; the view is opaque.
      QOpenGLFunctions* gl = context()->functions();
      // Only the alpha channel is writable here, so the clear sets alpha to 1 and leaves the
      // colours drawn by OSG intact.
      gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
      gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      gl->glClear(GL_COLOR_BUFFER_BIT);
      // Restores full colour writes for later drawing in this context.
      gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
   }

   void OSGAdapterWidget::mousePressEvent(QMouseEvent* event)
   {
      // The y value grows downwards, as the window's event state is set to expect.
      mWindow.getEventQueue()->mouseButtonPress(event->position().x(), event->position().y(),
                                                ButtonNumber(event->button()));
   }

   void OSGAdapterWidget::mouseReleaseEvent(QMouseEvent* event)
   {
      mWindow.getEventQueue()->mouseButtonRelease(event->position().x(), event->position().y(),
                                                  ButtonNumber(event->button()));
   }

   void OSGAdapterWidget::mouseDoubleClickEvent(QMouseEvent* event)
   {
      mWindow.getEventQueue()->mouseDoubleButtonPress(event->position().x(), event->position().y(),
                                                      ButtonNumber(event->button()));
   }

   void OSGAdapterWidget::mouseMoveEvent(QMouseEvent* event)
   {
      mWindow.getEventQueue()->mouseMotion(event->position().x(), event->position().y());
   }

   void OSGAdapterWidget::wheelEvent(QWheelEvent* event)
   {
      // Only the sign of the vertical delta is passed on, as one scroll step per event.
      mWindow.getEventQueue()->mouseScroll(event->angleDelta().y() > 0 ? osgGA::GUIEventAdapter::SCROLL_UP
                                                                       : osgGA::GUIEventAdapter::SCROLL_DOWN);
   }

   void OSGAdapterWidget::keyPressEvent(QKeyEvent* event)
   {
      mWindow.getEventQueue()->keyPress(KeySymbol(*event));
   }

   void OSGAdapterWidget::keyReleaseEvent(QKeyEvent* event)
   {
      mWindow.getEventQueue()->keyRelease(KeySymbol(*event));
   }
}
