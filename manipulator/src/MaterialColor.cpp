/*
 * Fills a map from five material names to RGBA colours at construction; the components use a 0 to
 * 255 scale, each with alpha 255.
 */
#include <Morvex/MaterialColor.h>

namespace Morvex
{
   MaterialColor::MaterialColor()
   {
      Init();
   }

   void MaterialColor::Init()
   {
      mColorMap["SkinColor"] = osg::Vec4f(191.0f, 166.0f, 165.0f, 255.0f);
      mColorMap["TorsoColor"] = osg::Vec4f(108.0f, 45.0f, 53.0f, 255.0f);
      mColorMap["LegColor"] = osg::Vec4f(68.0f, 86.0f, 128.0f, 255.0f);
      mColorMap["FootColor"] = osg::Vec4f(28.0f, 28.0f, 28.0f, 255.0f);
      mColorMap["ArmColor"] = osg::Vec4f(210.0f, 102.0f, 68.0f, 255.0f);
   }
}
