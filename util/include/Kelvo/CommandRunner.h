#ifndef KELVO_COMMANDRUNNER_H
#define KELVO_COMMANDRUNNER_H

#include <string>
#include <vector>

namespace Kelvo
{
   /// One field of a command line: the text in double quotes, every double quote
   /// inside it doubled so that it stays part of the field.
   std::string QuoteCommandField(const std::string& text);

   /// A command line in the form the command processor keeps intact: a double
   /// quote and three blanks, the quoted fields separated by one blank, five
   /// blanks and a double quote.
   std::string BuildCommandLine(const std::vector<std::string>& fields);

   /// The command line with every backslash and every forward slash replaced by
   /// two backslashes, the form in which the editor hands its paths to the
   /// converter; SplitCommandLine turns them back into single '/'.
   std::string DoubleSeparators(const std::string& commandLine);

   /// Splits a command line into the program and its arguments, as the command
   /// lines of the editor and the converter are built:
   /// - a line that begins with a double quote loses that quote and the last
   ///   double quote of the line (the outer pair around the quoted fields);
   /// - fields are separated by blanks and tabs; blanks inside double quotes
   ///   belong to the field, the quotes themselves do not, and two double quotes
   ///   inside a quoted field stand for one;
   /// - every run of backslashes and forward slashes inside a field becomes one
   ///   '/': the command lines double their path separators, and our paths use
   ///   '/', so a backslash never survives into an argument.
   std::vector<std::string> SplitCommandLine(const std::string& commandLine);

   /// Starts the program of the command line directly (never through a shell, so
   /// no text of a field is ever interpreted) and waits for it. A program named
   /// without a separator is looked up on PATH. Returns the
   /// program's exit status; a program that could not be started gives 127, one
   /// ended by a signal 128 plus the signal number, an empty command line 127.
   int RunCommandLine(const std::string& commandLine);

   /// As RunCommandLine, with the program and its arguments already split.
   int RunProgram(const std::vector<std::string>& arguments);
}

#endif
