// A loaded character exported as binary glTF with its animations: the input
// holds the character XML and its skeleton, mesh, material and animation
// files, split by a separator line; its first byte chooses which parts are
// binary (bit 0 the skeleton, 1 the mesh, 2 the material, 3 the animation).
// Whatever loads must export or fail with a message, never abort.
#include <Morvex/GltfExporter.h>
#include <dtAnim/cal3ddatabase.h>

#include "FuzzSupport.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   if (size == 0)
   {
      return 0;
   }
   const std::uint8_t formats = data[0];
   const std::vector<std::string> files = ZembrinFuzz::SplitInput(data + 1, size - 1, "\n=====\n", 5);
   const std::array<std::string, 4> parts = {formats & 1 ? "s.csf" : "s.xsf", formats & 2 ? "m.cmf" : "m.xmf",
                                             formats & 4 ? "r.crf" : "r.xrf", formats & 8 ? "a.caf" : "a.xaf"};
   for (const char* stale : {"s.csf", "s.xsf", "m.cmf", "m.xmf", "r.crf", "r.xrf", "a.caf", "a.xaf", "out.glb"})
   {
      std::filesystem::remove(ZembrinFuzz::ScratchDir() + "/" + stale);
   }
   const std::string character = ZembrinFuzz::WriteScratch("c.xml", files[0].data(), files[0].size());
   for (std::size_t part = 0; part < parts.size(); ++part)
   {
      ZembrinFuzz::WriteScratch(parts[part], files[part + 1].data(), files[part + 1].size());
   }
   const dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(character);
   if (model.valid())
   {
      std::string message;
      Morvex::GltfExporter::ExportModel(model.get(), ZembrinFuzz::ScratchDir() + "/out.glb", 0.01f, message, true);
   }
   return 0;
}
