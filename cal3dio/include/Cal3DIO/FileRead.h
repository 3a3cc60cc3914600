#ifndef CAL3DIO_FILEREAD_H
#define CAL3DIO_FILEREAD_H

#include <cstddef>
#include <string>

namespace Cal3DIO
{
   /// Reads a whole regular file of at most maxBytes (its size taken with
   /// stat before anything is read); false with the reason otherwise.
   bool ReadFileWithin(const std::string& path, std::size_t maxBytes, std::string& data, std::string& error);
}

#endif
