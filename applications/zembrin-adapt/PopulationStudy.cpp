/*
 * Turns a named population's statistics into one target row per figure. With no output folder the
 * table is printed, or written to --output. With an output folder it is written as
 * DIR/targets.csv, run through PopulationRun exactly as a table run, and described by
 * PopulationReport. The run's exit status is returned unless the report cannot be written.
 */
#include "PopulationStudy.h"

#include "PopulationReport.h"
#include "PopulationRun.h"
#include "PopulationTargets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace
{
   const int FAILED = 1;
   const int USAGE_ERROR = 2;
   const char* const TARGETS = "targets.csv";

   /// Written beside and renamed into place: the shards of one run each write
   /// the same table and read it, and none may read another's half table.
   bool WriteTable(const std::string& path, const std::vector<PopulationTargets::Figure>& figures,
                   const CommandLine& line)
   {
      // The process id keeps shards writing at once from sharing one temporary file. The rename
      // replaces the table only after it was written whole, and any failure removes the temporary
      // file.
      const std::string partial = path + "." + std::to_string(getpid());
      std::ofstream out(partial);
      PopulationTargets::WriteTable(figures, line, out);
      out.close();
      std::error_code error;
      if (out)
      {
         fs::rename(partial, path, error);
      }
      if (!out || error)
      {
         fs::remove(partial, error);
         return false;
      }
      return true;
   }
}

PopulationStudy::PopulationStudy(const CommandLine& line)
   : mLine(line)
{
}

int PopulationStudy::Run()
{
   PopulationTargets targets;
   std::vector<PopulationTargets::Figure> figures;
   std::string error;
   if (!targets.Load(mLine.population, error) || !targets.MakeFigures(mLine, figures, error))
   {
      std::cerr << "zembrin-adapt: " << error << std::endl;
      return USAGE_ERROR;
   }
   if (mLine.outDir.empty())
   {
      if (mLine.output.empty())
      {
         PopulationTargets::WriteTable(figures, mLine, std::cout);
         return 0;
      }
      if (!WriteTable(mLine.output, figures, mLine))
      {
         std::cerr << "zembrin-adapt: " << mLine.output << ": could not be written" << std::endl;
         return FAILED;
      }
      return 0;
   }
   std::error_code ignored;
   fs::create_directories(mLine.outDir, ignored);
   // A copy of the command line, so options such as jobs, shards and resume carry over to the
   // table run, switched to table mode on the file just written.
   CommandLine table = mLine;
   table.mode = CommandLine::ADAPT_TABLE;
   table.table = (fs::path(mLine.outDir) / TARGETS).string();
   if (!WriteTable(table.table, figures, mLine))
   {
      std::cerr << "zembrin-adapt: " << table.table << ": could not be written" << std::endl;
      return FAILED;
   }
   const int status = PopulationRun(table).Run();
   // The report is written even when rows failed; their status still decides the exit code.
   PopulationReport report(table, targets);
   if (!report.Write(figures, error))
   {
      std::cerr << "zembrin-adapt: " << error << std::endl;
      return FAILED;
   }
   std::cout << "Report: " << (fs::path(mLine.outDir) / PopulationReport::FileName()).string() << std::endl;
   return status;
}
