#include <Ostrel/DescriptionFiles.h>

#include <Kelvo/Paths.h>

namespace Ostrel
{
   namespace
   {
      // Filled during static initialisation: the paths follow the working
      // directory at the time the library is loaded.
      DescriptionFileTable gDescriptionFiles = {Kelvo::GetRamsisBoneRegionPath(),
                                                Kelvo::GetKorimoBoneRegionPath()};
   }

   DescriptionFileTable& GetDescriptionFileTable()
   {
      return gDescriptionFiles;
   }
}
