/*
 * Resets the pipeline options to their defaults while keeping the weight, and clears the seamless
 * fix.
 */
#include "ApplyOptions.h"

ApplyOptions::ApplyOptions()
{
   weight = 0.0f;
   Reset();
}

void ApplyOptions::Reset()
{
   const float kept = weight;
   static_cast<Morvex::AdaptationPipeline::Options&>(*this) = Morvex::AdaptationPipeline::Options();
   weight = kept;
   seamlessFix = false;
}
