// The shard summaries of a Slurm table run and their merge: the input holds
// the summaries of shard 0 and 1 of 2, split by a separator line.
#include "Summary.h"

#include "FuzzSupport.h"

#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   static const bool quiet = (std::cerr.setstate(std::ios::failbit), true); // the merge names every bad shard
   (void)quiet;
   const std::vector<std::string> shards = ZembrinFuzz::SplitInput(data, size, "\n=====\n", 2);
   for (int index = 0; index < 2; ++index)
   {
      ZembrinFuzz::WriteScratch(Summary::FileName(index, 2), shards[index].data(), shards[index].size());
   }
   Summary::Merge(ZembrinFuzz::ScratchDir());
   return 0;
}
