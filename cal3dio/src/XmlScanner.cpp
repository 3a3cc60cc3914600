/*
 * Scans XML text as a pull parser: each call to Next moves on to the next start tag, end tag, run
 * of text or the end of the document. The caller then reads the kind, name, attributes or text the
 * scanner holds. The first call checks every byte of the input as allowed UTF-8 and reads an
 * optional XML declaration before any markup. Names, attribute values and text are views into the
 * input, so the input must outlive them, and values still need Resolve to turn references and line
 * breaks into characters. The first failure is kept as the problem, and every later call to Next
 * returns false.
 */
#include "XmlScanner.h"

#include <Cal3DIO/XmlText.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Cal3DIO
{
   namespace
   {
      // Only the four blanks XML counts as white space; other bytes below 0x20 are refused earlier
      // by CheckCharacters.
      bool IsSpace(char c)
      {
         return c == ' ' || c == '\t' || c == '\n' || c == '\r';
      }

      bool IsNameStart(char c)
      {
         const unsigned char u = static_cast<unsigned char>(c);
         // Any byte from 0x80 up counts, so a multi-byte UTF-8 character enters a name byte by
         // byte; CheckCharacters has already checked those bytes as UTF-8.
         return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
      }

      bool IsNameCharacter(char c)
      {
         const unsigned char u = static_cast<unsigned char>(c);
         // Digits, '-' and '.' may follow the first character but not start a name, so '1a' or
         // '-a' fail ReadName.
         return IsNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
      }

      bool StartsWith(std::string_view text, std::size_t at, const char* prefix)
      {
         // compare clamps the length to what is left of text, so a prefix running past the end
         // simply does not match; at must not exceed text.size(), or compare throws.
         return text.compare(at, std::strlen(prefix), prefix) == 0;
      }

      bool EqualsIgnoringCase(std::string_view a, std::string_view b)
      {
         // Sizes are compared first, so 'utf8' never equals 'UTF-8'.
         return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                });
      }

      /// A character XML allows by its code: tab, line feed, carriage return,
      /// and from U+0020 on what XmlCharacterLength takes.
      bool IsAllowedCode(unsigned long code)
      {
         return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
      }

      /// The length of the reference at text[at] ('&' ... ';') and the code of
      /// its character; 0 when it is not one XML knows without a document type.
      std::size_t ReferenceLength(std::string_view text, std::size_t at, unsigned long& code)
      {
         // Only the five entities XML predefines are known; any other named reference yields 0.
         static const struct
         {
            const char* text;
            char character;
         } NAMED[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
         // The digit loop below builds code up from 0, so it is cleared before any match is tried.
         code = 0;
         for (const auto& named : NAMED)
         {
            if (StartsWith(text, at, named.text))
            {
               code = static_cast<unsigned char>(named.character);
               return std::strlen(named.text);
            }
         }
         if (!StartsWith(text, at, "&#"))
         {
            return 0;
         }
         std::size_t pos = at + 2;
         // Only a lowercase 'x' marks hexadecimal, so '&#X41;' finds no digit at the 'X' and is
         // refused.
         const bool hex = pos < text.size() && text[pos] == 'x';
         pos += hex ? 1 : 0;
         const std::size_t digits = pos;
         // At most eight digits are read, which keeps code at most 0xFFFFFFFF; a ninth digit
         // leaves pos on a digit instead of ';', and the reference is refused.
         for (; pos < text.size() && pos - digits < 8; ++pos)
         {
            const char c = text[pos];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
            if (digit < 0)
            {
               break;
            }
            code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
         }
         // Example: '&#x41;' at 0 reads 4 and 1 into 0x41, finds ';' at 5 and returns 6; '&#0;'
         // has code 0, which IsAllowedCode rejects, so it returns 0.
         if (pos == digits || pos >= text.size() || text[pos] != ';' || !IsAllowedCode(code))
         {
            return 0;
         }
         return pos + 1 - at;
      }

      // Writes code as one to four UTF-8 bytes; its only caller passes codes ReferenceLength
      // accepted, so code stays at most 0x10FFFF.
      void AppendUtf8(unsigned long code, std::string& out)
      {
         if (code < 0x80)
         {
            out += static_cast<char>(code);
         }
         else if (code < 0x800)
         {
            // Example: U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
         }
         else if (code < 0x10000)
         {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
         }
         else
         {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
         }
      }
   }

   // Nothing is read here; the first call to Next checks the characters and the declaration.
   // maxDepth bounds how many elements may be open at once.
   XmlScanner::XmlScanner(std::string_view text, std::size_t maxDepth)
      : mInput(text)
      , mMaxDepth(maxDepth)
   {
   }

   bool XmlScanner::FailAt(std::size_t position, const std::string& reason)
   {
      if (mProblem.empty())
      {
         const std::size_t at = std::min(position, mInput.size());
         const std::size_t line = 1 + std::count(mInput.begin(), mInput.begin() + at, '\n');
         const std::size_t lineStart = mInput.rfind('\n', at == 0 ? 0 : at - 1);
         const std::size_t column = lineStart == std::string_view::npos || at == 0 ? at + 1 : at - lineStart;
         mProblem = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
      }
      return false;
   }

   // Keeps the reason without a line and column; used for the depth limit and document type
   // declarations.
   bool XmlScanner::Refuse(const std::string& reason)
   {
      if (mProblem.empty())
      {
         mProblem = reason;
      }
      return false;
   }

   // Reports at mTagStart, where the current tag or markup began, not at the scanning position
   // inside it.
   bool XmlScanner::Fail(const std::string& reason)
   {
      return FailAt(mTagStart, reason);
   }

   // Runs once over the whole input, so later steps can take bytes from 0x80 up as valid UTF-8 and
   // never meet a disallowed control character.
   bool XmlScanner::CheckCharacters()
   {
      const char* data = mInput.data();
      const std::size_t size = mInput.size();
      std::size_t at = 0;
      while (at < size)
      {
         // Plain printable ASCII, eight bytes at a time.
         if (at + 8 <= size)
         {
            std::uint64_t word = 0;
            std::memcpy(&word, data + at, 8);
            // high keeps the top bit of any byte at 0x80 or above; control subtracts 0x20 from
            // each byte, and a byte below 0x20 borrows into its top bit, which ~word keeps only
            // where it was clear. Any hit sends the word through the byte-by-byte check, which is
            // where tab, line feed and carriage return pass.
            const std::uint64_t high = word & 0x8080808080808080ULL;
            const std::uint64_t control = (word - 0x2020202020202020ULL) & ~word & 0x8080808080808080ULL;
            if ((high | control) == 0)
            {
               at += 8;
               continue;
            }
         }
         const unsigned char c = static_cast<unsigned char>(data[at]);
         if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
         {
            return FailAt(at, "a control character, which XML does not allow");
         }
         if (c < 0x80)
         {
            ++at;
            continue;
         }
         // Up to four bytes, the longest UTF-8 sequence, are handed to XmlCharacterLength; a
         // length of 0 is taken as refusal.
         const std::size_t length = XmlCharacterLength(std::string(mInput.substr(at, 4)), 0);
         if (length == 0)
         {
            return FailAt(at, "bytes that are not a UTF-8 character XML allows");
         }
         at += length;
      }
      return true;
   }

   bool XmlScanner::Declaration()
   {
      // A byte order mark is skipped even when no declaration follows, so scanning then starts at
      // 3.
      static const char BOM[] = "\xEF\xBB\xBF";
      if (StartsWith(mInput, 0, BOM))
      {
         mPos = 3;
      }
      // '<?xml' counts as the declaration only when a blank follows it; otherwise nothing moves,
      // and a later '<?xml' is caught in Markup. The size check keeps mInput[mPos + 5] in range.
      if (!StartsWith(mInput, mPos, "<?xml") || mPos + 5 >= mInput.size() || !IsSpace(mInput[mPos + 5]))
      {
         return true;
      }
      mTagStart = mPos;
      const std::size_t end = mInput.find("?>", mPos);
      if (end == std::string_view::npos)
      {
         return Fail("the XML declaration does not end");
      }
      const std::string_view declaration = mInput.substr(mPos, end - mPos);
      // Only the encoding is examined: its quoted value must be UTF-8 or US-ASCII in any case. A
      // missing or unclosed quote gives an empty name, which is refused.
      const std::size_t encoding = declaration.find("encoding");
      if (encoding != std::string_view::npos)
      {
         const std::size_t quote = declaration.find_first_of("\"'", encoding);
         const std::size_t close = quote == std::string_view::npos ? quote : declaration.find(declaration[quote], quote + 1);
         const std::string_view name =
            close == std::string_view::npos ? std::string_view() : declaration.substr(quote + 1, close - quote - 1);
         if (!EqualsIgnoringCase(name, "UTF-8") && !EqualsIgnoringCase(name, "US-ASCII"))
         {
            return Fail("only UTF-8 text is read");
         }
      }
      // Scanning resumes after '?>'; version and other pseudo-attributes go unchecked.
      mPos = end + 2;
      return true;
   }

   void XmlScanner::SkipSpace()
   {
      while (mPos < mInput.size() && IsSpace(mInput[mPos]))
      {
         ++mPos;
      }
   }

   // name is a view into the input and is left untouched on failure.
   bool XmlScanner::ReadName(std::string_view& name)
   {
      const std::size_t start = mPos;
      if (mPos >= mInput.size() || !IsNameStart(mInput[mPos]))
      {
         return FailAt(mPos, "a name is expected");
      }
      while (mPos < mInput.size() && IsNameCharacter(mInput[mPos]))
      {
         ++mPos;
      }
      name = mInput.substr(start, mPos - start);
      return true;
   }

   // offset is where text starts in the input, so a failure points at the '&' itself. References
   // stay raw until Resolve.
   bool XmlScanner::CheckReferences(std::string_view text, std::size_t offset)
   {
      for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1))
      {
         unsigned long code = 0;
         if (ReferenceLength(text, amp, code) == 0)
         {
            return FailAt(offset + amp, "an '&' that starts no reference XML knows");
         }
      }
      return true;
   }

   // Expects mPos on the opening quote. The value runs to the next quote of the same kind, so the
   // other kind may appear inside, as in name='a "b"'.
   bool XmlScanner::ReadAttributeValue(std::string_view& value)
   {
      if (mPos >= mInput.size() || (mInput[mPos] != '"' && mInput[mPos] != '\''))
      {
         return FailAt(mPos, "an attribute value in quotes is expected");
      }
      const char quote = mInput[mPos++];
      const std::size_t end = mInput.find(quote, mPos);
      if (end == std::string_view::npos)
      {
         return FailAt(mPos, "an attribute value does not end");
      }
      value = mInput.substr(mPos, end - mPos);
      if (value.find('<') != std::string_view::npos)
      {
         return FailAt(mPos + value.find('<'), "a '<' inside an attribute value");
      }
      if (!CheckReferences(value, mPos))
      {
         return false;
      }
      // mPos ends just past the closing quote; value stays raw.
      mPos = end + 1;
      return true;
   }

   // Called with mPos on '<'. mName and mAttributes replace those of the previous tag.
   bool XmlScanner::StartTag()
   {
      ++mPos;
      if (!ReadName(mName))
      {
         return false;
      }
      mAttributes.clear();
      for (;;)
      {
         // Remembering where the blanks began lets the loop demand a blank before each attribute:
         // '<a x="1"y="2">' fails at 'y'.
         const std::size_t beforeSpace = mPos;
         SkipSpace();
         if (mPos >= mInput.size())
         {
            return Fail("a tag does not end");
         }
         if (mInput[mPos] == '>' || StartsWith(mInput, mPos, "/>"))
         {
            break;
         }
         Attribute attribute;
         if (mPos == beforeSpace)
         {
            return FailAt(mPos, "attributes must be separated by blanks");
         }
         if (!ReadName(attribute.name))
         {
            return false;
         }
         SkipSpace();
         if (mPos >= mInput.size() || mInput[mPos] != '=')
         {
            return FailAt(mPos, "'=' is expected after an attribute name");
         }
         ++mPos;
         SkipSpace();
         if (!ReadAttributeValue(attribute.value))
         {
            return false;
         }
         // Each new attribute is compared with all earlier ones, so n attributes cost about n*n/2
         // comparisons.
         for (const Attribute& other : mAttributes)
         {
            if (other.name == attribute.name)
            {
               return Fail("the attribute " + std::string(attribute.name) + " is given twice");
            }
         }
         mAttributes.push_back(attribute);
      }
      // Checked only after the whole tag is read, so a malformed tag at the limit reports its own
      // failure first.
      if (mOpen.size() >= mMaxDepth)
      {
         return Refuse("elements nested more than " + std::to_string(mMaxDepth) + " deep");
      }
      // A self-closing tag is reported as START now and as END on the next Next, which pops it
      // from mOpen; pushing it here keeps the stack the same for both calls.
      mPendingEnd = mInput[mPos] == '/';
      mPos += mPendingEnd ? 2 : 1;
      mOpen.push_back(mName);
      mKind = START;
      mSawElement = true;
      return true;
   }

   // Called with mPos on '</'. Blanks may follow the name but not precede it, since ReadName
   // starts right after '</'.
   bool XmlScanner::EndTag()
   {
      mPos += 2;
      if (!ReadName(mName))
      {
         return false;
      }
      SkipSpace();
      if (mPos >= mInput.size() || mInput[mPos] != '>')
      {
         return FailAt(mPos, "an end tag does not end with '>'");
      }
      // Only the innermost open element may close: in '<a><b></a>' the '</a>' fails because b is
      // on top.
      if (mOpen.empty() || mOpen.back() != mName)
      {
         return Fail("the end tag " + std::string(mName) + " closes no open element of that name");
      }
      ++mPos;
      mOpen.pop_back();
      mKind = END;
      return true;
   }

   /// Comments, processing instructions and what is refused; true with mKind
   /// unchanged when the markup was passed over.
   bool XmlScanner::Markup()
   {
      // XML forbids '--' inside a comment, so the first '--' after '<!--' must begin '-->'.
      if (StartsWith(mInput, mPos, "<!--"))
      {
         const std::size_t end = mInput.find("--", mPos + 4);
         if (end == std::string_view::npos || !StartsWith(mInput, end, "-->"))
         {
            return Fail(end == std::string_view::npos ? "a comment does not end" : "'--' inside a comment");
         }
         mPos = end + 3;
         return true;
      }
      // Refused with no position; ReferenceLength therefore only ever needs the five predefined
      // entities.
      if (StartsWith(mInput, mPos, "<!DOCTYPE"))
      {
         return Refuse("document type declarations are not accepted");
      }
      if (StartsWith(mInput, mPos, "<!"))
      {
         return Fail("CDATA sections and declarations are not read");
      }
      // A processing instruction; a second XML declaration is not one.
      mPos += 2;
      // The target must follow '<?' directly; what comes after it, up to '?>', is skipped unread.
      std::string_view target;
      if (!ReadName(target))
      {
         return false;
      }
      if (EqualsIgnoringCase(target, "xml"))
      {
         return Fail("an XML declaration that is not at the start");
      }
      const std::size_t end = mInput.find("?>", mPos);
      if (end == std::string_view::npos)
      {
         return Fail("a processing instruction does not end");
      }
      mPos = end + 2;
      return true;
   }

   // Returns true with mKind set to START, END, TEXT or FINISHED. Once FINISHED, further calls
   // keep returning FINISHED, since the input is used up and no element is open.
   bool XmlScanner::Next()
   {
      if (!mProblem.empty())
      {
         return false;
      }
      if (!mStarted)
      {
         mStarted = true;
         if (!CheckCharacters() || !Declaration())
         {
            return false;
         }
      }
      // Second half of a self-closing tag; mName still holds its name from StartTag.
      if (mPendingEnd)
      {
         mPendingEnd = false;
         mOpen.pop_back();
         mKind = END;
         return true;
      }
      while (mPos < mInput.size())
      {
         // Each construct's start is recorded so Fail can report where it began.
         mTagStart = mPos;
         if (mInput[mPos] != '<')
         {
            // find gives npos when no '<' follows, which min turns into the input size.
            const std::size_t end = std::min(mInput.find('<', mPos), mInput.size());
            mText = mInput.substr(mPos, end - mPos);
            // Around the elements only blanks are allowed; they are dropped, not reported as TEXT.
            if (mOpen.empty())
            {
               if (std::any_of(mText.begin(), mText.end(), [](char c) { return !IsSpace(c); }))
               {
                  return Fail("text outside the elements");
               }
               mPos = end;
               continue;
            }
            // ']]>' is not allowed in character data.
            if (mText.find("]]>") != std::string_view::npos)
            {
               return FailAt(mPos + mText.find("]]>"), "']]>' in text");
            }
            if (!CheckReferences(mText, mPos))
            {
               return false;
            }
            // mText is raw; pass it to Resolve with attribute false to get its characters.
            mPos = end;
            mKind = TEXT;
            return true;
         }
         if (StartsWith(mInput, mPos, "</"))
         {
            return EndTag();
         }
         // '<!' and '<?' go to Markup; after passing one over, the loop looks for the next thing
         // to report.
         if (mPos + 1 < mInput.size() && (mInput[mPos + 1] == '!' || mInput[mPos + 1] == '?'))
         {
            if (!Markup())
            {
               return false;
            }
            continue;
         }
         return StartTag();
      }
      // At the end of the input every element must be closed and at least one must have been seen,
      // so an empty or blank document fails with 'no element'.
      if (!mOpen.empty())
      {
         return FailAt(mPos, "the element " + std::string(mOpen.back()) + " does not end");
      }
      if (!mSawElement)
      {
         return FailAt(mPos, "no element");
      }
      mKind = FINISHED;
      return true;
   }

   // Looks only at the attributes of the latest start tag; names compare byte for byte, and value
   // is raw, for Resolve with attribute true.
   bool XmlScanner::FindAttribute(std::string_view name, std::string_view& value) const
   {
      for (const Attribute& attribute : mAttributes)
      {
         if (attribute.name == name)
         {
            value = attribute.value;
            return true;
         }
      }
      return false;
   }

   // Copies raw with each reference replaced by its character in UTF-8; an '&' that starts no
   // reference is copied as it is.
   std::string XmlScanner::Resolve(std::string_view raw, bool attribute)
   {
      std::string out;
      out.reserve(raw.size());
      for (std::size_t at = 0; at < raw.size(); ++at)
      {
         const char c = raw[at];
         unsigned long code = 0;
         const std::size_t length = c == '&' ? ReferenceLength(raw, at, code) : 0;
         if (length > 0)
         {
            AppendUtf8(code, out);
            at += length - 1;
         }
         else if (c == '\r')
         {
            // A line break is one line feed, whatever wrote it.
            out += attribute ? ' ' : '\n';
            // Skipping the '\n' after '\r' turns 'a\r\nb' into 'a\nb' as text and 'a b' as an
            // attribute value.
            at += at + 1 < raw.size() && raw[at + 1] == '\n' ? 1 : 0;
         }
         else
         {
            // Attribute values also turn tab and line feed into a space; characters from
            // references such as '&#10;' were appended above and keep their value.
            out += attribute && (c == '\t' || c == '\n') ? ' ' : c;
         }
      }
      return out;
   }
}
