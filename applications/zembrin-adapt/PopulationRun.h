#ifndef ZEMBRIN_ADAPT_POPULATIONRUN_H
#define ZEMBRIN_ADAPT_POPULATIONRUN_H

#include "CommandLine.h"
#include "Summary.h"

#include "Csv.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class RowWorker;

/// Adapts one figure per table row, several rows at once in worker processes
/// that each take many rows and read each input once (a figure that crashes
/// its process fails its row alone; the process is started afresh). Rows are
/// read from the table as workers ask for them and the summary is written as
/// they finish, so the run's memory does not grow with the table. A row's
/// files are made in a hidden folder and renamed into DIR/ID only when
/// complete, with the row's summary line inside, so a run that was stopped
/// can skip what is done.
class PopulationRun
{
public:
   explicit PopulationRun(const CommandLine& line);

   /// 0 when every row of this run's share was adapted, 1 when any failed or
   /// the table could not be read, 2 for a shard request that makes no sense.
   int Run();

private:
   struct Row
   {
      int number = 0;
      std::string id;
      /// The options of the row's process, or why the row cannot be run.
      std::vector<std::string> arguments;
      std::string problem;
   };

   bool OpenTable(std::string& error);
   /// The next row of this run's share; false at the table's end or (with
   /// mTableError set) where the table cannot be read on.
   bool NextRow(Row& row);
   Row MakeRow(int number, const std::vector<std::string>& cells) const;
   bool ChooseShard(std::string& error);
   /// ran tells whether a worker adapted the row.
   SummaryRow Adapt(const Row& row, RowWorker& worker, bool& ran) const;
   bool Resumable(const Row& row, SummaryRow& result) const;
   void Finish(const Row& row, SummaryRow& result, const std::string& partial) const;
   void ShowProgress(std::size_t done, std::size_t adaptedNow);

   const CommandLine& mLine;
   int mShardIndex;
   int mShardCount;
   std::string mOutDir;
   std::string mProgram;
   bool mTerminal;
   std::mutex mMutex;
   std::chrono::steady_clock::time_point mStart;
   // The table as it is read; guarded by mMutex.
   std::ifstream mTable;
   Csv::Record mColumns;
   int mRowNumber = 0;
   std::set<std::string> mIds;
   std::string mTableError;
};

/// Environment variable through which a table run tells its row processes its
/// process id: a row whose runner is gone before it could ask to be ended with
/// it stops at once.
extern const char* const ROW_RUNNER_VARIABLE;

#endif
