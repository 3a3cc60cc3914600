#ifndef OSTREL_DESCRIPTIONFILES_H
#define OSTREL_DESCRIPTIONFILES_H

#include <array>
#include <string>

namespace Ostrel
{
   /// Skeleton type codes; a code is also the index of its description file.
   enum SkeletonType
   {
      SKELETON_RAMSIS = 0,
      SKELETON_KORIMO = 1,
      SKELETON_UNKNOWN = 2
   };

   /// The two bone-region description files (index 0 RAMSIS, 1 KORIMO), filled
   /// when the library is loaded. Tests may point the entries elsewhere.
   typedef std::array<std::string, 2> DescriptionFileTable;
   DescriptionFileTable& GetDescriptionFileTable();
}

#endif
