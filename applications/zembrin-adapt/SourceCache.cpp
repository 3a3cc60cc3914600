#include "SourceCache.h"

#include <Morvex/CoreModelCopy.h>

namespace
{
   // A table sorted by input meets each input once; a few more cover
   // tables that alternate between some inputs.
   const std::size_t KEPT_INPUTS = 4;
}

std::string SourceCache::Key(const std::string& input, bool retarget)
{
   return (retarget ? "retargeted:" : "as is:") + input;
}

std::shared_ptr<CalCoreModel> SourceCache::Copy(const std::string& key)
{
   for (const auto& entry : mEntries)
   {
      if (entry.first == key)
      {
         return Morvex::CopyCoreModel(*entry.second);
      }
   }
   return nullptr;
}

void SourceCache::Store(const std::string& key, std::shared_ptr<CalCoreModel> model)
{
   if (mEntries.size() >= KEPT_INPUTS)
   {
      mEntries.pop_front();
   }
   mEntries.emplace_back(key, std::move(model));
}
