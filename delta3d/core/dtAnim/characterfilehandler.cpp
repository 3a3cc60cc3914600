#include <dtAnim/characterfilehandler.h>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

namespace dtAnim
{
   namespace
   {
      std::string ToUtf8(const XMLCh* text)
      {
         if (text == nullptr)
         {
            return std::string();
         }
         xercesc::TranscodeToStr utf8(text, "UTF-8");
         return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
      }

      std::string Attribute(const xercesc::Attributes& attributes, const char* name)
      {
         XMLCh* wide = xercesc::XMLString::transcode(name);
         const std::string value = ToUtf8(attributes.getValue(wide));
         xercesc::XMLString::release(&wide);
         return value;
      }

      CharacterFileHandler::Item ReadItem(const xercesc::Attributes& attributes)
      {
         return CharacterFileHandler::Item{Attribute(attributes, "fileName"), Attribute(attributes, "name")};
      }
   }

   void CharacterFileHandler::startElement(const XMLCh*, const XMLCh* localName, const XMLCh*,
                                           const xercesc::Attributes& attributes)
   {
      const std::string element = ToUtf8(localName);
      if (element == "character")
      {
         mName = Attribute(attributes, "name");
      }
      else if (element == "skeleton")
      {
         mSkeletonFile = Attribute(attributes, "fileName");
      }
      else if (element == "mesh")
      {
         mMeshes.push_back(ReadItem(attributes));
      }
      else if (element == "material")
      {
         mMaterials.push_back(ReadItem(attributes));
      }
      else if (element == "animation")
      {
         mAnimations.push_back(ReadItem(attributes));
      }
   }
}
