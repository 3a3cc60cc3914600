#ifndef FIGUREFACING_H
#define FIGUREFACING_H

#include <osg/Vec3>
#include <osg/Vec3f>

#include <map>
#include <string>

class CalCoreSkeleton;

/// The horizontal direction a standing figure (z up) faces, found from the
/// figure itself, so that every humanoid rig shows its front, whatever its
/// bones are called.
namespace FigureFacing
{
   /// Taken for a figure whose front cannot be found.
   extern const osg::Vec3 DEFAULT;

   /// From the feet: the lowest bones without children are the toes, the
   /// first bone above each toe its ankle; the figure faces where the toes
   /// point from the ankles. False when no foot points clearly one way.
   bool FromFeet(CalCoreSkeleton& skeleton, osg::Vec3& facing);

   /// From the special points "LeftEye", "RightEye", "LeftEar" and
   /// "RightEar": the eyes lie in front of the ears. False without all four.
   bool FromEyes(const std::map<std::string, osg::Vec3f>& points, osg::Vec3& facing);
}

#endif
