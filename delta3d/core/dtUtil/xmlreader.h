#ifndef DTUTIL_XMLREADER_H
#define DTUTIL_XMLREADER_H

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

#include <functional>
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
   /// the document names, so the parse stops at the first DOCTYPE. Fatal parse
   /// errors throw xercesc::SAXParseException (the default handler's behaviour).
   class XmlHandler : public xercesc::DefaultHandler
   {
   public:
      void startDTD(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
   };

   /// A SAX2 reader that loads no external DTD or entity, resolves no entity on
   /// its own, expands entities only within a small limit, and reports to the
   /// handler (content, errors and lexical events).
   std::unique_ptr<xercesc::SAX2XMLReader> CreateXmlReader(XmlHandler& handler);

   /// Makes a reader for the handler and lets parse run it; false, with the
   /// reason, when the input cannot be read or is not well-formed or is
   /// refused. Never throws for what the input holds.
   bool ReadXml(XmlHandler& handler, const std::function<void(xercesc::SAX2XMLReader&)>& parse, std::string& error);

   /// ReadXml of the file at path.
   bool ReadXmlFile(const std::string& path, XmlHandler& handler, std::string& error);

   /// Value of the named attribute as UTF-8; empty when it is missing.
   std::string AttributeValue(const xercesc::Attributes& attributes, const char* name);

   /// "line L, column C: message" of a parse error.
   std::string DescribeParseError(const xercesc::SAXParseException& error);

   /// Text of a Xerces string as UTF-8; empty for null.
   std::string ToUtf8(const XMLCh* text);
}

#endif
