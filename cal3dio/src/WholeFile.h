#ifndef CAL3DIO_WHOLEFILE_H
#define CAL3DIO_WHOLEFILE_H

#include <string>

namespace Cal3DIO
{
   /// The file's bytes; false when it cannot be read.
   bool ReadWholeFile(const std::string& path, std::string& data);
}

#endif
