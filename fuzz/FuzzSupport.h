#ifndef ZEMBRIN_FUZZ_FUZZSUPPORT_H
#define ZEMBRIN_FUZZ_FUZZSUPPORT_H

// What every fuzz target shares: a private scratch folder for the files the
// readers open, and a quiet log (the readers log every bad line they meet).

#include <Kelvo/ScratchFolder.h>
#include <dtUtil/log.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ZembrinFuzz
{
   /// A folder of this process, under /dev/shm when there is one, removed when
   /// the process ends; made with the log quietened.
   struct Scratch
   {
      Scratch() { dtUtil::Log::GetInstance().SetLogFile(""); }
      const Kelvo::ScratchFolder folder{"zembrin-fuzz", std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp"};
   };

   /// The scratch folder, made at the first call.
   inline const std::string& ScratchDir()
   {
      static const Scratch scratch;
      return scratch.folder.Path();
   }

   /// Writes bytes into a file of the scratch folder and returns its path.
   inline std::string WriteScratch(const std::string& name, const char* data, std::size_t size)
   {
      const std::string path = ScratchDir() + "/" + name;
      std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
      return path;
   }

   inline std::string WriteScratch(const std::string& name, const std::uint8_t* data, std::size_t size)
   {
      return WriteScratch(name, reinterpret_cast<const char*>(data), size);
   }

   /// Splits the input at every separator line, into at most count pieces.
   inline std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, const std::string& separator,
                                              std::size_t count)
   {
      const std::string input(reinterpret_cast<const char*>(data), size);
      std::vector<std::string> pieces;
      std::string::size_type start = 0;
      while (pieces.size() + 1 < count)
      {
         const std::string::size_type at = input.find(separator, start);
         if (at == std::string::npos)
         {
            break;
         }
         pieces.push_back(input.substr(start, at - start));
         start = at + separator.size();
      }
      pieces.push_back(input.substr(start));
      pieces.resize(count);
      return pieces;
   }
}

#endif
