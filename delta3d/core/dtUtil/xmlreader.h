#ifndef DTUTIL_XMLREADER_H
#define DTUTIL_XMLREADER_H

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace dtUtil
{
   /// Thrown when a file we read holds something our readers refuse outright.
   class XmlRefused : public std::runtime_error
   {
   public:
      using std::runtime_error::runtime_error;
   };

   /// SAX2 handler for the files we read. Our files never need a document type
   /// declaration, and one is the door to entity bombs and to reading any file
   /// the document names, so the parse stops at the first DOCTYPE. None nests
   /// elements deeper than MAX_XML_DEPTH either, and the parser's cost grows
   /// with the depth, so deeper elements stop it too. Fatal parse errors throw
   /// xercesc::SAXParseException (the default handler's behaviour).
   class XmlHandler : public xercesc::DefaultHandler
   {
   public:
      static const std::size_t MAX_XML_DEPTH = 16;

      void startDTD(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
      void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName,
                        const xercesc::Attributes& attributes) final;
      void endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName) final;

   protected:
      /// An element begins or ends, within the depth limit.
      virtual void StartElement(const XMLCh* localName, const XMLCh* qName, const xercesc::Attributes& attributes) = 0;
      virtual void EndElement() {}

   private:
      std::size_t mDepth = 0;
   };

   /// A SAX2 reader that loads no external DTD or entity, resolves no entity on
   /// its own, expands entities only within a small limit, and reports to the
   /// handler (content, errors and lexical events).
   std::unique_ptr<xercesc::SAX2XMLReader> CreateXmlReader(XmlHandler& handler);

   /// Parses text for the handler as UTF-8, whatever its declaration says
   /// (Cal3D takes the bytes of a name as they are, so no other encoding
   /// reads the same to it and to us); false, with the reason, when the text
   /// is not well-formed or is refused. Never throws for what the text holds.
   bool ReadXmlText(const std::string& text, XmlHandler& handler, std::string& error);

   /// ReadXmlText of the regular file at path, which is read by us as a local
   /// file (never opened by the parser as a URI) when it holds at most
   /// maxBytes.
   bool ReadXmlFile(const std::string& path, std::size_t maxBytes, XmlHandler& handler, std::string& error);

   /// Value of the named attribute as UTF-8; empty when it is missing.
   std::string AttributeValue(const xercesc::Attributes& attributes, const char* name);

   /// "line L, column C: message" of a parse error.
   std::string DescribeParseError(const xercesc::SAXParseException& error);

   /// Text of a Xerces string as UTF-8; empty for null.
   std::string ToUtf8(const XMLCh* text);
}

#endif
