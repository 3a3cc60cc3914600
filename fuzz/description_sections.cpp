// The body-region and mesh-region sections of the bone-region description files.
#include "../datamodel/src/BoneRegionFile.h"
#include "FuzzSupport.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   // The first call quietens the log, which the section readers would fill with every bad line
   // they meet.
   ZembrinFuzz::ScratchDir();
   const std::string text(reinterpret_cast<const char*>(data), size);
   std::istringstream regions(text);
   Ostrel::BoneRegionMap boneRegions;
   Ostrel::ReadBoneRegionSection(regions, boneRegions);
   // A fresh stream, since the first was consumed; the mesh reader sees the whole input again.
   std::istringstream meshes(text);
   std::size_t entries = 0;
   Ostrel::ReadSection(meshes, "SECTION MESH REGION", "END SECTION MESH REGION",
                       [&entries](const std::string&, const std::string&) { ++entries; });
   return 0;
}
