#include <dtUtil/fontlookup.h>

#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>

namespace dtUtil
{
   osg::ref_ptr<osgText::Font> LoadFont(const std::string& fileName)
   {
      const std::string shipped = osgDB::findDataFile(fileName);
      if (!shipped.empty())
      {
         return osgText::readRefFontFile(shipped);
      }
      // osgText asks fontconfig for names that are not files.
      return osgText::readRefFontFile(osgDB::getNameLessExtension(osgDB::getSimpleFileName(fileName)));
   }
}
