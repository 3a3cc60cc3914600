/*
 * Maps a part's path to its format, and a format to its three file extensions for skeleton, mesh
 * and material. FormatOf matches the path's last three letters against the XML endings plus .xaf,
 * ignoring case; every other path counts as binary.
 */
#include <Cal3DIO/PartFormat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Cal3DIO
{
   namespace
   {
      const PartExtensions XML_EXTENSIONS = {".xsf", ".xmf", ".xrf"};
      const PartExtensions BINARY_EXTENSIONS = {".csf", ".cmf", ".crf"};

      bool EndsWith(const std::string& path, const char* ending)
      {
         const std::size_t length = std::strlen(ending);
         return path.size() >= length &&
                std::equal(path.end() - length, path.end(), ending, [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
                });
      }
   }

   const PartExtensions& ExtensionsOf(PartFormat format)
   {
      return format == PartFormat::XML ? XML_EXTENSIONS : BINARY_EXTENSIONS;
   }

   PartFormat FormatOf(const std::string& path)
   {
      // Cal3D looks at the last three letters only, and so do we.
      for (const char* ending : {XML_EXTENSIONS.skeleton, XML_EXTENSIONS.mesh, XML_EXTENSIONS.material, ".xaf"})
      {
         // ending + 1 drops the dot, so "model.XMF", and even "modelxmf", end in "xmf" and read as
         // XML.
         if (EndsWith(path, ending + 1))
         {
            return PartFormat::XML;
         }
      }
      return PartFormat::BINARY;
   }
}
