// The program itself, started as a user starts it, from the staged installation.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
   /// CPU time (user + system) the process has used, in seconds.
   double CpuSeconds(pid_t pid)
   {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // After the command name (in parentheses) come the state and then the
      // fields up to utime and stime, the 14th and 15th of the line.
      std::istringstream fields(line.substr(line.rfind(')') + 2));
      std::string field;
      double ticks = 0.0;
      for (int index = 3; index <= 15 && fields >> field; ++index)
      {
         ticks += index >= 14 ? std::stod(field) : 0.0;
      }
      return ticks / double(sysconf(_SC_CLK_TCK));
   }

   bool IsRunning(pid_t pid)
   {
      int status = 0;
      return waitpid(pid, &status, WNOHANG) == 0;
   }

   /// Starts the staged editor; on the given Qt platform when there is one.
   pid_t StartEditor(const char* platform = nullptr)
   {
      const pid_t pid = fork();
      if (pid == 0)
      {
         if (platform != nullptr)
         {
            setenv("QT_QPA_PLATFORM", platform, 1);
         }
         if (chdir(ZEMBRIN_STAGE_DIR) == 0)
         {
            execl(ZEMBRIN_STAGE_DIR "/Zembrin", "Zembrin", static_cast<char*>(nullptr));
         }
         _exit(127);
      }
      return pid;
   }
}

TEST(ZembrinProgramTest, StartsAndStaysQuietWhenIdle)
{
   const pid_t editor = StartEditor();
   ASSERT_GT(editor, 0);
   // Start-up draws the first frames; after that nobody touches the editor.
   std::this_thread::sleep_for(std::chrono::seconds(4));
   ASSERT_TRUE(IsRunning(editor)) << "the editor ended during start-up";

   const double before = CpuSeconds(editor);
   const auto start = std::chrono::steady_clock::now();
   std::this_thread::sleep_for(std::chrono::seconds(5));
   const double used = CpuSeconds(editor) - before;
   const double share = used / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   std::cout << "Idle editor CPU: " << 100.0 * share << " % of one core" << std::endl;
   // Frames while idle are throttled; a busy loop would use the whole core.
   EXPECT_LT(share, 0.5);
   EXPECT_TRUE(IsRunning(editor));

   kill(editor, SIGTERM);
   int status = 0;
   waitpid(editor, &status, 0);
}

TEST(ZembrinProgramTest, EndsWithAnErrorWhereThePlatformCannotShowOpenGLViews)
{
   // Both platforms used to crash when the main window was shown.
   for (const char* platform : {"minimal", "offscreen"})
   {
      const pid_t editor = StartEditor(platform);
      ASSERT_GT(editor, 0);
      int status = 0;
      pid_t ended = 0;
      for (int waited = 0; waited < 600 && ended == 0; ++waited)
      {
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         ended = waitpid(editor, &status, WNOHANG);
      }
      if (ended == 0)
      {
         kill(editor, SIGKILL);
         waitpid(editor, &status, 0);
         FAIL() << platform << ": the editor kept running without views";
      }
      ASSERT_TRUE(WIFEXITED(status)) << platform << ": ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 1) << platform;
   }
}
