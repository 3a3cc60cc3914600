#ifndef LOGREASONS_H
#define LOGREASONS_H

#include <dtUtil/log.h>

#include <string>
#include <vector>

/// Keeps the warnings and errors logged while it lives, so that a failure can
/// be shown with the reason its reader or writer gave; every message still
/// reaches whoever listened before.
class LogReasons
{
public:
   LogReasons();
   ~LogReasons();
   LogReasons(const LogReasons&) = delete;
   LogReasons& operator=(const LogReasons&) = delete;

   /// The messages kept, one a line (the last few when there were many);
   /// empty when none was logged.
   std::string GetText() const;

private:
   dtUtil::Log::Listener mPrevious;
   std::vector<std::string> mMessages;
};

#endif
