#ifndef OSTREL_JOINTBONEMATCH_H
#define OSTREL_JOINTBONEMATCH_H

#include <string>

namespace Ostrel
{
   /// One row of the joint-bone equivalence table: a bone of one skeleton and
   /// the joint of the other skeleton that corresponds to it.
   struct JointBoneMatch
   {
      std::string bone;
      std::string joint;

      /// A probe names exactly one side; a row equals it when that side matches.
      /// A probe with both or neither side set equals no row.
      bool operator==(const JointBoneMatch& probe) const;
   };
}

#endif
