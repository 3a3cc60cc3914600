/*
 * Adapts every row of one shard of a table, each in a worker process. Run chooses the shard from
 * the command line or the SLURM array variables, opens the table and checks its header, then
 * starts several threads that each own one RowWorker. A thread takes its next row through NextRow
 * under mMutex; NextRow builds the row's process arguments with MakeRow. The thread then adapts
 * the row outside the lock through Adapt. Adapt skips a row already done when resuming, otherwise
 * runs the worker with a status file and a log, reads the status back and moves the row's folder
 * into place with Finish. Results go to the summary stream under the lock; the table's reading
 * state is touched only there.
 */
#include "PopulationRun.h"

#include "Csv.h"
#include "RowWorker.h"

#include <Kelvo/StringUtils.h>
#include <Morvex/MeasureTargetSolver.h>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace
{
   // Run's exit statuses, as the header states them: FAILED for failed rows or files that cannot
   // be read or written, USAGE_ERROR for a shard request that names no shard.
   const int FAILED = 1;
   const int USAGE_ERROR = 2;
   // Each finished row folder holds this one-line record, which Resumable reads back to skip the
   // row.
   const char* const ROW_RECORD = "adaptation.csv";
   const char* const CHARACTER_FILE = "avatar.xml";
   // Rows in progress live in DIR/.partial/ID; CheckId refuses ids starting with '.', so no row
   // can be named after this folder or step outside DIR.
   const char* const WORK_FOLDER = ".partial";
   const char* const LOG_FOLDER = "logs";

   // A non-empty cell in these columns becomes "--column cell"; an empty cell is left out, so the
   // row's process keeps its default.
   const std::set<std::string> VALUE_COLUMNS = {"height", "total-volume", "torso-volume", "torso-region",
                                                "torso-axes", "weight"};
   // A cell in these columns holds several values separated by ';', each passed as its own option.
   const std::set<std::string> LIST_COLUMNS = {"cut", "point"};

   // The affinity mask counts only the CPUs this process may run on, as under a batch scheduler or
   // taskset. hardware_concurrency may return 0, hence the floor of 1.
   int Processors()
   {
      cpu_set_t set;
      if (sched_getaffinity(0, sizeof set, &set) == 0)
      {
         return std::max(1, CPU_COUNT(&set));
      }
      return std::max(1u, std::thread::hardware_concurrency());
   }

   // Items keep their own surrounding spaces; only items that are empty or all spaces and tabs are
   // dropped. "a;;b" gives "a" and "b": the middle item is empty, and because start may reach
   // cell.size() the item after the last ';' is still read. An empty cell gives no items.
   std::vector<std::string> SplitList(const std::string& cell)
   {
      std::vector<std::string> items;
      std::string::size_type start = 0;
      while (start <= cell.size())
      {
         const std::string::size_type end = std::min(cell.find(';', start), cell.size());
         const std::string item = cell.substr(start, end - start);
         if (item.find_first_not_of(" \t") != std::string::npos)
         {
            items.push_back(item);
         }
         start = end + 1;
      }
      return items;
   }

   // Empty when the id can name DIR/ID. Otherwise it gives the reason: a '/', a leading '.' (which
   // covers ".", ".." and the work folder), the log folder's name, or any id starting with
   // "summary".
   std::string CheckId(const std::string& id)
   {
      if (id.empty())
      {
         return "the row has no id";
      }
      if (id[0] == '.' || id.find('/') != std::string::npos || id == LOG_FOLDER || id.rfind("summary", 0) == 0)
      {
         return "the id " + id + " cannot name an output folder (no '/', no leading '.', not logs or summary...)";
      }
      return std::string();
   }

   /// A measure as the summary shows it: to the micrometre, empty when the
   /// figure lacks it.
   std::string Measured(const std::string& value)
   {
      // An empty or non-numeric value, as from a key the status file lacked, gives an empty cell
      // rather than 0.
      double number = 0.0;
      if (!Kelvo::ReadNumber(value, number))
      {
         return std::string();
      }
      char text[32];
      std::snprintf(text, sizeof text, "%.6f", number);
      return text;
   }

   SummaryRow Failed(const std::string& id, int number, const std::string& message)
   {
      SummaryRow result;
      result.row = number;
      result.id = id;
      result.status = "failed";
      result.error = message;
      return result;
   }
}

