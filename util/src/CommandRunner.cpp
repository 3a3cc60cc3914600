/*
 * Turns argument lists into quoted command lines and back, and runs a program from either form.
 * BuildCommandLine quotes each field and wraps them all in an outer pair of quotes with padding
 * blanks. SplitCommandLine strips that outer pair, splits on blanks and tabs while honouring
 * quotes, and collapses path separators. RunProgram starts the first field with posix_spawnp,
 * waits for it and maps how it ended to a return value.
 */
#include <Kelvo/CommandRunner.h>

#include <Kelvo/StringUtils.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Kelvo
{
   namespace
   {
      // These follow the shell conventions: 127 for a program that could not be run, and 128 plus
      // the signal number for one killed by a signal.
      const int START_FAILURE = 127;
      const int SIGNAL_BASE = 128;

      bool IsBlank(char c)
      {
         return c == ' ' || c == '\t';
      }

      bool IsSeparator(char c)
      {
         return c == '\\' || c == '/';
      }

      /// The command processor's rule: a line that begins with a double quote loses
      /// it and the last double quote of the line; any text behind that stays.
      std::string StripOuterQuotes(const std::string& line)
      {
         const std::string::size_type first = line.find_first_not_of(" \t");
         if (first == std::string::npos || line[first] != '"')
         {
            return line;
         }
         const std::string::size_type last = line.find_last_of('"');
         // When the line holds only one double quote, just that opening quote goes: a quote
         // followed by abc gives abc.
         if (last == first)
         {
            return line.substr(first + 1);
         }
         // For a line made by BuildCommandLine from the fields a and b, only the inner part is
         // kept: the padding blanks and the two quoted fields.
         return line.substr(first + 1, last - first - 1) + line.substr(last + 1);
      }

      // Keeps one '/' for each run of backslashes and slashes: a, two backslashes, b gives a/b.
      std::string CollapseSeparators(const std::string& field)
      {
         std::string result;
         for (std::string::size_type i = 0; i < field.size(); ++i)
         {
            if (!IsSeparator(field[i]))
            {
               result += field[i];
            }
            else if (i == 0 || !IsSeparator(field[i - 1]))
            {
               result += '/';
            }
         }
         return result;
      }

      std::string DescribeStatus(int status)
      {
         return WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                    : "exit status " + std::to_string(WEXITSTATUS(status));
      }
   }

   std::string QuoteCommandField(const std::string& text)
   {
      // For example, the text say "hi" becomes "say ""hi""", which SplitCommandLine turns back
      // into say "hi".
      std::string field = "\"";
      for (const char c : text)
      {
         field += c;
         if (c == '"')
         {
            field += '"';
         }
      }
      return field + "\"";
   }

   std::string BuildCommandLine(const std::vector<std::string>& fields)
   {
      std::string line = "\"   ";
      for (std::size_t i = 0; i < fields.size(); ++i)
      {
         line += (i > 0 ? " " : "") + QuoteCommandField(fields[i]);
      }
      return line + "     \"";
   }

   std::string DoubleSeparators(const std::string& commandLine)
   {
      // Backslashes are doubled first, because doing slashes first would double the backslashes
      // they produce a second time; a/b becomes a, two backslashes, b.
      return ReplaceCharInString(ReplaceCharInString(commandLine, '\\', "\\\\"), '/', "\\\\");
   }

   std::vector<std::string> SplitCommandLine(const std::string& commandLine)
   {
      const std::string line = StripOuterQuotes(commandLine);
      std::vector<std::string> fields;
      std::string field;
      // inField marks that a field has started, so an empty quoted field "" still yields an empty
      // argument; quoted holds from a field's opening quote to its closing one.
      bool inField = false;
      bool quoted = false;
      for (std::string::size_type i = 0; i < line.size(); ++i)
      {
         const char c = line[i];
         if (quoted)
         {
            if (c != '"')
            {
               field += c;
            }
            else if (i + 1 < line.size() && line[i + 1] == '"')
            {
               field += '"';
               ++i;
            }
            else
            {
               quoted = false;
            }
         }
         else if (IsBlank(c))
         {
            if (inField)
            {
               // Separators are collapsed only once the whole field is complete, so a run spread
               // over quoted and unquoted parts still becomes one '/'.
               fields.push_back(CollapseSeparators(field));
               field.clear();
               inField = false;
            }
         }
         else
         {
            // A quote can also open quoting in the middle of a field: ab"c d" gives the single
            // field abc d.
            quoted = c == '"';
            if (!quoted)
            {
               field += c;
            }
            inField = true;
         }
      }
      if (inField)
      {
         fields.push_back(CollapseSeparators(field));
      }
      return fields;
   }

   int RunCommandLine(const std::string& commandLine)
   {
      return RunProgram(SplitCommandLine(commandLine));
   }

   int RunProgram(const std::vector<std::string>& arguments)
   {
      if (arguments.empty())
      {
         std::cout << "No program to run: the command line is empty." << std::endl;
         return START_FAILURE;
      }
      std::vector<char*> argv;
      for (const std::string& argument : arguments)
      {
         // argv points into the strings of arguments, which live for the whole call; posix_spawnp
         // needs the trailing null pointer.
         argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);

      // The program shares our standard output: what we wrote so far comes first.
      std::cout.flush();
      std::fflush(nullptr);

      // A bare program name is looked up on PATH, as the command processor does.
      pid_t child = 0;
      const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
      if (error != 0)
      {
         std::cout << "Program " << arguments[0] << " could not be started: " << std::strerror(error) << std::endl;
         return START_FAILURE;
      }
      int status = 0;
      // waitpid is retried when a signal interrupts it; any other error is reported with the
      // start-failure code.
      while (waitpid(child, &status, 0) < 0)
      {
         if (errno != EINTR)
         {
            std::cout << "Program " << arguments[0] << " could not be waited for: " << std::strerror(errno)
                      << std::endl;
            return START_FAILURE;
         }
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
      {
         return 0;
      }
      std::cout << "Program " << arguments[0] << " failed (" << DescribeStatus(status) << ")." << std::endl;
      // A child killed by signal 9 gives 137; a normal non-zero exit gives its own status.
      return WIFSIGNALED(status) ? SIGNAL_BASE + WTERMSIG(status) : WEXITSTATUS(status);
   }
}
