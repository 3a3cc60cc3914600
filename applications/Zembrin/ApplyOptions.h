#ifndef APPLYOPTIONS_H
#define APPLYOPTIONS_H

#include <Morvex/AdaptationPipeline.h>

/// What one Apply does to the character; the modification panel fills it.
/// Heights, weights and volumes not greater than 0 are not applied.
struct ApplyOptions : public Morvex::AdaptationPipeline::Options
{
   ApplyOptions();

   /// Restores every default except the weight, which the panel always sets
   /// (-1 when it is not to change).
   void Reset();

   bool seamlessFix;
};

#endif
