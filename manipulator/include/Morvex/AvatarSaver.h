#ifndef MORVEX_AVATARSAVER_H
#define MORVEX_AVATARSAVER_H

#include <Morvex/SpecialPoint.h>

#include <Cal3DIO/PartSaver.h>

#include <osg/Referenced>

#include <string>

class CalCoreMaterial;
class CalCoreMesh;
class CalCoreSkeleton;

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   /// Writes a character as Cal3D files (skeleton, one mesh file per core mesh,
   /// one material file per core material; XML or binary), a character XML
   /// naming them and an extra-data XML with weight, height and special points.
   ///
   /// Every file is first written under a temporary name in its final folder;
   /// only when all of them were written are they renamed into place, so a
   /// failed save leaves the files that were there before untouched.
   class AvatarSaver : public osg::Referenced
   {
   public:
      /// What the character files themselves do not hold.
      struct AvatarExtraData
      {
         AvatarExtraData(float weight, float height, const SpecialPointMap& specialPoints);

         float weight;                  ///< kilograms
         float height;                  ///< metres; -1 when there was no model
         SpecialPointMap specialPoints; ///< shares the points of the caller's map
      };

      AvatarSaver();
      AvatarSaver(const AvatarSaver& other);
      AvatarSaver& operator=(const AvatarSaver& other);

      /// Writes the character file at path, its Cal3D files beside it in the
      /// format asked for and the extra data at path's stem + "_ZembrinInfo.xml".
      /// Each Cal3D file is read back with the check every load makes. True
      /// only when every file was written; otherwise nothing is replaced and
      /// GetLastErrorMessage() tells why.
      bool SaveModel(const std::string& path, const dtAnim::Cal3DModelWrapper* model, AvatarExtraData& record,
                     Cal3DIO::PartFormat format = Cal3DIO::PartFormat::XML);

      /// Where SaveModel puts the extra data of a character saved at characterPath:
      /// the path without its file name's extension, plus "_ZembrinInfo.xml".
      static std::string GetExtraDataPath(const std::string& characterPath);

      /// Writes the extra-data file alone; false when it could not be written.
      bool SaveExtraData(const std::string& path, AvatarExtraData& record);

      /// Save one Cal3D part in the format its extension names, XML or binary
      /// (nothing for a null part); false when the file could not be written.
      bool SaveSkeleton(const std::string& path, CalCoreSkeleton* skeleton) const;
      bool SaveMesh(const std::string& path, CalCoreMesh* mesh) const;
      bool SaveMaterial(const std::string& path, CalCoreMaterial* material) const;

      /// Why the last save failed; empty after a successful one.
      const std::string& GetLastErrorMessage() const { return mLastError; }

   protected:
      virtual ~AvatarSaver();

   private:
      /// Folder part of a path including its last separator, or "" when none.
      void ExtractAbsolutePath(const std::string& fullPath, std::string& outDirectory) const;

      /// Records and logs why a save failed; always false.
      bool Fail(const std::string& message);

      std::string mLastError;
   };
}

#endif
