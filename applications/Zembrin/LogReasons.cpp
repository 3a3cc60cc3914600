/*
 * Collects every message of warning level or above by installing its own log listener, which also
 * forwards each entry to the listener it replaced. The destructor puts that listener back, so
 * instances must end in the reverse order of their creation. GetText joins the newest few
 * messages.
 */
#include "LogReasons.h"

namespace
{
   /// A dialog shows this many reasons at most: the last ones name the failure.
   const std::size_t MAXIMUM_REASONS = 4;
}

LogReasons::LogReasons()
   : mPrevious(dtUtil::Log::GetInstance().GetListener())
{
   dtUtil::Log::GetInstance().SetListener([this](const dtUtil::Log::Entry& entry) {
      if (entry.type >= dtUtil::Log::LOG_WARNING)
      {
         mMessages.push_back(entry.message);
      }
      if (mPrevious)
      {
         mPrevious(entry);
      }
   });
}

LogReasons::~LogReasons()
{
   dtUtil::Log::GetInstance().SetListener(mPrevious);
}

std::string LogReasons::GetText() const
{
   std::string text;
   // Skips the older messages: with 6 kept, first is 2, so messages 2 to 5 are joined, one per
   // line.
   const std::size_t first = mMessages.size() > MAXIMUM_REASONS ? mMessages.size() - MAXIMUM_REASONS : 0;
   for (std::size_t i = first; i < mMessages.size(); ++i)
   {
      text += (text.empty() ? "" : "\n") + mMessages[i];
   }
   return text;
}
