/*
 * Reads a file in 64 KiB chunks into data, which is cleared only once the file opens. Returns
 * false on a failed open or a read error; the unique_ptr closes the file on every return.
 */
#include "WholeFile.h"

#include <cstdio>
#include <memory>

namespace Cal3DIO
{
   bool ReadWholeFile(const std::string& path, std::string& data)
   {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
      if (!file)
      {
         return false;
      }
      data.clear();
      char buffer[1 << 16];
      for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
      {
         data.append(buffer, count);
      }
      return std::ferror(file.get()) == 0;
   }
}
