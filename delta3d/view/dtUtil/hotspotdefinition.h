#ifndef DTUTIL_HOTSPOTDEFINITION_H
#define DTUTIL_HOTSPOTDEFINITION_H

#include <osg/Quat>
#include <osg/Vec3>

#include <string>

namespace dtUtil
{
   /// A point fixed to a named bone: the offset and rotation are in the bone's frame.
   struct HotSpotDefinition
   {
      std::string mName;
      std::string mParentName;
      osg::Vec3 mLocalTranslation;
      osg::Quat mLocalRotation;
   };
}

#endif
