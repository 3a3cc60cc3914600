#ifndef DTUTIL_LOG_H
#define DTUTIL_LOG_H

#include <functional>
#include <fstream>
#include <string>

namespace dtUtil
{
   /// Process-wide log. Every message goes to the log file; messages at or above
   /// the console level are also written to standard error.
   class Log
   {
   public:
      enum LogMessageType
      {
         LOG_DEBUG = 0,
         LOG_INFO = 1,
         LOG_WARNING = 2,
         LOG_ERROR = 3,
         /// Only for SetConsoleLevel: no message goes to the console.
         LOG_NONE = 4
      };

      struct Entry
      {
         std::string source;
         int line;
         std::string message;
         LogMessageType type;
      };
      using Listener = std::function<void(const Entry&)>;

      static Log& GetInstance();

      void LogMessage(const std::string& source, int line, const std::string& message,
                      LogMessageType type = LOG_INFO);

      /// Opens (truncating) the log file; an empty name stops file output.
      void SetLogFile(const std::string& fileName);
      const std::string& GetLogFile() const { return mFileName; }

      /// Messages of this type and above are echoed to standard error.
      void SetConsoleLevel(LogMessageType level) { mConsoleLevel = level; }
      LogMessageType GetConsoleLevel() const { return mConsoleLevel; }

      /// Receives every message as well (used by tests to capture output).
      void SetListener(Listener listener) { mListener = std::move(listener); }
      const Listener& GetListener() const { return mListener; }

   private:
      Log();
      Log(const Log&) = delete;
      Log& operator=(const Log&) = delete;

      std::string mFileName;
      std::ofstream mFile;
      LogMessageType mConsoleLevel;
      Listener mListener;
   };

   /// Name of a message type as written to the log ("DEBUG", "INFO", ...).
   const char* LogTypeName(Log::LogMessageType type);
}

#endif
