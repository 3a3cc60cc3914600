/*
 * Reads and writes comma-separated records one character at a time. ReadRecord tracks whether it
 * is inside quotes, splits fields at commas and ends a record at a line feed outside quotes.
 * Format quotes only the fields that need it. Read repeats ReadRecord until it returns false, then
 * tells the end of input from an unclosed quote by whether error was set, so error must be empty
 * on entry.
 */
#include "Csv.h"

#include <istream>

namespace Csv
{
   bool ReadRecord(std::istream& in, Record& record, std::string& error)
   {
      record.clear();
      std::string field;
      bool quoted = false;
      // anything marks a record that has begun even when all its fields are empty, so a line
      // holding only "," gives two empty fields instead of being skipped as blank.
      bool anything = false;
      char c = 0;
      while (in.get(c))
      {
         if (quoted)
         {
            if (c != '"')
            {
               field += c;
            }
            else if (in.peek() == '"')
            {
               field += char(in.get());
            }
            else
            {
               quoted = false;
            }
         }
         else if (c == '"')
         {
            quoted = anything = true;
         }
         else if (c == ',')
         {
            record.push_back(field);
            field.clear();
            anything = true;
         }
         else if (c == '\n')
         {
            // A line with no comma, quote or other character is blank: nothing is pushed and the
            // loop reads on into the next line.
            if (anything || !field.empty())
            {
               record.push_back(field);
               return true;
            }
         }
         else if (c != '\r')
         {
            field += c;
         }
      }
      if (quoted)
      {
         error = "a quoted field is not closed";
         return false;
      }
      if (anything || !field.empty())
      {
         record.push_back(field);
         return true;
      }
      return false;
   }

   bool Read(std::istream& in, std::vector<Record>& records, std::string& error)
   {
      Record record;
      while (ReadRecord(in, record, error))
      {
         records.push_back(record);
      }
      return error.empty();
   }

   std::string Format(const Record& record)
   {
      std::string line;
      for (std::size_t i = 0; i < record.size(); ++i)
      {
         const std::string& field = record[i];
         line += i == 0 ? "" : ",";
         if (field.find_first_of(",\"\r\n") == std::string::npos)
         {
            line += field;
            continue;
         }
         line += '"';
         for (char c : field)
         {
            line += c == '"' ? std::string("\"\"") : std::string(1, c);
         }
         line += '"';
      }
      return line;
   }
}
