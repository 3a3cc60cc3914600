#ifndef ZEMBRIN_ADAPT_ROWWORKER_H
#define ZEMBRIN_ADAPT_ROWWORKER_H

#include <sys/types.h>

#include <string>
#include <vector>

/// One process of this program that adapts table rows one after another, as
/// the table run sends them, so that what it read for one row (a converted
/// export) serves the next. A row that crashes the process fails alone: the
/// process is started afresh for the next row.
class RowWorker
{
public:
   explicit RowWorker(const std::string& program);
   RowWorker(const RowWorker&) = delete;
   RowWorker& operator=(const RowWorker&) = delete;
   /// Ends the process: it stops when its requests end.
   ~RowWorker();

   /// Has the process adapt one row, given by the options of a one-figure
   /// run, and waits for it. False when the process ended (or could not
   /// start) without finishing the row; exitStatus then tells how it ended.
   bool Adapt(const std::vector<std::string>& arguments, int& exitStatus);

   /// The option that makes the program a row worker; the file descriptor on
   /// which it says that a row is done.
   static const char* const OPTION;
   static const int REPLY_DESCRIPTOR = 3;
   /// What the worker writes there after each row.
   static const char* const ROW_DONE;

private:
   bool Start();
   /// Closes the pipes and waits for the process; its exit status.
   int Stop();

   std::string mProgram;
   pid_t mProcess = -1;
   int mRequests = -1;
   int mReplies = -1;
};

#endif
