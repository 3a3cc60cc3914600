/*
 * Checks and escapes text for writing into XML. XmlCharacterLength measures one UTF-8 character
 * and gives 0 for anything XML cannot carry. The other two functions walk a string with it: one
 * escapes the string into an attribute value, the other only checks it.
 */
#include <Cal3DIO/XmlText.h>

namespace Cal3DIO
{
   std::size_t XmlCharacterLength(const std::string& text, std::size_t at)
   {
      const unsigned char lead = static_cast<unsigned char>(text[at]);
      if (lead < 0x80)
      {
         return 1;
      }
      // 0xF8 and above lead no UTF-8 sequence; 0x80 to 0xBF only continue one.
      const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
      // A sequence that runs past the end of the text counts as invalid, so no byte beyond the
      // string is read.
      if (length == 0 || at + length > text.size())
      {
         return 0;
      }
      // The lead byte keeps 7 - length payload bits: for 0xC3 0xA9 the mask 0xFF >> 3 = 0x1F gives
      // 0x03, then (0x03 << 6) | 0x29 = 0xE9, two bytes.
      unsigned long code = lead & (0xFF >> (length + 1));
      for (std::size_t i = 1; i < length; ++i)
      {
         const unsigned char next = static_cast<unsigned char>(text[at + i]);
         if ((next & 0xC0) != 0x80)
         {
            return 0;
         }
         code = (code << 6) | (next & 0x3F);
      }
      // Indexed by length: a code below the smallest one that needs that many bytes is an overlong
      // form, so 0xC0 0x80, which decodes to 0, is refused.
      const unsigned long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
      const bool valid = code >= shortest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
                         code != 0xFFFE && code != 0xFFFF;
      return valid ? length : 0;
   }

   bool AppendXmlAttributeValue(const std::string& text, std::string& out)
   {
      bool valid = true;
      for (std::size_t at = 0; at < text.size(); ++at)
      {
         const char c = text[at];
         if (static_cast<unsigned char>(c) >= 0x80)
         {
            const std::size_t length = XmlCharacterLength(text, at);
            // An invalid byte is dropped and the loop moves on by one byte, so each stray
            // continuation byte after it is dropped too, while the rest is still written.
            if (length == 0)
            {
               valid = false;
               continue;
            }
            out.append(text, at, length);
            at += length - 1;
            continue;
         }
         switch (c)
         {
         case '&': out += "&amp;"; break;
         case '<': out += "&lt;"; break;
         case '>': out += "&gt;"; break;
         case '"': out += "&quot;"; break;
         case '\'': out += "&apos;"; break;
         // kept as references: a parser would turn them into blanks
         case '\t': out += "&#9;"; break;
         case '\n': out += "&#10;"; break;
         case '\r': out += "&#13;"; break;
         default:
            // Other control characters are not XML characters even as references, so they are
            // dropped and reported through the result.
            if (static_cast<unsigned char>(c) < 0x20)
            {
               valid = false;
            }
            else
            {
               out += c;
            }
         }
      }
      return valid;
   }

   bool IsXmlSafeName(const std::string& name)
   {
      for (std::size_t at = 0; at < name.size();)
      {
         const std::size_t length = XmlCharacterLength(name, at);
         const unsigned char c = static_cast<unsigned char>(name[at]);
         // The lead byte is tested as a control character only when it is ASCII; a multibyte lead
         // is never below 0x20.
         if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
         {
            return false;
         }
         at += length;
      }
      return true;
   }
}
