#ifndef ZEMBRIN_ADAPT_CSV_H
#define ZEMBRIN_ADAPT_CSV_H

#include <iosfwd>
#include <string>
#include <vector>

/// Comma-separated values as spreadsheets write them: fields holding a comma,
/// a double quote or a line break are in double quotes, a double quote inside
/// them is doubled.
namespace Csv
{
   typedef std::vector<std::string> Record;

   /// The next record of the stream, blank lines skipped; false at its end or,
   /// with the reason in error, when a quoted field is not closed.
   bool ReadRecord(std::istream& in, Record& record, std::string& error);
   /// Every record of the stream; blank lines are skipped. False, with the
   /// reason, when a quoted field is not closed.
   bool Read(std::istream& in, std::vector<Record>& records, std::string& error);
   /// The record as one line, without the end of line.
   std::string Format(const Record& record);
}

#endif
