/*
 * Checks UTF-8 text one character at a time against what XML may carry, so that names can be
 * vetted before they are written.
 */
#include <dtUtil/stringutils.h>

namespace dtUtil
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
      if (length == 0 || at + length > text.size())
      {
         return 0;
      }
      // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
      // four. For 0xC3 0xA9 the lead gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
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
      // Indexed by length, this is the smallest code each length may encode; 0xC0 0x80 decodes to
      // 0, below 0x80, so that overlong form yields 0.
      const unsigned long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
      const bool valid = code >= shortest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
                         code != 0xFFFE && code != 0xFFFF;
      return valid ? length : 0;
   }

   bool IsXmlSafeName(const std::string& name)
   {
      for (std::size_t at = 0; at < name.size();)
      {
         const std::size_t length = XmlCharacterLength(name, at);
         const unsigned char c = static_cast<unsigned char>(name[at]);
         // Only a one-byte character can have a lead below 0x20, so the control check applies to
         // those alone.
         if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
         {
            return false;
         }
         at += length;
      }
      return true;
   }
}
