#ifndef DTUTIL_FILEUTILS_H
#define DTUTIL_FILEUTILS_H

#include <cstddef>
#include <string>

namespace dtUtil
{
   /// File-system queries used by the data paths and the savers.
   class FileUtils
   {
   public:
      static FileUtils& GetInstance();

      /// The process's working directory, without a trailing separator.
      std::string CurrentDirectory() const;
      /// True for an existing regular file (or a link to one).
      bool FileExists(const std::string& path) const;
      /// True for an existing directory.
      bool DirExists(const std::string& path) const;
      /// Reads a whole regular file of at most maxBytes (its size taken with
      /// stat before anything is read); false with the reason otherwise.
      bool ReadFileWithin(const std::string& path, std::size_t maxBytes, std::string& data, std::string& error) const;
      /// Creates the directory and any missing parents; true when it exists afterwards.
      bool MakeDirectory(const std::string& path) const;

   private:
      FileUtils() = default;
   };
}

#endif
