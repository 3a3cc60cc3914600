/*
 * Point-to-segment geometry in single precision, plus a segment length and a normal density. Both
 * DistanceToBone overloads use ProjectionParameter, which gives t as the dot product of P - A with
 * B - A, divided by the squared length.
 */
#include <Kelvo/Geometry.h>

#include <cmath>

namespace Kelvo
{
   namespace
   {
      /// Parameter of P's projection on the line A + t (B - A), in single precision.
      float ProjectionParameter(float px, float py, float pz, float ax, float ay, float az,
                                float dx, float dy, float dz, float lengthSquared)
      {
         const float dot = (px - ax) * dx + (py - ay) * dy + (pz - az) * dz;
         return dot / lengthSquared;
      }
   }

   void DistanceToBone(float px, float py, float pz, float ax, float ay, float az,
                       float bx, float by, float bz, float& distance, float& lineDistance, float& t)
   {
      const float dx = bx - ax;
      const float dy = by - ay;
      const float dz = bz - az;
      const float lengthSquared = dx * dx + dy * dy + dz * dz;
      t = ProjectionParameter(px, py, pz, ax, ay, az, dx, dy, dz, lengthSquared);

      // The planar point-to-line formula extended by a dz term: the quantity the
      // shape modifiers were tuned with, not the norm of the cross product.
      const float c = dx * (ay - py) - dy * (ax - px) - dz * (az - pz);
      const float ratio = c / lengthSquared;
      const float length = std::sqrt(lengthSquared);
      // Length times |c| / length² equals |c| / length. Example: A (0,0,0), B (2,0,0) and P
      // (1,3,0) give c = -6, a ratio of -1.5, a length of 2 and a lineDistance of 3; t is 0.5, so
      // distance is also 3.
      lineDistance = length * std::fabs(ratio);

      if (t >= 0.0f && t <= 1.0f)
      {
         distance = lineDistance;
         return;
      }
      const float toA = (px - ax) * (px - ax) + (py - ay) * (py - ay) + (pz - az) * (pz - az);
      const float toB = (px - bx) * (px - bx) + (py - by) * (py - by) + (pz - bz) * (pz - bz);
      // Beyond an end, the distance to the nearer endpoint is used, and B wins a tie: P at (3,0,0)
      // with the same A and B gives t = 1.5 and a distance of 1.
      distance = toB > toA ? std::sqrt(toA) : std::sqrt(toB);
   }

   void DistanceToBone(float px, float py, float pz, float ax, float ay, float az,
                       float bx, float by, float bz, float& qx, float& qy, float& qz, float& t)
   {
      const float dx = bx - ax;
      const float dy = by - ay;
      const float dz = bz - az;
      const float lengthSquared = dx * dx + dy * dy + dz * dz;
      t = ProjectionParameter(px, py, pz, ax, ay, az, dx, dy, dz, lengthSquared);
      qx = ax + dx * t;
      qy = ay + dy * t;
      qz = az + dz * t;
   }

   void ComputeSegmentLenght(const CalVector& a, const CalVector& b, float& length)
   {
      const float dx = b.x - a.x;
      const float dy = b.y - a.y;
      const float dz = b.z - a.z;
      const float sum = dx * dx + dy * dy + dz * dz;
      length = std::sqrt(sum);
   }

   float GetPDF(float sigma, float mean, float x)
   {
      if (sigma == 0.0f)
      {
         return 0.0f;
      }
      const float twoPi = 6.2831855f;
      const float exponent = -((x - mean) * (x - mean)) / (2.0f * sigma * sigma);
      const float p = std::exp(exponent);
      // Example: sigma 1 and x equal to mean give 1 / sqrt(2π), about 0.399.
      return p / (sigma * std::sqrt(twoPi));
   }
}
