#ifndef CONVERTERRUN_H
#define CONVERTERRUN_H

#include <QString>

#include <string>
#include <vector>

/// One run of the converter while the event loop goes on: a modal progress
/// dialog names the step and offers Cancel, and a run that takes longer than
/// the time limit is ended. The converter runs in a process group of its own,
/// so that ending it ends the python it started as well.
class ConverterRun
{
public:
   enum Outcome
   {
      FINISHED,    ///< ended by itself; GetExitStatus tells how
      NOT_STARTED, ///< the program could not be started
      ENDED_BY_SIGNAL,
      CANCELLED,
      TIMED_OUT
   };

   /// The program and its arguments, as SplitCommandLine gives them.
   explicit ConverterRun(const std::vector<std::string>& arguments);

   /// Runs the program to its end, its cancellation or its time limit.
   Outcome Run(const QString& step);
   /// The exit status of a FINISHED run.
   int GetExitStatus() const { return mExitStatus; }
   /// Seconds a run may take: ZEMBRIN_CONVERTER_TIME_LIMIT when it holds a
   /// positive number (at most a day), otherwise two minutes.
   static double GetTimeLimit();

private:
   std::vector<std::string> mArguments;
   int mExitStatus;
};

#endif
