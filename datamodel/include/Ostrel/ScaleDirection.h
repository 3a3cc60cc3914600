#ifndef OSTREL_SCALEDIRECTION_H
#define OSTREL_SCALEDIRECTION_H

namespace Ostrel
{
   /// The axes along which a torso-volume change may move vertices.
   struct ScaleDirection
   {
      bool x;
      bool y;
      bool z;
   };
}

#endif
