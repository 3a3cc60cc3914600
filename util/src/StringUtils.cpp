#include <Kelvo/StringUtils.h>

#include <dtUtil/stringutils.h>

#include <cmath>
#include <cstdlib>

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
      for (std::size_t at = 0; at < text.size(); ++at)
      {
         const char c = text[at];
         if (static_cast<unsigned char>(c) >= 0x80)
         {
            const std::size_t length = dtUtil::XmlCharacterLength(text, at);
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

   bool ReadNumber(const std::string& text, double& value)
   {
      char* end = nullptr;
      value = std::strtod(text.c_str(), &end);
      return !text.empty() && *end == '\0' && std::isfinite(value);
   }

   tm* GetTime()
   {
      const time_t now = time(nullptr);
      return localtime(&now);
   }
}
