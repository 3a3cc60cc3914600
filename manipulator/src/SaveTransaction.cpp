#include "SaveTransaction.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Morvex
{
   std::string::size_type FileNameStart(const std::string& path)
   {
      std::string::size_type separator = path.find_last_of('/');
      if (separator == std::string::npos)
      {
         separator = path.find_last_of('\\');
      }
      return separator == std::string::npos ? 0 : separator + 1;
   }

   std::string SystemError()
   {
      return std::strerror(errno);
   }

   std::string WriteError(const PendingFile& file, const std::string& reason)
   {
      return "Could not write \"" + file.final + "\": " + reason + ".";
   }

   SaveTransaction::~SaveTransaction()
   {
      for (const PendingFile& file : mFiles)
      {
         std::remove(file.temporary.c_str());
      }
   }

   const PendingFile& SaveTransaction::Add(const std::string& finalPath)
   {
      static std::atomic<unsigned> counter(0);
      const std::string::size_type nameStart = FileNameStart(finalPath);
      const std::string temporary = finalPath.substr(0, nameStart) + ".zembrin-" + std::to_string(getpid()) + "-" +
                                    std::to_string(counter++) + "-" + finalPath.substr(nameStart);
      mFiles.push_back(PendingFile{temporary, finalPath});
      return mFiles.back();
   }

   bool SaveTransaction::Commit(std::string& error)
   {
      for (const PendingFile& file : mFiles)
      {
         std::error_code status;
         if (std::filesystem::is_directory(file.final, status))
         {
            error = "Could not replace \"" + file.final + "\": it is a folder.";
            return false;
         }
      }
      while (!mFiles.empty())
      {
         const PendingFile& file = mFiles.front();
         if (std::rename(file.temporary.c_str(), file.final.c_str()) != 0)
         {
            error = "Could not replace \"" + file.final + "\": " + SystemError() + ".";
            return false;
         }
         mFiles.pop_front();
      }
      return true;
   }

   bool WriteWholeFile(const PendingFile& pending, const std::string& contents, std::string& error)
   {
      std::ofstream file(pending.temporary, std::ios::binary | std::ios::trunc);
      if (file.is_open())
      {
         file << contents;
         file.close();
      }
      if (file.fail())
      {
         error = WriteError(pending, SystemError());
         return false;
      }
      return true;
   }
}
