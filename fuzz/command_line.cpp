// The runner's command-line splitter, and the round trip through the builder:
// fields built into a command line split back into the same fields (with their
// path separators collapsed, as the splitter documents).
#include <Kelvo/CommandRunner.h>

#include "FuzzSupport.h"

#include <cstdio>

namespace
{
   std::string Collapsed(const std::string& field)
   {
      std::string result;
      for (const char c : field)
      {
         const bool separator = c == '/' || c == '\\';
         if (!separator)
         {
            result += c;
         }
         else if (result.empty() || result.back() != '/')
         {
            result += '/';
         }
      }
      return result;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   const std::string line(reinterpret_cast<const char*>(data), size);
   Kelvo::SplitCommandLine(line);

   std::vector<std::string> fields;
   std::vector<std::string> expected;
   std::string::size_type start = 0;
   for (std::string::size_type end = line.find('\n'); start <= line.size();
        start = end + 1, end = line.find('\n', start))
   {
      fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
      expected.push_back(Collapsed(fields.back()));
      if (end == std::string::npos)
      {
         break;
      }
   }
   if (Kelvo::SplitCommandLine(Kelvo::BuildCommandLine(fields)) != expected)
   {
      std::fprintf(stderr, "Building and splitting a command line changed its fields\n");
      std::abort();
   }
   return 0;
}
