#include "ApplyOptions.h"

ApplyOptions::ApplyOptions()
   : weight(0.0f)
{
   Reset();
}

void ApplyOptions::Reset()
{
   convert = false;
   seamlessFix = false;
   height = -1.0f;
   totalVolume = -1.0f;
   torsoVolume = -1.0f;
   torsoRegion = Ostrel::TORSO_TOTAL;
   direction.x = true;
   direction.y = true;
   direction.z = true;
   boneLengths.clear();
}
