// The converter's reading of a RAMSIS export: joints and skin points.
#include <Trandle/ExportReader.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   Trandle::RamsisExport figure;
   Trandle::ReadExport(ZembrinFuzz::WriteScratch("figure.exp", data, size), figure);
   return 0;
}
