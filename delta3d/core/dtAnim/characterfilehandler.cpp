#include <dtAnim/characterfilehandler.h>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLString.hpp>

namespace dtAnim
{
   namespace
   {
      using dtUtil::ToUtf8;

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
