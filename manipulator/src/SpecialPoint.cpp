#include <Morvex/SpecialPoint.h>

#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>

namespace Morvex
{
   SpecialPoint::SpecialPoint(dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
      , mPosition(0.0f, 0.0f, 0.0f)
      , mLookAt(0.0f, -0.1f, 0.0f)
      , mLookUp(0.0f, 0.0f, 0.1f)
      , mVisible(true)
   {
   }

   SpecialPoint::SpecialPoint(const SpecialPoint& other) = default;

   SpecialPoint& SpecialPoint::operator=(const SpecialPoint& other) = default;

   SpecialPoint::~SpecialPoint() = default;

   void SpecialPoint::GetVertexPosition(const std::string& meshName, int index, osg::Vec3f& out) const
   {
      if (!mModel.valid() || mModel->GetCalCoreModel() == nullptr)
      {
         return;
      }
      CalCoreModel* coreModel = mModel->GetCalCoreModel();
      CalCoreMesh* mesh = coreModel->getCoreMesh(coreModel->getCoreMeshId(meshName));
      if (mesh == nullptr || index < 0)
      {
         return;
      }
      // With several submeshes each one that is large enough overwrites the
      // result, with the next vertex index each time.
      std::size_t vertex = static_cast<std::size_t>(index);
      for (CalCoreSubmesh* submesh : mesh->getVectorCoreSubmesh())
      {
         if (submesh != nullptr && submesh->getVectorVertex().size() > vertex)
         {
            const CalVector& position = submesh->getVectorVertex()[vertex].position;
            out.set(position.x, position.y, position.z);
            ++vertex;
         }
      }
   }

   void SpecialPoint::Place(const std::string& name, const std::string& bone, const std::string& meshName, int vertex)
   {
      osg::Vec3f position(0.0f, 0.0f, 0.0f);
      GetVertexPosition(meshName, vertex, position);
      SetName(name);
      SetPosition(position);
      SetBone(bone);
   }
}
