#ifndef KELVO_SCRATCHFOLDER_H
#define KELVO_SCRATCHFOLDER_H

#include <string>

namespace Kelvo
{
   /// A new, empty folder of this process, removed with everything in it when
   /// the object goes.
   class ScratchFolder
   {
   public:
      /// Named prefix-XXXXXX inside parent; by default the system's temporary folder.
      explicit ScratchFolder(const std::string& prefix, const std::string& parent = std::string());
      ~ScratchFolder();
      ScratchFolder(const ScratchFolder&) = delete;
      ScratchFolder& operator=(const ScratchFolder&) = delete;

      bool Valid() const { return !mPath.empty(); }
      /// Without a trailing separator; empty when no folder could be made.
      const std::string& Path() const { return mPath; }

   private:
      std::string mPath;
   };
}

#endif
