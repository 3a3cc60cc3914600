/*
 * Writes, reads and merges the CSV summaries of a table run. Each file is written first under a
 * ".partial" name and renamed to its final name only when complete. Write does this at once for
 * sorted rows, and Stream does it as rows arrive. Merge reads each shard file with Read, appending
 * all rows, then writes the joined file with Write.
 */
#include "Summary.h"

#include "Csv.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

namespace
{
   // Read accepts a file only when its first record equals this exactly, and ToRow needs one field
   // per column.
   const Csv::Record HEADER = {"row", "id", "status", "error", "seconds", "stature_m", "weight_kg", "largest_seam_gap_m"};

   std::string FormatSeconds(double seconds)
   {
      char text[32];
      // Two decimals; for example, 3.14159 gives "3.14".
      std::snprintf(text, sizeof text, "%.2f", seconds);
      return text;
   }

   std::string Line(const SummaryRow& row)
   {
      // The field order must match HEADER, since ToRow reads fields by position.
      return Csv::Format({std::to_string(row.row), row.id, row.status, row.error, FormatSeconds(row.seconds),
                          row.stature, row.weight, row.largestSeamGap}) +
             "\n";
   }

   std::string PartialPath(const std::string& path)
   {
      return path + ".partial";
   }

   bool PutInPlace(const std::string& path)
   {
      std::error_code error;
      // The rename replaces an existing file at path in one step.
      std::filesystem::rename(PartialPath(path), path, error);
      return !error;
   }

   bool ToRow(const Csv::Record& record, SummaryRow& row)
   {
      if (record.size() != HEADER.size())
      {
         return false;
      }
      try
      {
         // stoi and stod throw on a non-number or an out-of-range value, which the catch turns
         // into false.
         row.row = std::stoi(record[0]);
         row.seconds = std::stod(record[4]);
      }
      catch (const std::exception&)
      {
         return false;
      }
      row.id = record[1];
      row.status = record[2];
      row.error = record[3];
      row.stature = record[5];
      row.weight = record[6];
      row.largestSeamGap = record[7];
      return true;
   }
}

namespace Summary
{
   bool Write(const std::string& path, std::vector<SummaryRow> rows)
   {
      // rows arrives by value, so sorting by row number leaves the caller's vector as it was.
      std::sort(rows.begin(), rows.end(), [](const SummaryRow& a, const SummaryRow& b) { return a.row < b.row; });
      {
         std::ofstream out(PartialPath(path), std::ios::trunc);
         out << Csv::Format(HEADER) << "\n";
         for (const SummaryRow& row : rows)
         {
            out << Line(row);
         }
         if (!out.flush())
         {
            return false;
         }
      }
      return PutInPlace(path);
   }

   Stream::Stream(const std::string& path)
      : mPath(path)
      , mOut(PartialPath(path), std::ios::trunc)
   {
      mOut << Csv::Format(HEADER) << "\n";
   }

   void Stream::Add(std::size_t position, const SummaryRow& row)
   {
      // Example: with mNext at 0, adding position 1 only holds it. Adding 0 then writes 0 and 1
      // and leaves mNext at 2.
      mWaiting.emplace(position, row);
      for (auto next = mWaiting.find(mNext); next != mWaiting.end(); next = mWaiting.find(++mNext))
      {
         mOut << Line(next->second);
         mWaiting.erase(next);
      }
   }

   bool Stream::Finish()
   {
      mOut.close();
      // A row still waiting means an earlier position never came; the file then stays under its
      // partial name.
      return mWaiting.empty() && !mOut.fail() && PutInPlace(mPath);
   }

   bool Read(const std::string& path, std::vector<SummaryRow>& rows, std::string& error)
   {
      std::ifstream in(path);
      std::vector<Csv::Record> records;
      if (!in.is_open())
      {
         error = path + ": cannot be read";
         return false;
      }
      if (!Csv::Read(in, records, error) || records.empty() || records.front() != HEADER)
      {
         error = path + ": not a summary of zembrin-adapt";
         return false;
      }
      for (std::size_t i = 1; i < records.size(); ++i)
      {
         SummaryRow row;
         if (!ToRow(records[i], row))
         {
            error = path + ": line " + std::to_string(i + 1) + " is not a summary row";
            return false;
         }
         rows.push_back(row);
      }
      return true;
   }

   std::string FileName(int index, int count)
   {
      // For example, index 2 of 4 gives summary-shard-2-of-4.csv.
      return count == 0 ? "summary.csv"
                        : "summary-shard-" + std::to_string(index) + "-of-" + std::to_string(count) + ".csv";
   }

   int Merge(const std::string& folder)
   {
      // At most seven digits keeps stoi within int range.
      const std::regex shardName("summary-shard-([0-9]{1,7})-of-([0-9]{1,7})\\.csv");
      // Maps shard count to shard index to path; more than one count means the files come from
      // runs with different shard counts.
      std::map<int, std::map<int, std::string>> shardsByCount;
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      {
         std::smatch match;
         const std::string name = entry.path().filename().string();
         if (std::regex_match(name, match, shardName))
         {
            shardsByCount[std::stoi(match[2])][std::stoi(match[1])] = entry.path().string();
         }
      }
      if (error || shardsByCount.empty())
      {
         std::cerr << "zembrin-adapt: " << folder << ": no shard summaries (summary-shard-I-of-N.csv) found"
                   << std::endl;
         return 1;
      }
      if (shardsByCount.size() > 1)
      {
         std::cerr << "zembrin-adapt: " << folder << ": shard summaries of different shard counts" << std::endl;
         return 1;
      }
      const int count = shardsByCount.begin()->first;
      const std::map<int, std::string>& shards = shardsByCount.begin()->second;
      std::vector<SummaryRow> rows;
      bool complete = true;
      // Indexes run from 0 to count minus 1; a file with a larger index is ignored.
      for (int index = 0; index < count; ++index)
      {
         const auto shard = shards.find(index);
         std::string problem;
         if (shard == shards.end())
         {
            std::cerr << "zembrin-adapt: " << folder << ": the summary of shard " << index << " of " << count
                      << " is missing" << std::endl;
            complete = false;
         }
         else if (!Read(shard->second, rows, problem))
         {
            std::cerr << "zembrin-adapt: " << problem << std::endl;
            complete = false;
         }
      }
      const std::string merged = (std::filesystem::path(folder) / "summary.csv").string();
      // The merged file is written even when shards are missing, so the rows found are kept; the
      // exit status still reports 1.
      if (!Write(merged, rows))
      {
         std::cerr << "zembrin-adapt: " << merged << ": could not be written" << std::endl;
         return 1;
      }
      const long failed = std::count_if(rows.begin(), rows.end(), [](const SummaryRow& r) { return !r.Ok(); });
      std::cout << rows.size() << " rows from " << count << " shards, " << failed << " failed: " << merged
                << std::endl;
      return complete && failed == 0 ? 0 : 1;
   }
}
