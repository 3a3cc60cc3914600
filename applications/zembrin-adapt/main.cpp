// zembrin-adapt: adapts figures without the editor (see CommandLine.cpp for
// the options).
#include "CommandLine.h"
#include "Csv.h"
#include "FigureAdaptation.h"
#include "PopulationRun.h"
#include "PopulationStudy.h"
#include "RowWorker.h"
#include "SourceCache.h"
#include "Summary.h"

#include <Kelvo/Paths.h>
#include <Ostrel/DescriptionFiles.h>

#include <dtUtil/log.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

namespace
{
   const int BAD_INPUT = 1;
   const int USAGE_ERROR = 2;

   /// The data folder lies in the working directory, or else beside the
   /// program, so that it runs from anywhere (a batch job's folder).
   void FindData()
   {
      std::error_code error;
      if (std::filesystem::is_directory("zembrin_data", error))
      {
         Kelvo::SetGlobalPaths();
         return;
      }
      const std::filesystem::path home = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
      if (error || !std::filesystem::is_directory(home / "zembrin_data", error))
      {
         Kelvo::SetGlobalPaths();
         return;
      }
      Kelvo::SetGlobalPaths(home.string());
      // The description table was filled from the working directory at start.
      Ostrel::GetDescriptionFileTable() = {Kelvo::GetRamsisBoneRegionPath(), Kelvo::GetKorimoBoneRegionPath()};
   }

   /// A table row's process writes everything into its row's log files.
   void DivertOutput(const std::string& file)
   {
      const int target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (target >= 0)
      {
         dup2(target, STDOUT_FILENO);
         dup2(target, STDERR_FILENO);
         close(target);
      }
      dtUtil::Log::GetInstance().SetLogFile(file + ".zembrin_log.txt");
   }

   /// The outcome of a table row's process, read by PopulationRun.
   void WriteStatus(const std::string& file, const FigureAdaptation& adaptation, bool adapted)
   {
      std::ofstream status(file);
      if (!adapted)
      {
         status << "error=" << adaptation.Problem() << "\n";
         return;
      }
      const AccuracyReport& report = *adaptation.Report();
      status << std::setprecision(9) << "ok\nstature=" << report.Stature() << "\nweight=" << report.Weight()
             << "\nseam_gap=" << report.LargestSeamGap() << "\n";
   }

   int AdaptOne(const CommandLine& line, SourceCache* cache = nullptr)
   {
      if (!line.statusFile.empty())
      {
         // A table row's process ends with the run that started it: a
         // stopped run leaves nothing working behind. A runner that died
         // before this line sends no signal, so check that it still lives.
         prctl(PR_SET_PDEATHSIG, SIGTERM);
         const char* runner = std::getenv(ROW_RUNNER_VARIABLE);
         if (runner != nullptr && std::to_string(getppid()) != runner)
         {
            return 1;
         }
      }
      if (!line.logFile.empty())
      {
         DivertOutput(line.logFile);
      }
      FigureAdaptation adaptation(line, cache);
      const bool adapted = adaptation.Run();
      if (!adapted)
      {
         std::cerr << "zembrin-adapt: " << adaptation.Problem() << std::endl;
      }
      else if (line.json)
      {
         adaptation.Report()->PrintJson(std::cout);
      }
      else if (line.report)
      {
         adaptation.Report()->PrintText(std::cout);
      }
      if (!line.statusFile.empty())
      {
         WriteStatus(line.statusFile, adaptation, adapted);
      }
      // A table row's process reports through its status file; its own
      // status tells only whether it could report.
      return adapted || !line.statusFile.empty() ? 0 : BAD_INPUT;
   }

   /// A table run's worker: one row per line of standard input (the options
   /// of a one-figure run as a CSV record), each inputs read once.
   int ServeRows()
   {
      SourceCache cache;
      Csv::Record request;
      std::string error;
      while (Csv::ReadRecord(std::cin, request, error))
      {
         CommandLine line;
         if (!line.Parse(request, error) || line.mode != CommandLine::ADAPT_ONE || line.statusFile.empty() ||
             AdaptOne(line, &cache) != 0)
         {
            return USAGE_ERROR;
         }
         const std::size_t length = std::strlen(RowWorker::ROW_DONE);
         if (write(RowWorker::REPLY_DESCRIPTOR, RowWorker::ROW_DONE, length) != ssize_t(length))
         {
            return BAD_INPUT;
         }
      }
      return 0;
   }
}

int main(int argc, char** argv)
{
   FindData();
   CommandLine line;
   std::string error;
   if (!line.Parse(std::vector<std::string>(argv + 1, argv + argc), error))
   {
      std::cerr << "zembrin-adapt: " << error << "\nTry 'zembrin-adapt --help'." << std::endl;
      return USAGE_ERROR;
   }
   switch (line.mode)
   {
   case CommandLine::HELP:
      std::cout << CommandLine::Usage();
      return 0;
   case CommandLine::VERSION:
      std::cout << "zembrin-adapt " << ZEMBRIN_VERSION << std::endl;
      return 0;
   case CommandLine::ADAPT_ONE:
      return AdaptOne(line);
   case CommandLine::ADAPT_TABLE:
      return PopulationRun(line).Run();
   case CommandLine::MERGE:
      return Summary::Merge(line.mergeDir);
   case CommandLine::POPULATION:
      return PopulationStudy(line).Run();
   case CommandLine::ROW_WORKER:
      return ServeRows();
   }
   return USAGE_ERROR;
}
