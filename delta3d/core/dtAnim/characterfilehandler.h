#ifndef DTANIM_CHARACTERFILEHANDLER_H
#define DTANIM_CHARACTERFILEHANDLER_H

#include <dtUtil/xmlreader.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace dtAnim
{
   /// SAX2 handler that collects what a character XML names: the character's name,
   /// its skeleton, meshes, materials and animations. A file named twice, or
   /// more parts than MAX_PARTS, stop the parse (dtUtil::XmlRefused): each part
   /// costs a read, and a part read twice would be changed twice by every
   /// modification.
   class CharacterFileHandler : public dtUtil::XmlHandler
   {
   public:
      /// More than a figure of one mesh per bone with materials and animations needs.
      static const std::size_t MAX_PARTS = 1024;
      /// A character file of MAX_PARTS lines fits many times over.
      static const std::size_t MAX_FILE_BYTES = 1 << 20;

      struct Item
      {
         std::string fileName;
         std::string name;

         bool operator==(const Item& other) const { return fileName == other.fileName && name == other.name; }
         bool operator!=(const Item& other) const { return !(*this == other); }
      };

      std::string mName;
      std::string mSkeletonFile;
      std::vector<Item> mMeshes;
      std::vector<Item> mMaterials;
      std::vector<Item> mAnimations;

   protected:
      void StartElement(const XMLCh* localName, const XMLCh* qName, const xercesc::Attributes& attributes) override;

   private:
      /// Takes a part's file, refusing one named before or one too many.
      void CountPart(const std::string& fileName);

      std::set<std::string> mFiles; ///< every file named so far, as a plain path
   };
}

#endif
