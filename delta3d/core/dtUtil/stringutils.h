#ifndef DTUTIL_STRINGUTILS_H
#define DTUTIL_STRINGUTILS_H

#include <cstddef>
#include <string>

namespace dtUtil
{
   /// Length of the UTF-8 character at text[at] if it is one that XML can carry
   /// (well-formed, shortest form, no surrogate, not U+FFFE or U+FFFF); 0 otherwise.
   std::size_t XmlCharacterLength(const std::string& text, std::size_t at);

   /// True for a name every writer of ours can carry: UTF-8 of characters XML
   /// allows (of the control characters, tab, line feed and carriage return).
   bool IsXmlSafeName(const std::string& name);
}

#endif
