/*
 * Colours a character by body region. It fills the model's core materials with the colours of a
 * MaterialColor scheme and remembers the material id of each colour name. Then it points every
 * submesh of each region's meshes at the material thread of that region's colour and selects
 * material set 0 on the instance. Existing core materials are overwritten first, and new ones are
 * added only for the colours left over.
 */
#include <Morvex/AvatarColorization.h>

#include <Morvex/MaterialColor.h>

#include <Ostrel/MeshGroupLoader.h>

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>

#include <utility>

namespace Morvex
{
   namespace
   {
      /// Region and the colour its meshes get, in painting order.
      const std::pair<const char*, const char*> REGION_COLORS[] = {
         {"Head", "SkinColor"},      {"Torso", "TorsoColor"},   {"RightArm", "TorsoColor"},
         {"LeftArm", "TorsoColor"},  {"LeftHand", "SkinColor"}, {"RightHand", "SkinColor"},
         {"LeftLeg", "LegColor"},    {"RightLeg", "LegColor"},  {"LeftFoot", "FootColor"},
         {"RightFoot", "FootColor"}};

      // Truncates toward zero through int; the conversion to unsigned char keeps the value modulo
      // 256, so 255.9 gives 255 and 256 gives 0.
      unsigned char ToColorByte(float component)
      {
         return static_cast<unsigned char>(static_cast<int>(component));
      }
   }

   AvatarColorization::AvatarColorization() = default;

   AvatarColorization::AvatarColorization(const AvatarColorization& other) = default;

   AvatarColorization& AvatarColorization::operator=(const AvatarColorization& other) = default;

   AvatarColorization::~AvatarColorization() = default;

   void AvatarColorization::DoColor(dtAnim::Cal3DModelWrapper* model)
   {
      if (model == nullptr)
      {
         return;
      }
      SetupMaterial(model);
      dtCore::RefPtr<Ostrel::MeshGroupLoader> loader = new Ostrel::MeshGroupLoader;
      // A mesh named in two regions ends up with the colour of the later region in this order.
      for (const auto& regionColor : REGION_COLORS)
      {
         DoColor(model, loader->GetRegionMeshVec(regionColor.first), mMaterialIds[regionColor.second]);
      }
   }

   void AvatarColorization::SetupMaterial(dtAnim::Cal3DModelWrapper* model)
   {
      if (model == nullptr || model->GetCalCoreModel() == nullptr)
      {
         return;
      }
      CalCoreModel* coreModel = model->GetCalCoreModel();
      MaterialColor scheme;
      // Material ids 0 to existing - 1 are reused: with 3 existing materials and 5 colours, the
      // first three colours overwrite ids 0 to 2 and the last two are added.
      const int existing = coreModel->getCoreMaterialCount();
      int materialId = 0;
      for (const auto& color : scheme.GetColorMap())
      {
         if (materialId < existing)
         {
            // Reuse the existing materials in colour-name order.
            SetupMaterial(model, coreModel->getCoreMaterial(materialId), color.second, color.first);
            mMaterialIds[color.first] = materialId++;
            continue;
         }
         CalCoreMaterialPtr material = new CalCoreMaterial;
         SetupMaterial(model, material.get(), color.second, color.first);
         const int id = coreModel->addCoreMaterial(material.get());
         mMaterialIds[color.first] = id;
         // Each added material gets a thread whose id equals its material id, mapped to it in set
         // 0, the set DoColor selects; reused materials are not given a thread here.
         coreModel->createCoreMaterialThread(id);
         coreModel->setCoreMaterialId(id, 0, id);
      }
   }

   void AvatarColorization::SetupMaterial(dtAnim::Cal3DModelWrapper* model, CalCoreMaterial* material,
                                          const osg::Vec4f& color, const std::string& name)
   {
      if (model == nullptr || material == nullptr)
      {
         return;
      }
      // Ambient and diffuse take the same colour; specular is a fixed dim grey and shininess 0.5
      // for every material.
      CalCoreMaterial::Color flat;
      flat.red = ToColorByte(color.r());
      flat.green = ToColorByte(color.g());
      flat.blue = ToColorByte(color.b());
      flat.alpha = ToColorByte(color.a());
      material->setAmbientColor(flat);
      material->setDiffuseColor(flat);
      CalCoreMaterial::Color specular;
      specular.red = 50;
      specular.green = 50;
      specular.blue = 50;
      specular.alpha = 1;
      material->setSpecularColor(specular);
      material->setShininess(0.5f);
      // The material is named after its colour, so its name matches its key in mMaterialIds.
      material->setName(name);
   }

   void AvatarColorization::DoColor(dtAnim::Cal3DModelWrapper* model, std::vector<std::string>& meshNames,
                                    int materialId)
   {
      CalCoreModel* coreModel = model != nullptr ? model->GetCalCoreModel() : nullptr;
      if (coreModel == nullptr)
      {
         return;
      }
      for (const std::string& name : meshNames)
      {
         // The loop condition skips a mesh that comes back null for an unknown name.
         CalCoreMesh* mesh = coreModel->getCoreMesh(coreModel->getCoreMeshId(name));
         for (int s = 0; mesh != nullptr && s < mesh->getCoreSubmeshCount(); ++s)
         {
            if (CalCoreSubmesh* submesh = mesh->getCoreSubmesh(s))
            {
               // The thread id is the material id, matching the thread created for each added
               // material.
               submesh->setCoreMaterialThreadId(materialId);
            }
         }
      }
      if (model->GetCalModel() != nullptr)
      {
         // Selecting set 0 on the instance makes its submeshes pick up the thread-to-material
         // mapping just set.
         model->GetCalModel()->setMaterialSet(0);
      }
   }
}
