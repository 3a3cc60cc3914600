#include <dtUtil/xmlreader.h>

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
         static xercesc::SecurityManager manager;
         manager.setEntityExpansionLimit(ENTITY_EXPANSION_LIMIT);
         return manager;
      }
   }

   void XmlHandler::startDTD(const XMLCh*, const XMLCh*, const XMLCh*)
   {
      throw XmlRefused("document type declarations are not accepted");
   }

   std::unique_ptr<xercesc::SAX2XMLReader> CreateXmlReader(XmlHandler& handler)
   {
      static const bool initialised = (xercesc::XMLPlatformUtils::Initialize(), true);
      (void)initialised;
      std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
      reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
      reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
      reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
      reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &SharedSecurityManager());
      reader->setContentHandler(&handler);
      reader->setErrorHandler(&handler);
      reader->setLexicalHandler(&handler);
      return reader;
   }

   bool ReadXml(XmlHandler& handler, const std::function<void(xercesc::SAX2XMLReader&)>& parse, std::string& error)
   {
      try
      {
         // The reader first: making it starts Xerces, which input sources need.
         parse(*CreateXmlReader(handler));
         return true;
      }
      catch (const xercesc::SAXParseException& exception)
      {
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

   bool ReadXmlFile(const std::string& path, XmlHandler& handler, std::string& error)
   {
      return ReadXml(handler, [&path](xercesc::SAX2XMLReader& reader) { reader.parse(path.c_str()); }, error);
   }

   std::string AttributeValue(const xercesc::Attributes& attributes, const char* name)
   {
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
      return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
   }
}
