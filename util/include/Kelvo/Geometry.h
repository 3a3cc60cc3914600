#ifndef KELVO_GEOMETRY_H
#define KELVO_GEOMETRY_H

#include <cal3d/vector.h>

namespace Kelvo
{
   /// Distance of point P from the bone segment A-B. Also gives the distance
   /// from the line through A and B (lineDistance) and the parameter t of P's
   /// projection on that line. Off the segment (t outside [0, 1]) the distance
   /// is that from the nearer end.
   void DistanceToBone(float px, float py, float pz, float ax, float ay, float az,
                       float bx, float by, float bz, float& distance, float& lineDistance, float& t);

   /// Projection Q of point P on the line through A and B and its parameter t
   /// (0 at A, 1 at B; not clamped).
   void DistanceToBone(float px, float py, float pz, float ax, float ay, float az,
                       float bx, float by, float bz, float& qx, float& qy, float& qz, float& t);

   /// Euclidean length of b - a.
   void ComputeSegmentLenght(const CalVector& a, const CalVector& b, float& length);

   /// Normal probability density at x; 0 when sigma is 0.
   float GetPDF(float sigma, float mean, float x);
}

#endif
