#ifndef ZEMBRIN_TESTS_READONLYFOLDER_H
#define ZEMBRIN_TESTS_READONLYFOLDER_H

// Makes a folder read-only for as long as the object lives, also for root
// (who ignores permission bits): root sets the file system's immutable flag.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace ZembrinTest
{
   class ReadOnlyFolder
   {
   public:
      explicit ReadOnlyFolder(const std::string& path)
         : mPath(path)
      {
         mActive = geteuid() == 0 ? SetImmutable(true) : chmod(mPath.c_str(), 0555) == 0;
      }

      ~ReadOnlyFolder()
      {
         if (mActive)
         {
            geteuid() == 0 ? SetImmutable(false) : chmod(mPath.c_str(), 0755) == 0;
         }
      }

      ReadOnlyFolder(const ReadOnlyFolder&) = delete;
      ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

      /// False where the file system cannot make the folder read-only (then skip).
      bool Active() const { return mActive; }

   private:
      bool SetImmutable(bool on) const
      {
         const int folder = open(mPath.c_str(), O_RDONLY | O_DIRECTORY);
         if (folder < 0)
         {
            return false;
         }
         int flags = 0;
         bool done = ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0;
         flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
         done = done && ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
         close(folder);
         return done;
      }

      std::string mPath;
      bool mActive = false;
   };
}

#endif
