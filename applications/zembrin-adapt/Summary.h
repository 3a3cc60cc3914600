#ifndef ZEMBRIN_ADAPT_SUMMARY_H
#define ZEMBRIN_ADAPT_SUMMARY_H

#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

/// One line of a table run's summary: which row, whether its figure was
/// adapted, why not, how long it took and what the saved figure measures.
struct SummaryRow
{
   /// Position in the table, from 1 (the header not counted).
   int row = 0;
   std::string id;
   /// "ok" or "failed".
   std::string status;
   std::string error;
   double seconds = 0.0;
   std::string stature;
   std::string weight;
   std::string largestSeamGap;

   bool Ok() const { return status == "ok"; }
};

/// The summary files of a table run: DIR/summary.csv, or one per shard that
/// a merge joins.
namespace Summary
{
   /// The rows in table order, with a header line; written to a temporary
   /// file renamed into place, so a reader never sees half a summary.
   bool Write(const std::string& path, std::vector<SummaryRow> rows);
   /// False, with the reason, when the file is missing or not a summary.
   bool Read(const std::string& path, std::vector<SummaryRow>& rows, std::string& error);
   /// The summary file name of shard index of count (count 0: the whole table).
   std::string FileName(int index, int count);
   /// Joins every shard summary of the folder into its summary.csv; 0 when
   /// all shards were there and every row was adapted, 1 otherwise.
   int Merge(const std::string& folder);

   /// A summary written as its rows finish, in any order: each row is given
   /// with its position in the run (0, 1, 2, ...) and written as soon as every
   /// row before it is, so only rows still waiting for an earlier one are
   /// held. The file appears under its name when finished.
   class Stream
   {
   public:
      explicit Stream(const std::string& path);
      void Add(std::size_t position, const SummaryRow& row);
      /// False when the file could not be written or a row is missing.
      bool Finish();

   private:
      std::string mPath;
      std::ofstream mOut;
      std::size_t mNext = 0;
      std::map<std::size_t, SummaryRow> mWaiting;
   };
}

#endif
