#ifndef CAL3DIO_PARTSAVER_H
#define CAL3DIO_PARTSAVER_H

#include <Cal3DIO/PartFormat.h>

#include <string>

class CalCoreMaterial;
class CalCoreMesh;
class CalCoreSkeleton;

namespace Cal3DIO
{
   /// Save one part in the format its path names. XML is written by our own
   /// streaming writer: every number as the shortest text that reads back as
   /// the same float, so Cal3D loads exactly the values saved; binary by
   /// Cal3D's saver. False with the reason when the file could not be written
   /// completely or the part holds what its format cannot carry (a number
   /// that is not finite, a name that is not UTF-8 text).
   bool SaveCoreSkeleton(const std::string& path, CalCoreSkeleton& skeleton, std::string& error);
   bool SaveCoreMesh(const std::string& path, CalCoreMesh& mesh, std::string& error);
   bool SaveCoreMaterial(const std::string& path, CalCoreMaterial& material, std::string& error);
}

#endif
