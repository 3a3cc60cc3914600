// Animations in both of Cal3D's formats, loaded with their skeleton and then
// played: the input holds the XML skeleton and the animation file, split by a
// separator line; its first byte chooses the animation's format (bit 0: binary
// .caf, else XML .xaf).
#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   if (size == 0)
   {
      return 0;
   }
   const std::vector<std::string> files = ZembrinFuzz::SplitInput(data + 1, size - 1, "\n=====\n", 2);
   const std::string animation = data[0] & 1 ? "a.caf" : "a.xaf";
   std::filesystem::remove(ZembrinFuzz::ScratchDir() + "/a.caf");
   std::filesystem::remove(ZembrinFuzz::ScratchDir() + "/a.xaf");
   ZembrinFuzz::WriteScratch("s.xsf", files[0].data(), files[0].size());
   ZembrinFuzz::WriteScratch(animation, files[1].data(), files[1].size());
   const std::string character = "<character><skeleton fileName=\"s.xsf\"/><animation fileName=\"" + animation +
                                 "\" name=\"fuzzed\"/></character>";
   const std::string path = ZembrinFuzz::WriteScratch("c.xml", character.data(), character.size());
   const dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(path);
   if (model.valid())
   {
      // What the loader let through must play.
      CalModel& instance = *model->GetCalModel();
      instance.getMixer()->blendCycle(0, 1.0f, 0.0f);
      for (const float step : {0.0f, 0.25f, 0.5f, 10.0f})
      {
         instance.update(step);
      }
   }
   return 0;
}
