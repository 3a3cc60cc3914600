/*
 * Parses XML through Xerces SAX2 under fixed limits. CreateXmlReader sets up a reader around an
 * XmlHandler. ReadXmlText refuses DOCTYPEs, forces UTF-8 and turns parse failures into a message,
 * and ReadXmlFile reads a bounded file before handing its text to ReadXmlText. XmlHandler counts
 * nesting depth, forwards elements to subclasses and throws XmlRefused to stop a parse. The
 * remaining helpers convert Xerces strings to UTF-8 for handlers and messages.
 */
#include <dtUtil/xmlreader.h>

#include <Cal3DIO/FileRead.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace dtUtil
{
   namespace
   {
      /// Our files declare no entities at all; the limit only bounds what a
      /// hostile file could make the parser do before it is refused.
      const XMLSize_t ENTITY_EXPANSION_LIMIT = 100;

      xercesc::SecurityManager& SharedSecurityManager()
      {
         // One manager is shared by every reader; setting the limit on each call leaves it
         // unchanged after the first.
         static xercesc::SecurityManager manager;
         manager.setEntityExpansionLimit(ENTITY_EXPANSION_LIMIT);
         return manager;
      }

      const char* const DOCTYPE_REFUSED = "document type declarations are not accepted";
   }

   void XmlHandler::startDTD(const XMLCh*, const XMLCh*, const XMLCh*)
   {
      throw XmlRefused(DOCTYPE_REFUSED);
   }

   void XmlHandler::startElement(const XMLCh*, const XMLCh* localName, const XMLCh* qName,
                                 const xercesc::Attributes& attributes)
   {
      // The depth counts the element being opened, so with MAX_XML_DEPTH at 16 the sixteenth level
      // is accepted and the seventeenth throws.
      if (++mDepth > MAX_XML_DEPTH)
      {
         throw XmlRefused("elements nested more than " + std::to_string(MAX_XML_DEPTH) + " deep");
      }
      StartElement(localName, qName, attributes);
   }

   void XmlHandler::endElement(const XMLCh*, const XMLCh*, const XMLCh*)
   {
      --mDepth;
      EndElement();
   }

   std::unique_ptr<xercesc::SAX2XMLReader> CreateXmlReader(XmlHandler& handler)
   {
      // The comma expression runs Initialize once, on the first call, as the static is
      // initialised; the value itself is never used.
      static const bool initialised = (xercesc::XMLPlatformUtils::Initialize(), true);
      (void)initialised;
      std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
      reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
      reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
      reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
      reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &SharedSecurityManager());
      reader->setContentHandler(&handler);
      // The reader keeps the handler by pointer, so the handler must outlive the returned reader.
      reader->setErrorHandler(&handler);
      reader->setLexicalHandler(&handler);
      return reader;
   }

   bool ReadXmlText(const std::string& text, XmlHandler& handler, std::string& error)
   {
      // Xerces reports a bare <!DOCTYPE name> to no handler, so the text is
      // searched for one first; being read as UTF-8, it cannot hide one in
      // another encoding.
      if (text.find("<!DOCTYPE") != std::string::npos)
      {
         // The search matches the sequence anywhere, so text holding it inside a comment or a
         // CDATA section is refused as well.
         error = DOCTYPE_REFUSED;
         return false;
      }
      try
      {
         // The reader first: making it starts Xerces, which input sources need.
         const std::unique_ptr<xercesc::SAX2XMLReader> reader = CreateXmlReader(handler);
         xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "");
         source.setEncoding(xercesc::XMLUni::fgUTF8EncodingString);
         reader->parse(source);
         return true;
      }
      catch (const xercesc::SAXParseException& exception)
      {
         // Each catch fills error and falls through to the shared false return.
         error = DescribeParseError(exception);
      }
      catch (const xercesc::XMLException& exception)
      {
         error = ToUtf8(exception.getMessage());
      }
      catch (const XmlRefused& exception)
      {
         error = exception.what();
      }
      return false;
   }

   bool ReadXmlFile(const std::string& path, std::size_t maxBytes, XmlHandler& handler, std::string& error)
   {
      std::string text;
      // The parse runs only when the file read succeeded; otherwise error holds the reason the
      // read gave.
      return Cal3DIO::ReadFileWithin(path, maxBytes, text, error) &&
             ReadXmlText(text, handler, error);
   }

   std::string AttributeValue(const xercesc::Attributes& attributes, const char* name)
   {
      // transcode allocates a Xerces string that release frees. A missing attribute yields a null
      // value, which ToUtf8 turns into an empty string.
      XMLCh* wide = xercesc::XMLString::transcode(name);
      const std::string value = ToUtf8(attributes.getValue(wide));
      xercesc::XMLString::release(&wide);
      return value;
   }

   std::string DescribeParseError(const xercesc::SAXParseException& error)
   {
      return "line " + std::to_string(error.getLineNumber()) + ", column " + std::to_string(error.getColumnNumber()) +
             ": " + ToUtf8(error.getMessage());
   }

   std::string ToUtf8(const XMLCh* text)
   {
      if (text == nullptr)
      {
         return std::string();
      }
      xercesc::TranscodeToStr utf8(text, "UTF-8");
      // The length is passed so that the copy ends where the transcoded data ends rather than at
      // the first zero byte.
      return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
   }
}
