#ifndef APPLYOPTIONS_H
#define APPLYOPTIONS_H

#include <Ostrel/ScaleDirection.h>
#include <Ostrel/TORSO_REGION.h>

#include <map>
#include <string>

/// What one Apply does to the character; the modification panel fills it.
/// Heights, weights and volumes not greater than 0 are not applied.
struct ApplyOptions
{
   ApplyOptions();

   /// Restores every default except the weight, which the panel always sets
   /// (-1 when it is not to change).
   void Reset();

   bool convert;
   bool seamlessFix;
   float height;
   float weight;
   float totalVolume;
   float torsoVolume;
   Ostrel::TORSO_REGION torsoRegion;
   Ostrel::ScaleDirection direction;
   std::map<std::string, float> boneLengths;
};

#endif
