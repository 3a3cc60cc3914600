#ifndef CAL3DIO_PARTREADER_H
#define CAL3DIO_PARTREADER_H

#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>

#include <string>

namespace Cal3DIO
{
   /// Reads one part file, checked for everything Cal3D's own readers do not
   /// survive (see CheckPartFile). An XML part is read in one pass that checks
   /// it and builds Cal3D's core object itself, through Cal3D's public
   /// interface, with the very values Cal3D's XML loader gives: Cal3D's
   /// parser never sees the file. A binary part is checked, then read by
   /// Cal3D's loader. Null, with the reason in problem, when the file is refused.
   CalCoreSkeletonPtr ReadCoreSkeleton(const std::string& path, std::string& problem);
   CalCoreMeshPtr ReadCoreMesh(const std::string& path, std::string& problem);
   CalCoreMaterialPtr ReadCoreMaterial(const std::string& path, std::string& problem);
}

#endif
