#ifndef CAL3DIO_XMLSCANNER_H
#define CAL3DIO_XMLSCANNER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Cal3DIO
{
   /// Reads XML text in one pass, one tag or text at a time, without building
   /// anything, and refuses what is not well-formed: bytes that are not UTF-8
   /// characters XML allows, malformed tags, attributes given twice, unknown
   /// references, unbalanced elements, text beside the top-level elements. A
   /// document type declaration (which could pull in other files or expand
   /// entities without end) and CDATA sections are refused too; only UTF-8 is
   /// read. Cal3D's part files hold two top-level elements (a header and the
   /// part), so any number of them is taken.
   class XmlScanner
   {
   public:
      enum Kind
      {
         START, ///< a start tag; an empty-element tag gives START, then END
         END,
         TEXT,
         FINISHED
      };

      struct Attribute
      {
         std::string_view name;
         std::string_view value; ///< as written: references not yet resolved
      };

      /// The text must outlive the scanner. maxDepth: the deepest nesting taken.
      XmlScanner(std::string_view text, std::size_t maxDepth);

      /// Moves to the next tag or text (comments and processing instructions
      /// are passed over); false, with Problem(), where the XML is malformed.
      bool Next();

      Kind GetKind() const { return mKind; }
      /// The element's name (START and END).
      std::string_view Name() const { return mName; }
      const std::vector<Attribute>& Attributes() const { return mAttributes; }
      /// The attribute's raw value, or false when the element has none of that name.
      bool FindAttribute(std::string_view name, std::string_view& value) const;
      /// The text as written (TEXT).
      std::string_view Text() const { return mText; }
      /// How many elements are open (the current START counted).
      std::size_t Depth() const { return mOpen.size(); }
      /// How far the text has been read, in bytes.
      std::size_t Position() const { return mPos; }

      /// "line L, column C: reason" of the first problem found.
      const std::string& Problem() const { return mProblem; }
      /// Records a problem at the current tag and returns false.
      bool Fail(const std::string& reason);

      /// The value with its references resolved (and, for an attribute, its
      /// line breaks and tabs turned into blanks, as XML reads them).
      static std::string Resolve(std::string_view raw, bool attribute);

   private:
      bool CheckCharacters();
      bool Declaration();
      bool Markup();
      bool StartTag();
      bool EndTag();
      bool ReadName(std::string_view& name);
      bool ReadAttributeValue(std::string_view& value);
      bool CheckReferences(std::string_view text, std::size_t offset);
      void SkipSpace();
      bool FailAt(std::size_t position, const std::string& reason);
      /// Records a problem that no place in the text explains better.
      bool Refuse(const std::string& reason);

      std::string_view mInput;
      std::size_t mMaxDepth;
      std::size_t mPos = 0;
      std::size_t mTagStart = 0;
      Kind mKind = FINISHED;
      bool mPendingEnd = false;
      bool mStarted = false;
      bool mSawElement = false;
      std::string_view mName;
      std::string_view mText;
      std::vector<Attribute> mAttributes;
      std::vector<std::string_view> mOpen;
      std::string mProblem;
   };
}

#endif
