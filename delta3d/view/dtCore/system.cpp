/*
 * A process-wide frame driver. Start arms it; each Step measures the real time since the previous
 * step and passes it to every registered application; Stop turns Step into a no-op.
 */
#include <dtCore/system.h>

#include <dtABC/application.h>

#include <algorithm>

namespace dtCore
{
   System::System()
      : mRunning(false)
      , mFirstStep(true)
      , mLastStep(0)
   {
   }

   System& System::GetInstance()
   {
      static System instance;
      return instance;
   }

   void System::Start()
   {
      mRunning = true;
      mFirstStep = true;
   }

   void System::Stop()
   {
      mRunning = false;
   }

   void System::Step()
   {
      if (!mRunning)
      {
         return;
      }
      const osg::Timer_t now = osg::Timer::instance()->tick();
      // The first step after Start reports 0 s rather than the time since an earlier run or since
      // construction.
      const double deltaSeconds = mFirstStep ? 0.0 : osg::Timer::instance()->delta_s(mLastStep, now);
      mFirstStep = false;
      mLastStep = now;
      for (dtABC::Application* application : mApplications)
      {
         application->Step(deltaSeconds);
      }
   }

   void System::AddApplication(dtABC::Application* application)
   {
      mApplications.push_back(application);
   }

   void System::RemoveApplication(dtABC::Application* application)
   {
      // Erase-remove drops every entry equal to the pointer, so duplicates go as well.
      mApplications.erase(std::remove(mApplications.begin(), mApplications.end(), application),
                          mApplications.end());
   }
}
