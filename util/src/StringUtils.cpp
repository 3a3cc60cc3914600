#include <Kelvo/StringUtils.h>

namespace Kelvo
{
   const std::string RemoveSpaces(const std::string& text, const std::string& set)
   {
      const std::string::size_type first = text.find_first_not_of(set);
      if (first == std::string::npos)
      {
         return std::string();
      }
      const std::string::size_type last = text.find_last_not_of(set);
      return text.substr(first, last - first + 1);
   }

   std::string ReplaceCharInString(const std::string& text, char ch, std::string replacement)
   {
      std::string result;
      for (const char c : text)
      {
         if (c == '\0')
         {
            break;
         }
         if (c == ch)
         {
            result += replacement;
         }
         else
         {
            result += c;
         }
      }
      return result;
   }

   bool AppendXmlAttributeValue(const std::string& text, std::string& out)
   {
      bool valid = true;
      for (const char c : text)
      {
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

   std::string XmlAttributeValue(const std::string& text)
   {
      std::string value;
      AppendXmlAttributeValue(text, value);
      return value;
   }

   tm* GetTime()
   {
      const time_t now = time(nullptr);
      return localtime(&now);
   }
}
