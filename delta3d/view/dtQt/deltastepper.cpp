/*
 * Drives dtCore::System from a Qt timer that runs only while there is recent activity. An
 * application-wide event filter restarts the activity clock and the timer on input events or a
 * posted scene-change event. Each timeout steps the system once, then stops the timer once the
 * clock has passed the activity window. Start installs the filter only once; Stop removes it.
 */
#include <dtQt/deltastepper.h>

#include <dtCore/system.h>

#include <QCoreApplication>
#include <QEvent>

namespace dtQt
{
   namespace
   {
      QEvent::Type SceneChangeEvent()
      {
         // Registered once on first use, so every posted scene-change event shares one type that
         // the filter can recognise.
         static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
         return type;
      }

      bool IsUserActivity(QEvent::Type type)
      {
         if (type == SceneChangeEvent())
         {
            return true;
         }
         switch (type)
         {
         case QEvent::MouseButtonPress:
         case QEvent::MouseButtonRelease:
         case QEvent::MouseButtonDblClick:
         case QEvent::MouseMove:
         case QEvent::HoverMove:
         case QEvent::Enter:
         case QEvent::Wheel:
         case QEvent::KeyPress:
         case QEvent::KeyRelease:
         case QEvent::Show:
         case QEvent::Resize:
         case QEvent::WindowActivate:
            return true;
         default:
            return false;
         }
      }
   }

   DeltaStepper::DeltaStepper(QObject* parent)
      : QObject(parent)
      , mStarted(false)
   {
      mTimer.setInterval(FRAME_INTERVAL_MS);
      connect(&mTimer, &QTimer::timeout, this, &DeltaStepper::OnTimeout);
   }

   DeltaStepper::~DeltaStepper()
   {
      Stop();
   }

   void DeltaStepper::Start()
   {
      if (!mStarted)
      {
         QCoreApplication::instance()->installEventFilter(this);
         mStarted = true;
      }
      mSinceInput.start();
      mTimer.start();
   }

   void DeltaStepper::Stop()
   {
      mTimer.stop();
      // The application object may already be gone when the destructor calls Stop.
      if (mStarted && QCoreApplication::instance() != nullptr)
      {
         QCoreApplication::instance()->removeEventFilter(this);
      }
      mStarted = false;
   }

   bool DeltaStepper::eventFilter(QObject* watched, QEvent* event)
   {
      if (IsUserActivity(event->type()))
      {
         mSinceInput.restart();
         if (!mTimer.isActive())
         {
            mTimer.start();
         }
      }
      return QObject::eventFilter(watched, event);
   }

   void DeltaStepper::NoteSceneChange()
   {
      if (QCoreApplication::instance() != nullptr)
      {
         QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(SceneChangeEvent()));
      }
   }

   void DeltaStepper::OnTimeout()
   {
      dtCore::System::GetInstance().Step();
      // This check runs after Step, so one more frame is drawn once the window has closed. With 33
      // ms ticks and a 2000 ms window, about 60 frames follow the last input.
      if (mSinceInput.elapsed() > ACTIVITY_WINDOW_MS)
      {
         mTimer.stop();
      }
   }
}
