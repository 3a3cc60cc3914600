// Animations in both of Cal3D's formats, loaded with a small sound skeleton
// and then played: the input's first byte chooses the format (bit 0: binary
// .caf, else XML .xaf), the rest is the animation file.
#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include <cstring>

#include "FuzzSupport.h"

namespace
{
   const char* const SKELETON = R"(<HEADER MAGIC="XSF" VERSION="1100"/>
<SKELETON NUMBONES="2">
<BONE ID="0" NAME="root" NUMCHILDS="1"><TRANSLATION>0 0 1</TRANSLATION><ROTATION>0 0 0 1</ROTATION>
<LOCALTRANSLATION>0 0 -1</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>
<PARENTID>-1</PARENTID><CHILDID>1</CHILDID></BONE>
<BONE ID="1" NAME="tip" NUMCHILDS="0"><TRANSLATION>0 0 0.5</TRANSLATION><ROTATION>0 0 0 1</ROTATION>
<LOCALTRANSLATION>0 0 -1.5</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>
<PARENTID>0</PARENTID></BONE>
</SKELETON>
)";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   if (size == 0)
   {
      return 0;
   }
   static const std::string skeleton = ZembrinFuzz::WriteScratch("s.xsf", SKELETON, std::strlen(SKELETON));
   (void)skeleton;
   const std::string animation = data[0] & 1 ? "a.caf" : "a.xaf";
   std::filesystem::remove(ZembrinFuzz::ScratchDir() + "/a.caf");
   std::filesystem::remove(ZembrinFuzz::ScratchDir() + "/a.xaf");
   ZembrinFuzz::WriteScratch(animation, data + 1, size - 1);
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
