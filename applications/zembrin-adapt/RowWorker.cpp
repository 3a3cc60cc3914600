/*
 * Runs table rows through a long-lived child copy of this program, started with OPTION. Adapt
 * writes each row as one CSV line to the child's standard input and waits for ROW_DONE on
 * REPLY_DESCRIPTOR. Start and Stop share the pipe ends and the process id held in the members.
 * Stop closes the request pipe, which ends the child's input, then reaps the child. When a write
 * or a reply fails, Adapt restarts the child for the next row.
 */
#include "RowWorker.h"

#include "Csv.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

const char* const RowWorker::OPTION = "--row-worker";
const char* const RowWorker::ROW_DONE = "done\n";

namespace
{
   // The status reported when no process ran; 127 is the value shells use for a command that could
   // not be run.
   const int NOT_STARTED = 127;

   bool WriteAll(int descriptor, const std::string& text)
   {
      for (std::size_t written = 0; written < text.size();)
      {
         // Loops because write may take only part of the text; a closed reader makes write fail,
         // ending the loop with false.
         const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
         if (count < 0 && errno == EINTR)
         {
            continue;
         }
         if (count <= 0)
         {
            return false;
         }
         written += std::size_t(count);
      }
      return true;
   }

   /// Reads the worker's reply to one row; false when it ended first.
   bool ReadReply(int descriptor)
   {
      std::string reply;
      char c = 0;
      // Reads one byte at a time so that nothing past the newline is taken. Sixteen bytes without
      // a newline count as a failed row.
      while (reply.size() < 16)
      {
         const ssize_t count = read(descriptor, &c, 1);
         if (count < 0 && errno == EINTR)
         {
            continue;
         }
         if (count <= 0)
         {
            return false;
         }
         reply += c;
         if (c == '\n')
         {
            return reply == RowWorker::ROW_DONE;
         }
      }
      return false;
   }

   int ExitStatus(int waitStatus)
   {
      // A death by signal maps to 128 plus the signal number; for example, SIGSEGV (11) gives 139.
      return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
   }
}

RowWorker::RowWorker(const std::string& program)
   : mProgram(program)
{
}

RowWorker::~RowWorker()
{
   Stop();
}

bool RowWorker::Start()
{
   int requests[2];
   int replies[2];
   // O_CLOEXEC keeps these pipe ends out of the child. The dup2 actions give the child fresh
   // descriptors 0 and 3, which do not carry the flag.
   if (pipe2(requests, O_CLOEXEC) != 0)
   {
      return false;
   }
   if (pipe2(replies, O_CLOEXEC) != 0)
   {
      close(requests[0]);
      close(requests[1]);
      return false;
   }
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
   posix_spawn_file_actions_adddup2(&actions, replies[1], REPLY_DESCRIPTOR);
   // The run ignores SIGPIPE to notice a dead worker; the worker must not.
   posix_spawnattr_t attributes;
   posix_spawnattr_init(&attributes);
   sigset_t defaults;
   sigemptyset(&defaults);
   sigaddset(&defaults, SIGPIPE);
   posix_spawnattr_setsigdefault(&attributes, &defaults);
   posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
   std::string option = OPTION;
   char* argv[] = {mProgram.data(), option.data(), nullptr};
   const int started = posix_spawn(&mProcess, mProgram.c_str(), &actions, &attributes, argv, environ);
   posix_spawn_file_actions_destroy(&actions);
   posix_spawnattr_destroy(&attributes);
   // The parent drops the child's ends so that the child's exit gives end of file on mReplies and
   // a failed write on mRequests.
   close(requests[0]);
   close(replies[1]);
   mRequests = requests[1];
   mReplies = replies[0];
   if (started != 0)
   {
      mProcess = -1;
      Stop();
      return false;
   }
   return true;
}

int RowWorker::Stop()
{
   for (int* descriptor : {&mRequests, &mReplies})
   {
      if (*descriptor >= 0)
      {
         close(*descriptor);
         *descriptor = -1;
      }
   }
   int status = 0;
   if (mProcess > 0)
   {
      while (waitpid(mProcess, &status, 0) < 0 && errno == EINTR)
      {
      }
      mProcess = -1;
      return ExitStatus(status);
   }
   return NOT_STARTED;
}

bool RowWorker::Adapt(const std::vector<std::string>& arguments, int& exitStatus)
{
   exitStatus = 0;
   const std::string request = Csv::Format(arguments) + "\n";
   // A worker that ended between rows took no row with it: it starts afresh.
   bool sent = mProcess >= 0 && WriteAll(mRequests, request);
   if (!sent)
   {
      Stop();
      if (!Start())
      {
         exitStatus = NOT_STARTED;
         return false;
      }
      sent = WriteAll(mRequests, request);
   }
   if (!sent || !ReadReply(mReplies))
   {
      exitStatus = Stop();
      return false;
   }
   return true;
}
