/*
 * Installs a lambda on the dtUtil log singleton that appends each LOG_ERROR message and a newline
 * to mErrors, and sets the listener to null on destruction. Copying is deleted because the lambda
 * holds this, so Errors() shows only lines logged while the object lives.
 */
#ifndef ZEMBRIN_TESTS_LOGCAPTURE_H
#define ZEMBRIN_TESTS_LOGCAPTURE_H

#include <dtUtil/log.h>

#include <string>

namespace ZembrinTest
{
   /// Collects the log's error lines while alive.
   class LogCapture
   {
   public:
      LogCapture()
      {
         dtUtil::Log::GetInstance().SetListener([this](const dtUtil::Log::Entry& entry) {
            if (entry.type == dtUtil::Log::LOG_ERROR)
            {
               mErrors += entry.message + "\n";
            }
         });
      }
      ~LogCapture() { dtUtil::Log::GetInstance().SetListener(nullptr); }
      LogCapture(const LogCapture&) = delete;
      LogCapture& operator=(const LogCapture&) = delete;

      const std::string& Errors() const { return mErrors; }

   private:
      std::string mErrors;
   };
}

#endif
