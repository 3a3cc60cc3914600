// The RAMSIS face list, resolved against the skin points of the shipped sample export.
#include <Trandle/ExportReader.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   static const Trandle::RamsisExport sample = [] {
      Trandle::RamsisExport figure;
      Trandle::ReadExport(ZEMBRIN_SOURCE_DIR "/zembrin_data/ramsis_exp/Adult175.exp", figure);
      return figure;
   }();
   std::vector<Trandle::Face> faces;
   if (Trandle::ReadFaces(ZembrinFuzz::WriteScratch("HSFaces.txt", data, size), faces))
   {
      Trandle::ResolveFaces(faces, sample.points);
   }
   return 0;
}
