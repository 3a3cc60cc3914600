// The CSV reader of zembrin-adapt's tables, and the round trip through its
// writer: records formatted and read again are the same records (but for a
// record of one empty field, which is a blank line and skipped).
#include "Csv.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
   std::vector<Csv::Record> records;
   std::string error;
   if (!Csv::Read(in, records, error))
   {
      return 0;
   }
   records.erase(std::remove(records.begin(), records.end(), Csv::Record{""}), records.end());
   std::string text;
   for (const Csv::Record& record : records)
   {
      text += Csv::Format(record) + "\n";
   }
   std::istringstream again(text);
   std::vector<Csv::Record> read;
   if (!Csv::Read(again, read, error) || read != records)
   {
      std::fprintf(stderr, "Formatting and reading records changed them\n");
      std::abort();
   }
   return 0;
}
