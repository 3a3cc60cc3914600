/*
 * Small text helpers: trimming, character replacement, XML attribute value conversion through
 * Cal3DIO, strict number parsing and the current local time.
 */
#include <Kelvo/StringUtils.h>

#include <Cal3DIO/XmlText.h>

#include <cmath>
#include <cstdlib>

namespace Kelvo
{
   const std::string RemoveSpaces(const std::string& text, const std::string& set)
   {
      // Trims characters in set from both ends only: "  ab " with " " gives first 2 and last 3, so
      // the result is "ab"; text made only of set characters gives an empty string.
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
         // Output stops at the first embedded null character, and the rest of text is dropped.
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

   std::string XmlAttributeValue(const std::string& text)
   {
      std::string value;
      Cal3DIO::AppendXmlAttributeValue(text, value);
      return value;
   }

   bool ReadNumber(const std::string& text, double& value)
   {
      char* end = nullptr;
      value = std::strtod(text.c_str(), &end);
      // Succeeds only if strtod consumed the whole string and the value is finite, so "12abc", ""
      // and "inf" all fail; value is assigned even on failure.
      return !text.empty() && *end == '\0' && std::isfinite(value);
   }

   tm* GetTime()
   {
      const time_t now = time(nullptr);
      // localtime returns a pointer to shared static storage, so a later call overwrites the
      // result.
      return localtime(&now);
   }
}
