#ifndef ZEMBRIN_ADAPT_SOURCECACHE_H
#define ZEMBRIN_ADAPT_SOURCECACHE_H

#include <deque>
#include <memory>
#include <string>
#include <utility>

class CalCoreModel;

/// Inputs as loaded (an export already converted and retargeted), kept so
/// that a row worker reads and converts each input once and adapts every
/// row from a copy in memory. It holds the few inputs used last, so a table
/// of many inputs keeps its memory bounded. Inputs are taken not to change
/// while a table runs.
class SourceCache
{
public:
   /// The key of an input loaded with or without retargeting.
   static std::string Key(const std::string& input, bool retarget);

   /// A copy of the model stored under the key, for the caller to change;
   /// null when none is stored.
   std::shared_ptr<CalCoreModel> Copy(const std::string& key);
   /// Stores the model (which nobody may change afterwards).
   void Store(const std::string& key, std::shared_ptr<CalCoreModel> model);

private:
   std::deque<std::pair<std::string, std::shared_ptr<CalCoreModel>>> mEntries;
};

#endif
