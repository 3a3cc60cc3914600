#include <dtAnim/characterfilehandler.h>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLString.hpp>

namespace dtAnim
{
   namespace
   {
      using dtUtil::ToUtf8;

      CharacterFileHandler::Item ReadItem(const xercesc::Attributes& attributes)
      {
         return CharacterFileHandler::Item{dtUtil::AttributeValue(attributes, "fileName"),
                                           dtUtil::AttributeValue(attributes, "name")};
      }
   }

   void CharacterFileHandler::startElement(const XMLCh*, const XMLCh* localName, const XMLCh*,
                                           const xercesc::Attributes& attributes)
   {
      const std::string element = ToUtf8(localName);
      if (element == "character")
      {
         mName = dtUtil::AttributeValue(attributes, "name");
      }
      else if (element == "skeleton")
      {
         mSkeletonFile = dtUtil::AttributeValue(attributes, "fileName");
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
