#ifndef MORVEX_SAVETRANSACTION_H
#define MORVEX_SAVETRANSACTION_H

// Writing files so that a failed save never leaves a half-written file over a
// good one: everything goes under temporary names beside the final paths and
// is renamed into place only when all of it was written. Shared by the
// character saver and the glTF exporter.

#include <deque>
#include <string>

namespace Morvex
{
   /// Where the file name of a path begins: behind its last '/' or, when it
   /// has none, behind its last '\\'; 0 without either.
   std::string::size_type FileNameStart(const std::string& path);

   /// The C library's text for the current errno.
   std::string SystemError();

   /// A file being saved: written under a temporary name, then renamed.
   struct PendingFile
   {
      std::string temporary;
      std::string final;
   };

   /// "Could not write "final": reason."
   std::string WriteError(const PendingFile& file, const std::string& reason);

   /// Files written under temporary names beside their final paths. Commit
   /// renames them all into place; whatever was not committed is removed.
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

      /// Renames every file into place; false with the reason when one failed.
      bool Commit(std::string& error);

   private:
      std::deque<PendingFile> mFiles;
   };

   /// Writes contents to the file's temporary path; false with the reason when
   /// the file could not be created or written completely.
   bool WriteWholeFile(const PendingFile& pending, const std::string& contents, std::string& error);
}

#endif
