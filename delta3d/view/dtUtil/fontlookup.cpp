/*
 * Finds a font by file name. It first looks for a data file on OSG's search path. Failing that, it
 * asks fontconfig for the installed fonts of the family named by the file's base name and loads
 * the first one OSG can read. It returns null when nothing loads.
 */
#include <dtUtil/fontlookup.h>

#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <vector>

namespace dtUtil
{
   namespace
   {
      /// Font files of the family, best match first, as fontconfig sorts them.
      std::vector<std::string> SystemFontFiles(const std::string& family)
      {
         std::vector<std::string> files;
         // If fontconfig cannot initialise, there are no system fonts, and the empty list sends
         // LoadFont to its null result.
         if (!FcInit())
         {
            return files;
         }
         // The unique_ptrs free the pattern and the font set on every return path.
         std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
            FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())), &FcPatternDestroy);
         if (!pattern)
         {
            return files;
         }
         FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
         FcDefaultSubstitute(pattern.get());
         FcResult result = FcResultNoMatch;
         std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
            FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result), &FcFontSetDestroy);
         for (int i = 0; fonts && i < fonts->nfont; ++i)
         {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            {
               files.emplace_back(reinterpret_cast<const char*>(file));
            }
         }
         return files;
      }
   }

   osg::ref_ptr<osgText::Font> LoadFont(const std::string& fileName)
   {
      const std::string shipped = osgDB::findDataFile(fileName);
      if (!shipped.empty())
      {
         return osgText::readRefFontFile(shipped);
      }
      // fontconfig's best match may be a file OSG cannot read (an OpenType
      // font, where the URW fonts are installed): take the first that loads.
      const std::string family = osgDB::getNameLessExtension(osgDB::getSimpleFileName(fileName));
      for (const std::string& file : SystemFontFiles(family))
      {
         osg::ref_ptr<osgText::Font> font = osgText::readRefFontFile(file);
         if (font.valid())
         {
            return font;
         }
      }
      return nullptr;
   }
}
