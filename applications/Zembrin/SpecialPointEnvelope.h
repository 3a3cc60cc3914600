#ifndef SPECIALPOINTENVELOPE_H
#define SPECIALPOINTENVELOPE_H

#include <osg/Vec3f>

#include <string>
#include <vector>

/// One special point as the viewer and the special-point panel exchange it.
struct SpecialPointEnvelope
{
   std::string name;
   osg::Vec3f position;
   bool visible;
};

typedef std::vector<SpecialPointEnvelope> SpecialPointVector;

#endif
