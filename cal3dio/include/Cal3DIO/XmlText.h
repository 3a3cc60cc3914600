#ifndef CAL3DIO_XMLTEXT_H
#define CAL3DIO_XMLTEXT_H

#include <cstddef>
#include <string>

namespace Cal3DIO
{
   /// Length of the UTF-8 character at text[at] if it is one that XML can carry
   /// (well-formed, shortest form, no surrogate, not U+FFFE or U+FFFF); 0 otherwise.
   std::size_t XmlCharacterLength(const std::string& text, std::size_t at);

   /// Appends text escaped for an XML attribute value or element text; false
   /// (with out partly written) for a control character or a byte sequence that
   /// is not UTF-8, which XML cannot carry.
   bool AppendXmlAttributeValue(const std::string& text, std::string& out);

   /// True for a name every writer of ours can carry: UTF-8 of characters XML
   /// allows (of the control characters, tab, line feed and carriage return).
   bool IsXmlSafeName(const std::string& name);
}

#endif
