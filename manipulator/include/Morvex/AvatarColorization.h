#ifndef MORVEX_AVATARCOLORIZATION_H
#define MORVEX_AVATARCOLORIZATION_H

#include <osg/Referenced>
#include <osg/Vec4f>

#include <map>
#include <string>
#include <vector>

class CalCoreMaterial;

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   /// Paints the character in the flat colours of MaterialColor by body region:
   /// one core material per colour (existing materials are overwritten in
   /// colour-name order, missing ones added), every submesh of a region's meshes
   /// pointed at its colour's material.
   class AvatarColorization : public osg::Referenced
   {
   public:
      AvatarColorization();
      AvatarColorization(const AvatarColorization& other);
      AvatarColorization& operator=(const AvatarColorization& other);

      void DoColor(dtAnim::Cal3DModelWrapper* model);

   protected:
      virtual ~AvatarColorization();

   private:
      /// Provides one material per colour and records its id.
      void SetupMaterial(dtAnim::Cal3DModelWrapper* model);
      void SetupMaterial(dtAnim::Cal3DModelWrapper* model, CalCoreMaterial* material, const osg::Vec4f& color,
                         const std::string& name);
      /// Points every submesh of the named meshes at the material.
      void DoColor(dtAnim::Cal3DModelWrapper* model, std::vector<std::string>& meshNames, int materialId);

      std::map<std::string, int> mMaterialIds;
   };
}

#endif
