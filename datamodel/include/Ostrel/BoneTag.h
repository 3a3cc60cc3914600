#ifndef OSTREL_BONETAG_H
#define OSTREL_BONETAG_H

#include <map>
#include <string>
#include <vector>

namespace Ostrel
{
   /// A core bone's name and its length: the length of its segment, from its
   /// parent's joint to its joint (its translation relative to the parent).
   struct BoneTag
   {
      std::string name;
      float length;
   };

   /// Region name to the bones of that region, in core-bone id order.
   typedef std::map<std::string, std::vector<BoneTag>> BoneGroupMap;
}

#endif
