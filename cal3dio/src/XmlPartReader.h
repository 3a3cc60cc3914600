#ifndef CAL3DIO_XMLPARTREADER_H
#define CAL3DIO_XMLPARTREADER_H

#include <string>
#include <string_view>

class CalCoreMaterial;
class CalCoreMesh;
class CalCoreSkeleton;

namespace Cal3DIO
{
   // Cal3D's XML parts, checked and read in one pass over their text into an
   // empty core object. Each gives the reason the text is refused, or nothing.
   std::string ReadXmlSkeleton(std::string_view text, CalCoreSkeleton& skeleton);
   std::string ReadXmlMesh(std::string_view text, CalCoreMesh& mesh);
   std::string ReadXmlMaterial(std::string_view text, CalCoreMaterial& material);
   /// Animations are only checked, against the boneCount bones of their
   /// skeleton: Cal3D's loader reads them (they are small).
   std::string CheckXmlAnimation(std::string_view text, int boneCount);
}

#endif
