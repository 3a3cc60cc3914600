#ifndef DTQT_DELTASTEPPER_H
#define DTQT_DELTASTEPPER_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace dtQt
{
   /// Steps dtCore::System from the Qt event loop, about 30 frames per second
   /// while the user works: from any input anywhere in the application (mouse,
   /// wheel, keys, hovering, a window shown, resized or activated) until two
   /// seconds after the last one. Then it stops, so that an idle editor costs
   /// nothing; the frame after the last input (however long the work it started
   /// took) shows the result. Qt repaints uncovered views from their last frame.
   class DeltaStepper : public QObject
   {
      Q_OBJECT

   public:
      static const int FRAME_INTERVAL_MS = 33;
      static const int ACTIVITY_WINDOW_MS = 2000;

      explicit DeltaStepper(QObject* parent = nullptr);
      ~DeltaStepper() override;

      void Start();
      void Stop();
      /// True while frames are being stepped.
      bool IsStepping() const { return mTimer.isActive(); }

      /// Counts as input: a scene changed without one (work started by a
      /// timer, a finished process) and must be drawn.
      static void NoteSceneChange();

   protected:
      bool eventFilter(QObject* watched, QEvent* event) override;

   private:
      void OnTimeout();

      QTimer mTimer;
      QElapsedTimer mSinceInput;
      bool mStarted;
   };
}

#endif
