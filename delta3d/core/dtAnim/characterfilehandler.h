#ifndef DTANIM_CHARACTERFILEHANDLER_H
#define DTANIM_CHARACTERFILEHANDLER_H

#include <dtUtil/xmlreader.h>

#include <string>
#include <vector>

namespace dtAnim
{
   /// SAX2 handler that collects what a character XML names: the character's name,
   /// its skeleton, meshes, materials and animations.
   class CharacterFileHandler : public dtUtil::XmlHandler
   {
   public:
      struct Item
      {
         std::string fileName;
         std::string name;

         bool operator==(const Item& other) const { return fileName == other.fileName && name == other.name; }
         bool operator!=(const Item& other) const { return !(*this == other); }
      };

      void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName,
                        const xercesc::Attributes& attributes) override;

      std::string mName;
      std::string mSkeletonFile;
      std::vector<Item> mMeshes;
      std::vector<Item> mMaterials;
      std::vector<Item> mAnimations;
   };
}

#endif
