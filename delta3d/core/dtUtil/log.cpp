/*
 * Writes each message to the log file if one is open, to standard error when its type reaches the
 * console level, and to the listener if one is set, all through one process-wide instance built on
 * first use.
 */
#include <dtUtil/log.h>

#include <cstdlib>
#include <iostream>

namespace dtUtil
{
   const char* LogTypeName(Log::LogMessageType type)
   {
      switch (type)
      {
      case Log::LOG_DEBUG: return "DEBUG";
      case Log::LOG_INFO: return "INFO";
      case Log::LOG_WARNING: return "WARNING";
      case Log::LOG_ERROR: return "ERROR";
      case Log::LOG_NONE: return "NONE";
      }
      // Reached only for a value outside the enumerators, such as an integer cast to the type.
      return "UNKNOWN";
   }

   Log::Log()
      : mConsoleLevel(LOG_WARNING)
   {
      // ZEMBRIN_LOG_FILE chooses the file; the default lies in the working directory.
      const char* fileName = std::getenv("ZEMBRIN_LOG_FILE");
      SetLogFile(fileName != nullptr ? fileName : "zembrin_log.txt");
   }

   Log& Log::GetInstance()
   {
      static Log instance;
      return instance;
   }

   void Log::SetLogFile(const std::string& fileName)
   {
      if (mFile.is_open())
      {
         mFile.close();
      }
      mFileName = fileName;
      if (!mFileName.empty())
      {
         mFile.open(mFileName, std::ios::out | std::ios::trunc);
      }
   }

   void Log::LogMessage(const std::string& source, int line, const std::string& message,
                        LogMessageType type)
   {
      if (mFile.is_open())
      {
         mFile << LogTypeName(type) << " " << source << ":" << line << ": " << message << std::endl;
      }
      // Types compare by value: with the default level LOG_WARNING (2), an INFO (1) message stays
      // off the console while an ERROR (3) is echoed.
      if (type >= mConsoleLevel)
      {
         std::cerr << LogTypeName(type) << " " << source << ":" << line << ": " << message << std::endl;
      }
      if (mListener)
      {
         mListener(Entry{source, line, message, type});
      }
   }
}
