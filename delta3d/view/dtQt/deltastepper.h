#ifndef DTQT_DELTASTEPPER_H
#define DTQT_DELTASTEPPER_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace dtQt
{
   /// Steps dtCore::System from the Qt event loop. While the user works (mouse,
   /// wheel or keys anywhere in the application, or a resize, within the last
   /// two seconds) it steps at about 30 frames per second; otherwise twice a
   /// second, so that an idle editor costs next to nothing and changes made
   /// without input still show within half a second.
   class DeltaStepper : public QObject
   {
      Q_OBJECT

   public:
      static const int ACTIVE_INTERVAL_MS = 33;
      static const int IDLE_INTERVAL_MS = 500;
      static const int ACTIVITY_WINDOW_MS = 2000;

      explicit DeltaStepper(QObject* parent = nullptr);
      ~DeltaStepper() override;

      void Start();
      void Stop();
      bool IsActive() const { return mTimer.interval() == ACTIVE_INTERVAL_MS; }

   protected:
      bool eventFilter(QObject* watched, QEvent* event) override;

   private:
      void OnTimeout();

      QTimer mTimer;
      QElapsedTimer mSinceInput;
   };
}

#endif
