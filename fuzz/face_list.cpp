// The RAMSIS face list, resolved against the skin points of the shipped sample export.
#include <Trandle/ExportReader.h>

#include "FuzzSupport.h"
#include "SampleExport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   const Trandle::RamsisExport& sample = ZembrinFuzz::SampleExport();
   std::vector<Trandle::Face> faces;
   if (Trandle::ReadFaces(ZembrinFuzz::WriteScratch("HSFaces.txt", data, size), faces))
   {
      Trandle::ResolveFaces(faces, sample.points);
   }
   return 0;
}
