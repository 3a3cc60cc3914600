/*
 * Table test of Cal3DIO::AppendXmlAttributeValue: each row gives the input bytes, the return value
 * expected, and the exact text expected to be appended. Rows with markup characters, tab or
 * newline expect escapes. Rows holding a byte sequence that UTF-8 or XML does not allow expect
 * false, with that sequence dropped and the text around it still appended.
 */
#include <Cal3DIO/XmlText.h>

#include <gtest/gtest.h>

namespace
{
   TEST(XmlAttributeValueTest, EscapesMarkupAndRefusesWhatXmlCannotCarry)
   {
      const struct
      {
         std::string text;
         bool valid;
         std::string escaped;
      } cases[] = {
         {"a&b<c>\"'", true, "a&amp;b&lt;c&gt;&quot;&apos;"},
         {"tab\tline\n", true, "tab&#9;line&#10;"},
         {"K\xC3\xB6rper \xE2\x82\xAC \xF0\x9F\x98\x80", true, "K\xC3\xB6rper \xE2\x82\xAC \xF0\x9F\x98\x80"},
         {"bell\x07", false, "bell"},
         {"latin1 K\xF6rper", false, "latin1 Krper"},       // a lone lead byte
         {"cut \xE2\x82", false, "cut "},                  // sequence cut off at the end
         {"overlong \xC0\xAF", false, "overlong "},        // '/' in two bytes
         {"surrogate \xED\xA0\x80", false, "surrogate "}, // U+D800
         {"noncharacter \xEF\xBF\xBF", false, "noncharacter "},
         {"beyond \xF4\x90\x80\x80", false, "beyond "}, // U+110000
         {"lead F8 \xF8\x90\x80\x80", false, "lead F8 "}, // no UTF-8 lead byte
      };
      for (const auto& c : cases)
      {
         // Fresh for each row, so the comparison sees only what one call appended.
         std::string out;
         EXPECT_EQ(c.valid, Cal3DIO::AppendXmlAttributeValue(c.text, out)) << c.text;
         EXPECT_EQ(c.escaped, out) << c.text;
      }
   }
}