const char* const ROW_RUNNER_VARIABLE = "ZEMBRIN_ADAPT_RUNNER";

// mTerminal decides whether ShowProgress draws anything and whether error lines start with '\r'.
PopulationRun::PopulationRun(const CommandLine& line)
   : mLine(line)
   , mShardIndex(line.shardIndex)
   , mShardCount(line.shardCount)
   , mOutDir(line.outDir)
   , mTerminal(isatty(STDERR_FILENO) == 1)
{
   std::error_code error;
   // The running executable's own path, handed to each RowWorker; on error it is left empty.
   mProgram = fs::read_symlink("/proc/self/exe", error).string();
   // Overwrites any inherited value with this process's id, so the processes it starts find this
   // runner rather than an outer one.
   setenv(ROW_RUNNER_VARIABLE, std::to_string(getpid()).c_str(), 1);
}

// A shard given on the command line (mShardCount > 0) wins. Without both SLURM variables the run
// stays unsharded, with count 0. Example: --array=1-4, task 3 gives index 3 - 1 = 2 of count 4.
// Without SLURM_ARRAY_TASK_MIN the index is the task id itself.
bool PopulationRun::ChooseShard(std::string& error)
{
   const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
   const char* count = std::getenv("SLURM_ARRAY_TASK_COUNT");
   if (mShardCount > 0 || id == nullptr || count == nullptr)
   {
      return true;
   }
   // Arrays may start at any index (--array=1-4): shards count from the first.
   const char* first = std::getenv("SLURM_ARRAY_TASK_MIN");
   mShardIndex = std::atoi(id) - (first != nullptr ? std::atoi(first) : 0);
   mShardCount = std::atoi(count);
   if (mShardCount <= 0 || mShardIndex < 0 || mShardIndex >= mShardCount)
   {
      error = std::string("SLURM_ARRAY_TASK_ID ") + id + " does not name one of SLURM_ARRAY_TASK_COUNT " + count +
              " tasks (an array job needs contiguous indices)";
      return false;
   }
   return true;
}

// Reads only the header into mColumns; NextRow reads the rows later. A file with no record gives
// an empty error from ReadRecord, reported as an empty table. Every column must be known, and both
// id and input must be present.
bool PopulationRun::OpenTable(std::string& error)
{
   mTable.open(mLine.table);
   if (!mTable.is_open())
   {
      error = mLine.table + ": cannot be read";
      return false;
   }
   if (!Csv::ReadRecord(mTable, mColumns, error))
   {
      error = mLine.table + ": " + (error.empty() ? "the table is empty" : error);
      return false;
   }
   for (const std::string& column : mColumns)
   {
      if (column != "id" && column != "input" && column != "convert" && VALUE_COLUMNS.count(column) == 0 &&
          LIST_COLUMNS.count(column) == 0 && !Morvex::MeasureTargetSolver::IsTargetKey(column))
      {
         error = mLine.table + ": unknown column " + column;
         return false;
      }
   }
   if (std::find(mColumns.begin(), mColumns.end(), "id") == mColumns.end() ||
       std::find(mColumns.begin(), mColumns.end(), "input") == mColumns.end())
   {
      error = mLine.table + ": the columns id and input are needed";
      return false;
   }
   return true;
}

