#ifndef KELVO_STRINGUTILS_H
#define KELVO_STRINGUTILS_H

#include <ctime>
#include <string>

namespace Kelvo
{
   /// text without its leading and trailing characters from the set.
   const std::string RemoveSpaces(const std::string& text, const std::string& set);

   /// Copy of text (up to its first NUL) with every ch replaced by replacement.
   std::string ReplaceCharInString(const std::string& text, char ch, std::string replacement);

   /// The current local calendar time; the C library's static storage.
   tm* GetTime();
}

#endif
