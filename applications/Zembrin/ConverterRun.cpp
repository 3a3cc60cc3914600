#include "ConverterRun.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace
{
   const double DEFAULT_TIME_LIMIT = 120.0;
   /// A day: longer limits would overflow the timer's milliseconds.
   const double MAXIMUM_TIME_LIMIT = 24.0 * 3600.0;

   /// Ends the program and everything it started (its process group).
   void EndProcessGroup(QProcess& process)
   {
      if (process.state() != QProcess::NotRunning)
      {
         kill(-pid_t(process.processId()), SIGKILL);
         process.waitForFinished(-1);
      }
   }
}

ConverterRun::ConverterRun(const std::vector<std::string>& arguments)
   : mArguments(arguments)
   , mExitStatus(-1)
{
}

double ConverterRun::GetTimeLimit()
{
   bool valid = false;
   const double seconds = qEnvironmentVariable("ZEMBRIN_CONVERTER_TIME_LIMIT").toDouble(&valid);
   return valid && seconds > 0.0 ? std::min(seconds, MAXIMUM_TIME_LIMIT) : DEFAULT_TIME_LIMIT;
}

ConverterRun::Outcome ConverterRun::Run(const QString& step)
{
   if (mArguments.empty())
   {
      return NOT_STARTED;
   }
   QProcess process;
   process.setProgram(QString::fromStdString(mArguments.front()));
   QStringList arguments;
   for (auto argument = mArguments.begin() + 1; argument != mArguments.end(); ++argument)
   {
      arguments.append(QString::fromStdString(*argument));
   }
   process.setArguments(arguments);
   // The converter's messages belong on the console, as when it runs by itself.
   process.setProcessChannelMode(QProcess::ForwardedChannels);
   process.setChildProcessModifier([]() { setpgid(0, 0); });
   process.start();
   if (!process.waitForStarted(-1))
   {
      return NOT_STARTED;
   }

   QProgressDialog progress(step, QApplication::translate("ConverterRun", "Cancel"), 0, 0,
                            QApplication::activeWindow());
   progress.setWindowTitle("Zembrin");
   // Nothing else may start while the converter writes.
   progress.setWindowModality(Qt::ApplicationModal);
   progress.setMinimumDuration(0);
   QEventLoop loop;
   QTimer limit;
   limit.setSingleShot(true);
   Outcome outcome = FINISHED;
   QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
   QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&outcome, &loop]() {
      outcome = CANCELLED;
      loop.quit();
   });
   QObject::connect(&limit, &QTimer::timeout, &loop, [&outcome, &loop]() {
      outcome = TIMED_OUT;
      loop.quit();
   });
   progress.show();
   limit.start(int(GetTimeLimit() * 1000.0));
   // The window answers meanwhile: no wait cursor over the Cancel button.
   QApplication::setOverrideCursor(Qt::ArrowCursor);
   if (process.state() == QProcess::Running)
   {
      loop.exec();
   }
   QApplication::restoreOverrideCursor();
   EndProcessGroup(process);
   if (outcome != FINISHED)
   {
      return outcome;
   }
   mExitStatus = process.exitCode();
   return process.exitStatus() == QProcess::NormalExit ? FINISHED : ENDED_BY_SIGNAL;
}