// Called only under mMutex. Once mTableError is set, no thread reads the stream again. mRowNumber
// counts every record, including other shards' rows, so row numbers are table positions from 1.
// Example: shard 1 of 3 takes indices 1, 4, 7, numbered 2, 5, 8. Only rows without a problem enter
// mIds, so the first row keeps its id and a later one fails.
bool PopulationRun::NextRow(Row& row)
{
   Csv::Record cells;
   for (;;)
   {
      if (!mTableError.empty() || !Csv::ReadRecord(mTable, cells, mTableError))
      {
         if (!mTableError.empty())
         {
            mTableError = mLine.table + ": row " + std::to_string(mRowNumber + 1) + ": " + mTableError;
         }
         return false;
      }
      const int index = mRowNumber++;
      if (mShardCount == 0 || index % mShardCount == mShardIndex)
      {
         break;
      }
   }
   row = MakeRow(mRowNumber, cells);
   if (row.problem.empty() && !mIds.insert(row.id).second)
   {
      row.problem = "the id " + row.id + " is used by an earlier row";
   }
   return true;
}

// Arguments come out as: input first, then the value and list options in column order, one
// --target holding all measure columns, --convert, --format binary and -o. When the field count
// differs from the header, only the columns both have are read.
PopulationRun::Row PopulationRun::MakeRow(int number, const std::vector<std::string>& cells) const
{
   const std::vector<std::string>& columns = mColumns;
   Row row;
   row.number = number;
   if (cells.size() != columns.size())
   {
      row.problem = "the row has " + std::to_string(cells.size()) + " fields, the header " +
                    std::to_string(columns.size());
   }
   std::string input;
   bool convert = false;
   // Measure columns (stature, span, ...) are one --target of the row.
   std::string targets;
   for (std::size_t c = 0; c < columns.size() && c < cells.size(); ++c)
   {
      const std::string& column = columns[c];
      const std::string& cell = cells[c];
      if (column == "id")
      {
         row.id = cell;
      }
      else if (column == "input")
      {
         input = cell;
      }
      else if (column == "convert")
      {
         // yes, true or 1 turn conversion on. no, false, 0 and an empty cell turn it off; anything
         // else is a problem.
         convert = cell == "yes" || cell == "true" || cell == "1";
         if (!convert && !cell.empty() && cell != "no" && cell != "false" && cell != "0")
         {
            row.problem = "convert must be yes or no, not " + cell;
         }
      }
      else if (VALUE_COLUMNS.count(column) != 0 && !cell.empty())
      {
         row.arguments.insert(row.arguments.end(), {"--" + column, cell});
      }
      else if (LIST_COLUMNS.count(column) != 0)
      {
         for (const std::string& item : SplitList(cell))
         {
            row.arguments.insert(row.arguments.end(), {"--" + column, item});
         }
      }
      else if (Morvex::MeasureTargetSolver::IsTargetKey(column) && !cell.empty())
      {
         // Columns stature and span holding 1.8 and 1.9 give "stature=1.8,span=1.9". Empty cells
         // are left out.
         targets += (targets.empty() ? "" : ",") + column + "=" + cell;
      }
   }
   if (!targets.empty())
   {
      row.arguments.insert(row.arguments.end(), {"--target", targets});
   }
   const std::string idProblem = CheckId(row.id);
   if (row.problem.empty() && !idProblem.empty())
   {
      row.problem = idProblem;
   }
   if (row.problem.empty() && input.empty())
   {
      row.problem = "the row names no input";
   }
   // Inputs are named relative to the table, which travels with them.
   const fs::path inputPath(input);
   // A table data/t.csv naming a.xml gives data/a.xml; an absolute input is kept unchanged.
   input = inputPath.is_relative() ? (fs::path(mLine.table).parent_path() / inputPath).string() : input;
   row.arguments.insert(row.arguments.begin(), input);
   if (convert)
   {
      row.arguments.push_back("--convert");
   }
   if (mLine.format == Cal3DIO::PartFormat::BINARY)
   {
      row.arguments.insert(row.arguments.end(), {"--format", "binary"});
   }
   // DIR/.partial/ID/avatar.xml; Finish later renames DIR/.partial/ID to DIR/ID.
   const std::string output = (fs::path(mOutDir) / WORK_FOLDER / row.id / CHARACTER_FILE).string();
   row.arguments.insert(row.arguments.end(), {"-o", output});
   // The parent finds a bad value before any process starts.
   CommandLine check;
   std::string error;
   if (row.problem.empty() && !check.Parse(row.arguments, error))
   {
      row.problem = error;
   }
   return row;
}

