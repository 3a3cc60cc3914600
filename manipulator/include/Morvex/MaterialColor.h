#ifndef MORVEX_MATERIALCOLOR_H
#define MORVEX_MATERIALCOLOR_H

#include <osg/Vec4f>

#include <map>
#include <string>

namespace Morvex
{
   /// The colour scheme of the body regions: colour name to red, green, blue,
   /// alpha on a 0 to 255 scale.
   class MaterialColor
   {
   public:
      MaterialColor();

      std::map<std::string, osg::Vec4f>& GetColorMap() { return mColorMap; }

   private:
      void Init();

      std::map<std::string, osg::Vec4f> mColorMap;
   };
}

#endif
