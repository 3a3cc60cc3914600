#include "SaveTransaction.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace Morvex
{
   namespace
   {
      std::atomic<RenameFunction> renameFunction(&std::rename);

      /// A name beside finalPath that no other save of this or another process uses.
      std::string UniqueSibling(const std::string& finalPath, const char* kind)
      {
         static std::atomic<unsigned> counter(0);
         const std::string::size_type nameStart = FileNameStart(finalPath);
         return finalPath.substr(0, nameStart) + ".zembrin-" + std::to_string(getpid()) + "-" +
                std::to_string(counter++) + kind + finalPath.substr(nameStart);
      }

      /// Flushes a folder to the disk; with everything written on its file
      /// system, the files in it too. One flush of the whole file system costs
      /// one journal commit, where a flush of each file costs one per file.
      bool Sync(const std::string& folder, bool wholeFileSystem)
      {
         const int file = open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
         const bool synced = file >= 0 && (wholeFileSystem ? syncfs(file) : fsync(file)) == 0;
         const int savedErrno = errno;
         if (file >= 0)
         {
            close(file);
         }
         errno = savedErrno;
         return synced;
      }

      std::string FolderOf(const std::string& path)
      {
         const std::string::size_type nameStart = FileNameStart(path);
         return nameStart == 0 ? std::string(".") : path.substr(0, nameStart);
      }
   }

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

   RenameFunction SetRenameFunction(RenameFunction rename)
   {
      return renameFunction.exchange(rename != nullptr ? rename : &std::rename);
   }

   SaveTransaction::~SaveTransaction()
   {
      for (const PendingFile& file : mFiles)
      {
         if (!file.temporary.empty())
         {
            std::remove(file.temporary.c_str());
         }
         if (!file.backup.empty())
         {
            std::remove(file.backup.c_str());
         }
      }
   }

   const PendingFile& SaveTransaction::Add(const std::string& finalPath)
   {
      mFiles.push_back(PendingFile{UniqueSibling(finalPath, "-"), finalPath, std::string()});
      return mFiles.back();
   }

   bool SaveTransaction::FlushWritten(std::string& error) const
   {
      std::set<std::string> folders;
      for (const PendingFile& file : mFiles)
      {
         if (folders.insert(FolderOf(file.temporary)).second && !Sync(FolderOf(file.temporary), true))
         {
            error = WriteError(file, SystemError());
            return false;
         }
      }
      return true;
   }

   bool SaveTransaction::KeepBackups(std::string& error)
   {
      if (!FlushWritten(error))
      {
         return false;
      }
      for (PendingFile& file : mFiles)
      {
         std::error_code status;
         if (std::filesystem::is_directory(file.final, status))
         {
            error = "Could not replace \"" + file.final + "\": it is a folder.";
            return false;
         }
         // A second name for the file being replaced: the rename then only
         // takes the final name from it, and a failure can give it back. A
         // file system without hard links gets a copy instead.
         const std::string backup = UniqueSibling(file.final, "-previous-");
         if (link(file.final.c_str(), backup.c_str()) != 0)
         {
            if (errno == ENOENT)
            {
               continue; // nothing to replace
            }
            std::error_code copyError;
            if (!std::filesystem::copy_file(file.final, backup, copyError))
            {
               error = "Could not replace \"" + file.final + "\": " + copyError.message() + ".";
               return false;
            }
         }
         file.backup = backup;
      }
      return true;
   }

   void SaveTransaction::Restore(std::size_t count)
   {
      for (std::size_t i = 0; i < count; ++i)
      {
         PendingFile& file = mFiles[i];
         if (file.backup.empty())
         {
            std::remove(file.final.c_str());
         }
         else
         {
            // Should putting it back fail too, the previous file stays under
            // its backup name rather than being removed with the backups.
            renameFunction.load()(file.backup.c_str(), file.final.c_str());
            file.backup.clear();
         }
      }
   }

   bool SaveTransaction::Commit(std::string& error)
   {
      if (!KeepBackups(error))
      {
         return false;
      }
      std::set<std::string> folders;
      for (std::size_t i = 0; i < mFiles.size(); ++i)
      {
         const PendingFile& file = mFiles[i];
         if (renameFunction.load()(file.temporary.c_str(), file.final.c_str()) != 0)
         {
            error = "Could not replace \"" + file.final + "\": " + SystemError() + ".";
            Restore(i);
            return false;
         }
         folders.insert(FolderOf(file.final));
      }
      for (const std::string& folder : folders)
      {
         if (!Sync(folder, false))
         {
            error = "Could not flush the folder \"" + folder + "\" to the disk: " + SystemError() + ".";
            Restore(mFiles.size());
            return false;
         }
      }
      // Done: only the backups are left to remove (the destructor does).
      for (PendingFile& file : mFiles)
      {
         file.temporary.clear();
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
