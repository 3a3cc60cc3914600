/*
 * Loads per-bone masses from the mass section of a file into the singleton's bone mass map.
 * LoadMassData finds the section and hands each line to ProcessMassData, which takes the last
 * field as the mass and the text between the first and last separators as the name.
 */
#include <Ostrel/EXPParser.h>

#include "BoneRegionFile.h"

#include <Kelvo/StringUtils.h>
#include <dtCore/refptr.h>
#include <dtUtil/log.h>

#include <fstream>
#include <sstream>

namespace Ostrel
{
   namespace
   {
      const std::string BLANKS = " \t";
   }

   EXPParser::EXPParser() = default;

   EXPParser::~EXPParser() = default;

   EXPParser* EXPParser::GetInstance()
   {
      static dtCore::RefPtr<EXPParser> instance = new EXPParser;
      return instance.get();
   }

   void EXPParser::LoadMassData(const std::string& path)
   {
      // Cleared first, so a missing file or a missing section leaves the map empty.
      mBoneMassMap.clear();
      std::ifstream file(path);
      if (!file.is_open())
      {
         dtUtil::Log::GetInstance().LogMessage("Ostrel::EXPParser::LoadMassData", __LINE__,
            "Error: file could not be opened.", dtUtil::Log::LOG_ERROR);
         return;
      }
      std::string line;
      while (ReadLine(file, line) && line != "SECTION MASS")
      {
      }
      ReadLine(file, line); // the column heading
      // Each line is read and then processed before the test, so the closing line also reaches
      // ProcessMassData; "ENDSECTION MASS" yields no number from " MASS" and adds nothing.
      while (file.good() && line != "ENDSECTION MASS")
      {
         ReadLine(file, line);
         ProcessMassData(line);
      }
   }

   void EXPParser::ProcessMassData(std::string& line)
   {
      const std::string::size_type first = line.find_first_of(BLANKS);
      if (first == std::string::npos)
      {
         return; // not an entry: it has no fields
      }
      const std::string::size_type last = line.find_last_of(BLANKS);
      std::istringstream massText(line.substr(last));
      float mass = 0.0f;
      if (massText >> mass)
      {
         // with a single separator the name between the first and last is empty
         const std::string between = last > first ? line.substr(first + 1, last - first - 1) : std::string();
         const std::string name = Kelvo::RemoveSpaces(between, BLANKS);
         // The first field is never stored, and emplace keeps the first mass of a repeated name.
         mBoneMassMap.emplace(name, mass);
      }
   }
}
