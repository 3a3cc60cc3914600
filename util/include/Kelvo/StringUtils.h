#ifndef KELVO_STRINGUTILS_H
#define KELVO_STRINGUTILS_H

#include <cstddef>
#include <ctime>
#include <string>

namespace Kelvo
{
   /// text without its leading and trailing characters from the set.
   const std::string RemoveSpaces(const std::string& text, const std::string& set);

   /// Copy of text (up to its first NUL) with every ch replaced by replacement.
   std::string ReplaceCharInString(const std::string& text, char ch, std::string replacement);

   /// text escaped for an XML attribute value; characters XML cannot carry are dropped.
   std::string XmlAttributeValue(const std::string& text);

   /// Reads text, all of it, as a finite number into value; false otherwise.
   bool ReadNumber(const std::string& text, double& value);

   /// The current local calendar time; the C library's static storage.
   tm* GetTime();
}

#endif
