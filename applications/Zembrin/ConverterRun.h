#ifndef CONVERTERRUN_H
#define CONVERTERRUN_H

#include <QByteArray>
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
   /// positive number, else the user's preference, else two minutes; at most
   /// a day.
   static double GetTimeLimit();
   /// Keeps the user's time limit in the settings.
   static void SetPreferredTimeLimit(double seconds);
   /// A day: longer limits would overflow the timer's milliseconds.
   static constexpr double MAXIMUM_TIME_LIMIT = 24.0 * 3600.0;
   /// The end of what the run wrote on its standard output and error (which
   /// reach the console as well): its last few lines.
   std::string GetOutputTail() const;

private:
   /// Keeps the run's output: the end of it, where a failure is told.
   void KeepOutput(const QByteArray& output);

   std::vector<std::string> mArguments;
   int mExitStatus;
   QByteArray mOutput;
};

#endif
