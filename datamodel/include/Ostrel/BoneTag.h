#ifndef OSTREL_BONETAG_H
#define OSTREL_BONETAG_H

#include <map>
#include <string>
#include <vector>

namespace Ostrel
{
   /// A core bone's name and the length of its bone-space translation.
   struct BoneTag
   {
      std::string name;
      float length;
   };

   /// Region name to the bones of that region, in core-bone id order.
   typedef std::map<std::string, std::vector<BoneTag>> BoneGroupMap;
}

#endif
