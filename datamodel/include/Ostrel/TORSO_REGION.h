#ifndef OSTREL_TORSO_REGION_H
#define OSTREL_TORSO_REGION_H

namespace Ostrel
{
   /// The part of the torso that a torso-volume change applies to. The values
   /// are those the editor's radio buttons store (lower is 3, not 2).
   enum TORSO_REGION
   {
      TORSO_TOTAL = 0,
      TORSO_UPPER = 1,
      TORSO_LOWER = 3
   };
}

#endif
