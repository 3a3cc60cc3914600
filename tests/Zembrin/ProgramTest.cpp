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

   pid_t StartEditor()
   {
      const pid_t pid = fork();
      if (pid == 0)
      {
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
