/*
 * Reads a whole file into memory only after fstat shows it is a regular file within the size
 * limit, so nothing is allocated or read for special or oversized files.
 */
#include <Cal3DIO/FileRead.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Cal3DIO
{
   bool ReadFileWithin(const std::string& path, std::size_t maxBytes, std::string& data, std::string& error)
   {
      // Opened without blocking, so that a FIFO in a file's place cannot hold us.
      const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      struct stat status;
      // errno comes from whichever of open or fstat failed; the descriptor is closed only when
      // open succeeded.
      if (file < 0 || fstat(file, &status) != 0)
      {
         error = errno == ENOENT ? "no such file" : std::strerror(errno);
         if (file >= 0)
         {
            close(file);
         }
         return false;
      }
      // The size comes from fstat on the open descriptor, so the check and the reads concern the
      // same file; the buffer is sized only after the check passes.
      if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > maxBytes)
      {
         close(file);
         // maxBytes >> 20 gives whole MiB, so 64 << 20 bytes is reported as 64.
         error = !S_ISREG(status.st_mode) ? "not a regular file"
                                          : "the file is larger than " + std::to_string(maxBytes >> 20) +
                                               " MiB, more than this kind of file needs";
         return false;
      }
      data.resize(static_cast<std::size_t>(status.st_size));
      std::size_t done = 0;
      // read may return fewer bytes than asked for, so the loop runs until the stat size is
      // filled; a return of 0 before that means the file got shorter. Bytes added after fstat are
      // never read.
      while (done < data.size())
      {
         const ssize_t got = read(file, &data[done], data.size() - done);
         if (got <= 0)
         {
            error = got == 0 ? "the file shrank while it was read" : std::strerror(errno);
            close(file);
            return false;
         }
         done += static_cast<std::size_t>(got);
      }
      close(file);
      return true;
   }
}
