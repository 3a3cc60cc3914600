#ifndef FIGURE_FACEORDER_H
#define FIGURE_FACEORDER_H

#include <Figure/SkinSurface.h>

#include <map>
#include <vector>

namespace Figure
{
   /// The points of a segment's faces in the order in which the faces first use
   /// them (first, second, third point of each face): the vertex numbering of the
   /// mesh that the converter builds from them.
   std::vector<int> FirstUseOrder(const std::vector<SkinFace>& faces);

   /// The same faces, reordered so that FirstUseOrder gives every required point
   /// its required vertex number (a map from vertex number to point id). The
   /// faces must form one connected surface; throws std::logic_error when the
   /// numbers cannot be reached.
   std::vector<SkinFace> OrderFaces(const std::vector<SkinFace>& faces, const std::vector<SkinPoint>& points,
                                    const std::map<int, int>& required);
}

#endif
