#ifndef DTCORE_SYSTEM_H
#define DTCORE_SYSTEM_H

#include <osg/Timer>

#include <vector>

namespace dtABC
{
   class Application;
}

namespace dtCore
{
   /// Advances every application of the process by one frame per Step, while
   /// started. Something outside (dtQt::DeltaStepper, a test) calls Step.
   class System
   {
   public:
      static System& GetInstance();

      void Start();
      void Stop();
      bool IsRunning() const { return mRunning; }

      /// One frame of every application, with the real time since the previous
      /// step (0 for the first). Does nothing while stopped.
      void Step();

      /// Applications add themselves on construction and leave on destruction.
      void AddApplication(dtABC::Application* application);
      void RemoveApplication(dtABC::Application* application);

   private:
      System();
      System(const System&) = delete;
      System& operator=(const System&) = delete;

      std::vector<dtABC::Application*> mApplications;
      bool mRunning;
      bool mFirstStep;
      osg::Timer_t mLastStep;
   };
}

#endif
