// The whole character loading path: a character XML and its skeleton, mesh and
// material files. The input holds the four files one after the other, split by
// a separator line; its first byte chooses which parts are binary (bit 0 the
// skeleton, bit 1 the mesh, bit 2 the material) and the character names them.
#include <dtAnim/cal3ddatabase.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   if (size == 0)
   {
      return 0;
   }
   const std::uint8_t formats = data[0];
   const std::vector<std::string> files = ZembrinFuzz::SplitInput(data + 1, size - 1, "\n=====\n", 4);
   const std::string skeleton = formats & 1 ? "s.csf" : "s.xsf";
   const std::string mesh = formats & 2 ? "m.cmf" : "m.xmf";
   const std::string material = formats & 4 ? "r.crf" : "r.xrf";
   for (const std::string& stale : {"s.csf", "s.xsf", "m.cmf", "m.xmf", "r.crf", "r.xrf"})
   {
      std::filesystem::remove(ZembrinFuzz::ScratchDir() + "/" + stale);
   }
   const std::string character = ZembrinFuzz::WriteScratch("c.xml", files[0].data(), files[0].size());
   ZembrinFuzz::WriteScratch(skeleton, files[1].data(), files[1].size());
   ZembrinFuzz::WriteScratch(mesh, files[2].data(), files[2].size());
   ZembrinFuzz::WriteScratch(material, files[3].data(), files[3].size());
   dtAnim::Cal3DDatabase::GetInstance().Load(character);
   return 0;
}
