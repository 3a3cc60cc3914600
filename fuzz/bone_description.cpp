// The RAMSIS bone description, placed on the joints of the shipped sample export.
#include <Trandle/ExportReader.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   static const Trandle::RamsisExport sample = [] {
      Trandle::RamsisExport figure;
      Trandle::ReadExport(ZEMBRIN_SOURCE_DIR "/zembrin_data/ramsis_exp/Adult175.exp", figure);
      return figure;
   }();
   std::vector<Trandle::Bone> bones;
   if (Trandle::ReadBones(ZembrinFuzz::WriteScratch("HSBonesDescription.txt", data, size), sample.joints, bones))
   {
      Trandle::ComputeRelativeTranslations(bones);
   }
   return 0;
}
