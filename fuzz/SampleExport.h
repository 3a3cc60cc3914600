#ifndef ZEMBRIN_FUZZ_SAMPLEEXPORT_H
#define ZEMBRIN_FUZZ_SAMPLEEXPORT_H

// The shipped sample export, read once: the joints and skin points that the
// fuzzed support files are placed on.

#include <Trandle/ExportReader.h>

namespace ZembrinFuzz
{
   inline const Trandle::RamsisExport& SampleExport()
   {
      static const Trandle::RamsisExport sample = [] {
         Trandle::RamsisExport figure;
         Trandle::ReadExport(ZEMBRIN_SOURCE_DIR "/zembrin_data/ramsis_exp/Adult175.exp", figure);
         return figure;
      }();
      return sample;
   }
}

#endif
