/*
 * Runs an external converter as a child process in a process group of its own, echoing its merged
 * output to stdout and keeping the last 4096 bytes of it. Run shows an application-modal progress
 * dialog and spins a local event loop until the process finishes, the user cancels or a
 * single-shot timer fires, and the first of these sets the outcome. Afterwards the whole group is
 * killed if still running and the remaining output is read. Only a finished run records its exit
 * code. The time limit comes from an environment variable, then QSettings, then a default.
 */
#include "ConverterRun.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
   const double DEFAULT_TIME_LIMIT = 120.0;
   const char* const TIME_LIMIT_KEY = "converterTimeLimit";
   /// Output kept, and lines of it shown, at most.
   const int KEPT_OUTPUT_BYTES = 4096;
   const int SHOWN_OUTPUT_LINES = 4;

   /// Ends the program and everything it started (its process group).
   void EndProcessGroup(QProcess& process)
   {
      if (process.state() != QProcess::NotRunning)
      {
         // A negative pid addresses the process group that setpgid in Run created, so programs the
         // converter started die with it; the wait then reaps it.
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
   double seconds = qEnvironmentVariable("ZEMBRIN_CONVERTER_TIME_LIMIT").toDouble(&valid);
   if (!valid || !(seconds > 0.0))
   {
      seconds = QSettings().value(TIME_LIMIT_KEY).toDouble(&valid);
   }
   // A non-positive environment value falls back to the settings. A positive result is capped, so
   // 200000 seconds becomes 86400, and anything else gives 120.
   return valid && seconds > 0.0 ? std::min(seconds, MAXIMUM_TIME_LIMIT) : DEFAULT_TIME_LIMIT;
}

void ConverterRun::SetPreferredTimeLimit(double seconds)
{
   QSettings().setValue(TIME_LIMIT_KEY, seconds);
}

void ConverterRun::KeepOutput(const QByteArray& output)
{
   std::fwrite(output.constData(), 1, std::size_t(output.size()), stdout);
   std::fflush(stdout);
   mOutput += output;
   if (mOutput.size() > KEPT_OUTPUT_BYTES)
   {
      mOutput = mOutput.right(KEPT_OUTPUT_BYTES);
   }
}

std::string ConverterRun::GetOutputTail() const
{
   QStringList lines = QString::fromLocal8Bit(mOutput).split('\n', Qt::SkipEmptyParts);
   // Drops leading lines until at most the last four non-empty lines remain.
   while (lines.size() > SHOWN_OUTPUT_LINES)
   {
      lines.removeFirst();
   }
   return lines.join('\n').trimmed().toStdString();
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
   // The converter's messages reach the console, as when it runs by itself,
   // and the end of them tells the user why a conversion failed.
   process.setProcessChannelMode(QProcess::MergedChannels);
   QObject::connect(&process, &QProcess::readyReadStandardOutput,
                    [this, &process]() { KeepOutput(process.readAllStandardOutput()); });
   // Runs in the child before exec, making it the leader of a new group.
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
   // The process may have ended before the loop starts, and its finished signal would then never
   // quit the loop.
   if (process.state() == QProcess::Running)
   {
      loop.exec();
   }
   QApplication::restoreOverrideCursor();
   EndProcessGroup(process);
   // Reads output still buffered after the loop ended, including after a cancel or timeout killed
   // the group.
   KeepOutput(process.readAllStandardOutput());
   // Cancelled and timed-out runs leave mExitStatus at -1 or at its earlier value.
   if (outcome != FINISHED)
   {
      return outcome;
   }
   mExitStatus = process.exitCode();
   return process.exitStatus() == QProcess::NormalExit ? FINISHED : ENDED_BY_SIGNAL;
}
