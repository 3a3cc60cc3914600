#ifndef DTUTIL_FONTLOOKUP_H
#define DTUTIL_FONTLOOKUP_H

#include <osg/ref_ptr>
#include <osgText/Font>

#include <string>

namespace dtUtil
{
   /// Loads a font file named relative to the data path ("fonts/times.ttf").
   /// When the data path has no such file, the system's font for the family the
   /// file is named after is used instead (fontconfig: "times" gives a
   /// Times-metric serif such as Liberation Serif). Null when nothing loads.
   osg::ref_ptr<osgText::Font> LoadFont(const std::string& fileName);
}

#endif
