// The RAMSIS bone description, placed on the joints of the shipped sample export.
#include <Trandle/ExportReader.h>

#include "FuzzSupport.h"
#include "SampleExport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   const Trandle::RamsisExport& sample = ZembrinFuzz::SampleExport();
   std::vector<Trandle::Bone> bones;
   if (Trandle::ReadBones(ZembrinFuzz::WriteScratch("HSBonesDescription.txt", data, size), sample.joints, bones))
   {
      Trandle::ComputeRelativeTranslations(bones);
   }
   return 0;
}