// Only with --resume. The row's DIR/ID/adaptation.csv must read and hold exactly one ok row. Its
// row number is replaced with this table's, because the record keeps the number of the run that
// wrote it.
bool PopulationRun::Resumable(const Row& row, SummaryRow& result) const
{
   std::vector<SummaryRow> recorded;
   std::string ignored;
   if (!mLine.resume || !Summary::Read((fs::path(mOutDir) / row.id / ROW_RECORD).string(), recorded, ignored) ||
       recorded.size() != 1 || !recorded.front().Ok())
   {
      return false;
   }
   result = recorded.front();
   result.row = row.number;
   return true;
}

// ran stays false for a row with a problem and for a resumed row, so those do not count toward the
// progress rate. An earlier attempt's folder and status file are removed first, so leftovers
// cannot pass for this run's result.
SummaryRow PopulationRun::Adapt(const Row& row, RowWorker& worker, bool& ran) const
{
   ran = false;
   if (!row.problem.empty())
   {
      return Failed(row.id, row.number, row.problem);
   }
   SummaryRow result;
   if (Resumable(row, result))
   {
      return result;
   }
   ran = true;
   const fs::path work = fs::path(mOutDir) / WORK_FOLDER;
   const std::string partial = (work / row.id).string();
   const std::string status = (work / (row.id + ".status")).string();
   const std::string log = (fs::path(mOutDir) / LOG_FOLDER / (row.id + ".txt")).string();
   std::error_code error;
   fs::remove_all(partial, error);
   fs::remove(status, error);

   std::vector<std::string> arguments = row.arguments;
   arguments.insert(arguments.end(), {"--log", log, "--status-file", status});
   const auto start = std::chrono::steady_clock::now();
   int exitStatus = 0;
   worker.Adapt(arguments, exitStatus);
   const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

   // The status file's first line is "ok" or "error=message", followed by key=value lines. A
   // missing file leaves outcome empty, which counts as failure.
   std::ifstream statusFile(status);
   std::string outcome;
   std::getline(statusFile, outcome);
   std::map<std::string, std::string> measured;
   for (std::string line; std::getline(statusFile, line);)
   {
      const std::string::size_type equals = line.find('=');
      // A line without '=' is stored under the whole line with an empty value.
      measured[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
   }
   statusFile.close();
   fs::remove(status, error);
   // A process that wrote its result and then failed (a sanitizer's report at
   // its exit, a crash while it ended) failed the row all the same.
   if (outcome != "ok" || exitStatus != 0)
   {
      fs::remove_all(partial, error);
      // "error=no input" gives "no input", even when the exit status is non-zero. Otherwise, exit
      // 139 after "ok" gives "...ended with status 139 after its result (see log)".
      const std::string message = outcome.rfind("error=", 0) == 0
                                     ? outcome.substr(6)
                                     : "the adaptation process ended with status " + std::to_string(exitStatus) +
                                          (outcome == "ok" ? " after its result" : " without a result") + " (see " +
                                          log + ")";
      SummaryRow failed = Failed(row.id, row.number, message);
      failed.seconds = seconds;
      return failed;
   }
   result.row = row.number;
   result.id = row.id;
   result.status = "ok";
   result.seconds = seconds;
   result.stature = Measured(measured["stature"]);
   result.weight = Measured(measured["weight"]);
   result.largestSeamGap = Measured(measured["seam_gap"]);
   Finish(row, result, partial);
   return result;
}

// The record is written into the partial folder before the rename, so every DIR/ID holds its own
// record. An older DIR/ID is removed first so the rename can take its place. The error-code
// overloads clear error on success, so error reflects the rename alone.
void PopulationRun::Finish(const Row& row, SummaryRow& result, const std::string& partial) const
{
   const fs::path done = fs::path(mOutDir) / row.id;
   std::error_code error;
   if (!Summary::Write((fs::path(partial) / ROW_RECORD).string(), {result}))
   {
      result = Failed(row.id, row.number, partial + ": the row's record could not be written");
      return;
   }
   // The rename is the moment the row is complete.
   fs::remove_all(done, error);
   fs::rename(partial, done, error);
   if (error)
   {
      fs::remove_all(partial, error);
      result = Failed(row.id, row.number, done.string() + ": could not be put in place");
   }
}

// Runs under mMutex. The rate counts only rows a worker actually adapted, over the time since the
// threads started. '\r' redraws the same line, and the trailing spaces cover a longer earlier
// line.
void PopulationRun::ShowProgress(std::size_t done, std::size_t adaptedNow)
{
   if (!mTerminal)
   {
      return;
   }
   const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
   const double rate = elapsed > 0.0 ? double(adaptedNow) / elapsed : 0.0;
   char line[160];
   std::snprintf(line, sizeof line, "\r%zu rows done, %.2f figures/s   ", done, rate);
   std::cerr << line << std::flush;
}

int PopulationRun::Run()
{
   std::string error;
   if (!ChooseShard(error))
   {
      std::cerr << "zembrin-adapt: " << error << std::endl;
      return USAGE_ERROR;
   }
   if (!OpenTable(error))
   {
      std::cerr << "zembrin-adapt: " << error << std::endl;
      return FAILED;
   }
   std::error_code ignored;
   fs::create_directories(fs::path(mOutDir) / WORK_FOLDER, ignored);
   fs::create_directories(fs::path(mOutDir) / LOG_FOLDER, ignored);
   // A worker that died shows as a closed pipe, which must not end the run.
   signal(SIGPIPE, SIG_IGN);

   // The summary file's name comes from the shard index and count.
   const std::string summaryPath = (fs::path(mOutDir) / Summary::FileName(mShardIndex, mShardCount)).string();
   Summary::Stream summary(summaryPath);
   std::size_t dispatched = 0;
   std::size_t done = 0;
   std::size_t adaptedNow = 0;
   std::size_t failed = 0;
   mStart = std::chrono::steady_clock::now();
   // Each thread keeps one RowWorker for all its rows. The lock is held only to take a row and to
   // record its result, never during the adaptation. position is the row's place in dispatch
   // order, passed to summary.Add with the result.
   auto work = [&]() {
      RowWorker worker(mProgram);
      Row row;
      std::size_t position = 0;
      for (;;)
      {
         {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!NextRow(row))
            {
               return;
            }
            position = dispatched++;
         }
         bool ran = false;
         const SummaryRow result = Adapt(row, worker, ran);
         std::lock_guard<std::mutex> lock(mMutex);
         summary.Add(position, result);
         ++done;
         adaptedNow += ran ? 1 : 0;
         if (!result.Ok())
         {
            ++failed;
            // On a terminal the '\r' starts the error at the line's start, over the progress line.
            std::cerr << (mTerminal ? "\r" : "") << "zembrin-adapt: row " << result.row << " (" << result.id
                      << "): " << result.error << std::endl;
         }
         ShowProgress(done, adaptedNow);
      }
   };
   // --jobs when positive, otherwise one thread per usable processor.
   const int jobs = std::max(1, mLine.jobs > 0 ? mLine.jobs : Processors());
   std::vector<std::thread> workers;
   for (int j = 0; j < jobs; ++j)
   {
      workers.emplace_back(work);
   }
   for (std::thread& worker : workers)
   {
      worker.join();
   }
   if (mTerminal)
   {
      std::cerr << "\n";
   }
   // fs::remove deletes only an empty folder, so a row left in the work folder keeps it in place.
   fs::remove(fs::path(mOutDir) / WORK_FOLDER, ignored);
   if (!mTableError.empty())
   {
      std::cerr << "zembrin-adapt: " << mTableError << std::endl;
      return FAILED;
   }
   if (!summary.Finish())
   {
      std::cerr << "zembrin-adapt: " << summaryPath << ": could not be written" << std::endl;
      return FAILED;
   }
   // Resumed rows count among the adapted, since only failed rows are subtracted.
   std::cout << done - failed << " figures adapted, " << failed << " failed: " << summaryPath << std::endl;
   return failed == 0 ? 0 : FAILED;
}
