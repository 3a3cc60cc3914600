#ifndef DTANIM_CHARACTERFILEHANDLER_H
#define DTANIM_CHARACTERFILEHANDLER_H

#include <xercesc/sax2/DefaultHandler.hpp>

#include <string>
#include <vector>

namespace dtAnim
{
   /// SAX2 handler that collects what a character XML names: the character's name,
   /// its skeleton, meshes, materials and animations. Fatal parse errors throw
   /// xercesc::SAXParseException (the default handler's behaviour).
   class CharacterFileHandler : public xercesc::DefaultHandler
   {
   public:
      struct Item
      {
         std::string fileName;
         std::string name;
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
