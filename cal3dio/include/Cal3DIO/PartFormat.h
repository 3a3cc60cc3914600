#ifndef CAL3DIO_PARTFORMAT_H
#define CAL3DIO_PARTFORMAT_H

#include <string>

namespace Cal3DIO
{
   /// The two file formats of Cal3D's parts.
   enum class PartFormat
   {
      XML,   ///< .xsf, .xmf, .xrf
      BINARY ///< .csf, .cmf, .crf
   };

   /// The file name endings of one format, with their dot.
   struct PartExtensions
   {
      const char* skeleton;
      const char* mesh;
      const char* material;
   };
   const PartExtensions& ExtensionsOf(PartFormat format);

   /// The format Cal3D reads a part file in: XML when the name ends in one of
   /// the XML endings (any case), binary otherwise.
   PartFormat FormatOf(const std::string& path);
}

#endif
