#ifndef ZEMBRIN_ADAPT_POPULATIONRUN_H
#define ZEMBRIN_ADAPT_POPULATIONRUN_H

#include "CommandLine.h"
#include "Summary.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

/// Adapts one figure per table row, several rows at once, each in a process
/// of its own (a figure that crashes or hangs its process takes no other row
/// with it). A row's files are made in a hidden folder and renamed into
/// DIR/ID only when complete, with the row's summary line inside, so a run
/// that was stopped can skip what is done.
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

   bool ReadTable(std::vector<Row>& rows, std::string& error) const;
   Row MakeRow(int number, const std::vector<std::string>& columns, const std::vector<std::string>& cells) const;
   bool ChooseShard(std::string& error);
   /// ran tells whether a process was started for the row.
   SummaryRow Adapt(const Row& row, bool& ran) const;
   bool Resumable(const Row& row, SummaryRow& result) const;
   void Finish(const Row& row, SummaryRow& result, const std::string& partial) const;
   void ShowProgress(std::size_t done, std::size_t total, std::size_t adaptedNow);

   const CommandLine& mLine;
   int mShardIndex;
   int mShardCount;
   std::string mOutDir;
   std::string mProgram;
   bool mTerminal;
   std::mutex mMutex;
   std::chrono::steady_clock::time_point mStart;
};

/// Environment variable through which a table run tells its row processes its
/// process id: a row whose runner is gone before it could ask to be ended with
/// it stops at once.
extern const char* const ROW_RUNNER_VARIABLE;

#endif
