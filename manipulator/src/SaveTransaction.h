#ifndef MORVEX_SAVETRANSACTION_H
#define MORVEX_SAVETRANSACTION_H

// Writing files so that a failed save never leaves a half-written file, or
// half of a new set of files, over a good one: everything goes under temporary
// names beside the final paths, is flushed to the disk, and is renamed into
// place only when all of it was written; when one rename fails, every file
// already replaced gets its previous contents back. Shared by the character
// saver and the glTF exporter.

#include <deque>
#include <string>

namespace Morvex
{
   /// Where the file name of a path begins: behind its last '/' or, when it
   /// has none, behind its last '\\'; 0 without either.
   std::string::size_type FileNameStart(const std::string& path);

   /// The C library's text for the current errno.
   std::string SystemError();

   /// A file being saved: written under a temporary name, then renamed; the
   /// file it replaces is kept under a backup name until the save is complete.
   struct PendingFile
   {
      std::string temporary;
      std::string final;
      std::string backup; ///< empty when there was no file to replace
   };

   /// "Could not write "final": reason."
   std::string WriteError(const PendingFile& file, const std::string& reason);

   /// How transactions rename files: the C library's rename, unless a test
   /// puts a stand-in in its place to make one rename fail.
   typedef int (*RenameFunction)(const char* from, const char* to);
   /// Sets the rename of every transaction (null: the C library's); returns the previous one.
   RenameFunction SetRenameFunction(RenameFunction rename);

   /// Files written under temporary names beside their final paths. Commit
   /// puts them all in place or none; whatever was not committed is removed.
   class SaveTransaction
   {
   public:
      SaveTransaction() = default;
      SaveTransaction(const SaveTransaction&) = delete;
      SaveTransaction& operator=(const SaveTransaction&) = delete;
      ~SaveTransaction();

      /// Temporary path for finalPath, in the same folder (so that renaming
      /// replaces atomically) and with the same file name ending (Cal3D picks
      /// the file format by extension).
      const PendingFile& Add(const std::string& finalPath);

      /// Flushes every file to the disk and renames it into place, then
      /// flushes the folders; false with the reason when one step failed, and
      /// then every final path holds what it held before.
      bool Commit(std::string& error);

   private:
      /// Flushes the written temporary files to the disk.
      bool FlushWritten(std::string& error) const;
      bool KeepBackups(std::string& error);
      /// Puts back what the first count files replaced.
      void Restore(std::size_t count);

      std::deque<PendingFile> mFiles;
   };

   /// Writes contents to the file's temporary path; false with the reason when
   /// the file could not be created or written completely.
   bool WriteWholeFile(const PendingFile& pending, const std::string& contents, std::string& error);
}

#endif
