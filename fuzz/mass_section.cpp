// The mass section of a RAMSIS export.
#include <Ostrel/EXPParser.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   Ostrel::EXPParser::GetInstance()->LoadMassData(ZembrinFuzz::WriteScratch("figure.exp", data, size));
   return 0;
}
