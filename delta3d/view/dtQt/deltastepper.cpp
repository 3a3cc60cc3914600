#include <dtQt/deltastepper.h>

#include <dtCore/system.h>

#include <QCoreApplication>
#include <QEvent>

namespace dtQt
{
   namespace
   {
      bool IsUserActivity(QEvent::Type type)
      {
         switch (type)
         {
         case QEvent::MouseButtonPress:
         case QEvent::MouseButtonRelease:
         case QEvent::MouseButtonDblClick:
         case QEvent::MouseMove:
         case QEvent::Wheel:
         case QEvent::KeyPress:
         case QEvent::KeyRelease:
         case QEvent::Resize:
            return true;
         default:
            return false;
         }
      }
   }

   DeltaStepper::DeltaStepper(QObject* parent)
      : QObject(parent)
   {
      mTimer.setInterval(IDLE_INTERVAL_MS);
      connect(&mTimer, &QTimer::timeout, this, &DeltaStepper::OnTimeout);
   }

   DeltaStepper::~DeltaStepper()
   {
      Stop();
   }

   void DeltaStepper::Start()
   {
      QCoreApplication::instance()->installEventFilter(this);
      mSinceInput.start();
      mTimer.start(ACTIVE_INTERVAL_MS);
   }

   void DeltaStepper::Stop()
   {
      mTimer.stop();
      if (QCoreApplication::instance() != nullptr)
      {
         QCoreApplication::instance()->removeEventFilter(this);
      }
   }

   bool DeltaStepper::eventFilter(QObject* watched, QEvent* event)
   {
      if (IsUserActivity(event->type()))
      {
         mSinceInput.restart();
         if (mTimer.isActive() && !IsActive())
         {
            mTimer.start(ACTIVE_INTERVAL_MS);
         }
      }
      return QObject::eventFilter(watched, event);
   }

   void DeltaStepper::OnTimeout()
   {
      dtCore::System::GetInstance().Step();
      if (IsActive() && mSinceInput.elapsed() > ACTIVITY_WINDOW_MS)
      {
         mTimer.setInterval(IDLE_INTERVAL_MS);
      }
   }
}
