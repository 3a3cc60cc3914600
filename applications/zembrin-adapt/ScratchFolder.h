#ifndef ZEMBRIN_ADAPT_SCRATCHFOLDER_H
#define ZEMBRIN_ADAPT_SCRATCHFOLDER_H

#include <string>

/// A new, empty folder of this process in the system's temporary folder,
/// removed with everything in it when the object goes.
class ScratchFolder
{
public:
   explicit ScratchFolder(const std::string& prefix);
   ~ScratchFolder();
   ScratchFolder(const ScratchFolder&) = delete;
   ScratchFolder& operator=(const ScratchFolder&) = delete;

   bool Valid() const { return !mPath.empty(); }
   /// Without a trailing separator; empty when no folder could be made.
   const std::string& Path() const { return mPath; }

private:
   std::string mPath;
};

#endif
