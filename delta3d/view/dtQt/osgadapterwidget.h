#ifndef DTQT_OSGADAPTERWIDGET_H
#define DTQT_OSGADAPTERWIDGET_H

#include <QOpenGLWidget>

namespace dtQt
{
   class OSGGraphicsWindowQt;

   /// The Qt side of an OSGGraphicsWindowQt: paints the window's frames and hands
   /// mouse, wheel, key and size events to the window's event queue. Place it in
   /// its window before that is shown: moved to another top-level window later,
   /// it gets a new OpenGL context in which it cannot draw (logged).
   class OSGAdapterWidget : public QOpenGLWidget
   {
      Q_OBJECT

   public:
      explicit OSGAdapterWidget(OSGGraphicsWindowQt& window);
      ~OSGAdapterWidget() override;

   protected:
      void initializeGL() override;
      void resizeGL(int width, int height) override;
      void paintGL() override;

      void mousePressEvent(QMouseEvent* event) override;
      void mouseReleaseEvent(QMouseEvent* event) override;
      void mouseDoubleClickEvent(QMouseEvent* event) override;
      void mouseMoveEvent(QMouseEvent* event) override;
      void wheelEvent(QWheelEvent* event) override;
      void keyPressEvent(QKeyEvent* event) override;
      void keyReleaseEvent(QKeyEvent* event) override;

   private:
      void OnContextAboutToBeDestroyed();
      void MakeOpaque();

      OSGGraphicsWindowQt& mWindow;
      bool mInitialized;
   };
}

#endif
