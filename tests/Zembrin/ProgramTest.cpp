// The program itself, started as a user starts it, from the staged installation.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

   /// Starts the staged editor; on the given Qt platform when there is one,
   /// with the file given when there is one.
   pid_t StartEditor(const char* platform = nullptr, const char* file = nullptr)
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
            execl(ZEMBRIN_STAGE_DIR "/Zembrin", "Zembrin", file, static_cast<char*>(nullptr));
         }
         _exit(127);
      }
      return pid;
   }

   /// Starts a program with its arguments; its standard output goes to output
   /// when one is given.
   pid_t Start(const std::vector<std::string>& arguments, int output = -1)
   {
      const pid_t pid = fork();
      if (pid == 0)
      {
         if (output >= 0)
         {
            dup2(output, STDOUT_FILENO);
         }
         std::vector<char*> argv;
         for (const std::string& argument : arguments)
         {
            argv.push_back(const_cast<char*>(argument.c_str()));
         }
         argv.push_back(nullptr);
         execvp(argv[0], argv.data());
         _exit(127);
      }
      return pid;
   }

   /// What a program writes on its standard output, once it has ended.
   std::string Output(const std::vector<std::string>& arguments)
   {
      int pipeEnds[2];
      if (pipe(pipeEnds) != 0)
      {
         return std::string();
      }
      const pid_t pid = Start(arguments, pipeEnds[1]);
      close(pipeEnds[1]);
      std::string text;
      char buffer[256];
      for (ssize_t got = read(pipeEnds[0], buffer, sizeof buffer); got > 0; got = read(pipeEnds[0], buffer, sizeof buffer))
      {
         text.append(buffer, std::size_t(got));
      }
      close(pipeEnds[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      return text;
   }

   /// True when a program of that name lies in a folder of PATH.
   bool Installed(const char* program)
   {
      std::istringstream path(getenv("PATH") != nullptr ? getenv("PATH") : "");
      std::string folder;
      while (std::getline(path, folder, ':'))
      {
         if (access((folder + "/" + program).c_str(), X_OK) == 0)
         {
            return true;
         }
      }
      return false;
   }

   void End(pid_t pid)
   {
      if (pid > 0)
      {
         kill(pid, SIGTERM);
         int status = 0;
         waitpid(pid, &status, 0);
      }
   }

   /// A small screen of its own (an X server with a window manager) for as
   /// long as the object lives; DISPLAY names it meanwhile.
   class SmallScreen
   {
   public:
      SmallScreen(const char* size)
         : mPreviousDisplay(getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "")
      {
         int pipeEnds[2];
         if (pipe(pipeEnds) != 0)
         {
            return;
         }
         // The server picks a free display and tells its number on that pipe.
         mServer = Start({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", size, "-nolisten", "tcp"});
         close(pipeEnds[1]);
         char number[16] = {};
         const ssize_t got = read(pipeEnds[0], number, sizeof number - 1);
         close(pipeEnds[0]);
         if (got <= 0)
         {
            return;
         }
         setenv("DISPLAY", (":" + std::to_string(std::atoi(number))).c_str(), 1);
         mWindowManager = Start({"openbox"});
         std::this_thread::sleep_for(std::chrono::seconds(1));
      }

      ~SmallScreen()
      {
         End(mWindowManager);
         End(mServer);
         setenv("DISPLAY", mPreviousDisplay.c_str(), 1);
      }

      bool Ready() const { return mWindowManager > 0; }

   private:
      std::string mPreviousDisplay;
      pid_t mServer = -1;
      pid_t mWindowManager = -1;
   };

   /// A number of xwininfo's report ("Width: 921"); -1 when it is not there.
   int Reported(const std::string& report, const std::string& name)
   {
      const std::string::size_type at = report.find(name + ":");
      return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + name.size() + 1);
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

TEST(ZembrinProgramTest, OpensWhollyOnASmallScreenUnderAWindowManager)
{
   for (const char* program : {"Xvfb", "openbox", "xwininfo"})
   {
      if (!Installed(program))
      {
         GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh installs it)";
      }
   }
   SmallScreen screen("1024x768x24");
   ASSERT_TRUE(screen.Ready());
   // A settings folder of its own: the window opens as on a first start.
   char settings[] = "/tmp/zembrin-settings-XXXXXX";
   ASSERT_NE(mkdtemp(settings), nullptr);
   setenv("XDG_CONFIG_HOME", settings, 1);
   const pid_t editor = StartEditor(nullptr, "zembrin_data/retarget_model/avatar.xml");
   unsetenv("XDG_CONFIG_HOME");
   std::string geometry;
   for (int waited = 0; waited < 60 && Reported(geometry, "Width") <= 0; ++waited)
   {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      geometry = Output({"xwininfo", "-name", "avatar.xml \u2014 Zembrin"});
   }
   End(editor);
   Output({"rm", "-rf", settings});
   const int x = Reported(geometry, "Absolute upper-left X");
   const int y = Reported(geometry, "Absolute upper-left Y");
   const int width = Reported(geometry, "Width");
   const int height = Reported(geometry, "Height");
   ASSERT_GT(width, 0) << "no window titled after the file: " << geometry;
   // The whole window on the screen, at most 90 % of it.
   EXPECT_GE(x, 0) << geometry;
   EXPECT_GE(y, 0) << geometry;
   EXPECT_LE(x + width, 1024) << geometry;
   EXPECT_LE(y + height, 768) << geometry;
   EXPECT_LE(width, 0.9 * 1024 + 1) << geometry;
   EXPECT_LE(height, 0.9 * 768 + 1) << geometry;
}
