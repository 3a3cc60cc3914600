/*
 * Fills the handler's public fields from a character XML, one start tag at a time. A character tag
 * gives the name, a skeleton tag the skeleton file, and mesh, material and animation tags each
 * append an Item to their own list. Every part file passes CountPart, which throws XmlRefused to
 * end the parse on a repeated file or one past MAX_PARTS.
 */
#include <dtAnim/characterfilehandler.h>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLString.hpp>

#include <filesystem>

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

   void CharacterFileHandler::CountPart(const std::string& fileName)
   {
      if (mFiles.size() >= MAX_PARTS)
      {
         // The size is checked before the insert, so exactly MAX_PARTS files are accepted and the
         // next one throws.
         throw dtUtil::XmlRefused("the character names more than " + std::to_string(MAX_PARTS) + " parts");
      }
      // "a.xmf" and "./a.xmf" are one file.
      if (!mFiles.insert(std::filesystem::path(fileName).lexically_normal().string()).second)
      {
         throw dtUtil::XmlRefused("the character names the file \"" + fileName + "\" more than once");
      }
   }

   void CharacterFileHandler::StartElement(const XMLCh* localName, const XMLCh*, const xercesc::Attributes& attributes)
   {
      const std::string element = ToUtf8(localName);
      if (element == "character")
      {
         // A later character tag replaces the name read from an earlier one.
         mName = dtUtil::AttributeValue(attributes, "name");
         return;
      }
      // Any other element leaves list null and is ignored below.
      std::vector<Item>* list = element == "mesh"        ? &mMeshes
                                : element == "material"  ? &mMaterials
                                : element == "animation" ? &mAnimations
                                                         : nullptr;
      if (element == "skeleton")
      {
         mSkeletonFile = dtUtil::AttributeValue(attributes, "fileName");
         // The skeleton counts as a part like any other, so it cannot share a file with a mesh or
         // animation.
         CountPart(mSkeletonFile);
      }
      else if (list != nullptr)
      {
         // The item is stored before it is counted, so a refused part is already in its list when
         // the parse stops.
         list->push_back(ReadItem(attributes));
         CountPart(list->back().fileName);
      }
   }
}
