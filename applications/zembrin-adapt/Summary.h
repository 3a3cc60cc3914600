#ifndef ZEMBRIN_ADAPT_SUMMARY_H
#define ZEMBRIN_ADAPT_SUMMARY_H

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
}

#endif
