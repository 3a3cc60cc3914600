/*
 * Represents a named point tied to one vertex of a named mesh of a model, together with its
 * position, look directions, visibility and bone. Place resolves the vertex through FindVertex,
 * copies the vertex's stored bind-pose position, and records the mesh and index so that
 * FindSourceVertex can look the vertex up again later. An index of -1 means no vertex.
 */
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
      , mVertexIndex(-1)
   {
   }

   SpecialPoint::SpecialPoint(const SpecialPoint& other) = default;

   SpecialPoint& SpecialPoint::operator=(const SpecialPoint& other) = default;

   SpecialPoint::~SpecialPoint() = default;

   // If no vertex is found, out is left as it was; Place relies on this to keep the origin.
   void SpecialPoint::GetVertexPosition(const std::string& meshName, int index, osg::Vec3f& out) const
   {
      if (const CalCoreSubmesh::Vertex* vertex = FindVertex(meshName, index))
      {
         out.set(vertex->position.x, vertex->position.y, vertex->position.z);
      }
   }

   const CalCoreSubmesh::Vertex* SpecialPoint::FindSourceVertex() const
   {
      return FindVertex(mMeshName, mVertexIndex);
   }

   const CalCoreSubmesh::Vertex* SpecialPoint::FindVertex(const std::string& meshName, int index) const
   {
      // Also returns null for a released model, a model without a core model, or a negative index.
      if (!mModel.valid() || mModel->GetCalCoreModel() == nullptr || index < 0)
      {
         return nullptr;
      }
      CalCoreModel* coreModel = mModel->GetCalCoreModel();
      CalCoreMesh* mesh = coreModel->getCoreMesh(coreModel->getCoreMeshId(meshName));
      // Also covers a name that resolves to no mesh.
      if (mesh == nullptr)
      {
         return nullptr;
      }
      // With several submeshes each one that is large enough overwrites the
      // result, with the next vertex index each time.
      const CalCoreSubmesh::Vertex* found = nullptr;
      // Worked example: index 5 with submeshes of 10, 3 and 8 vertices yields vertex 6 of the
      // third submesh. The first gives vertex 5 and raises the index to 6, and the second is too
      // small.
      std::size_t vertex = static_cast<std::size_t>(index);
      for (CalCoreSubmesh* submesh : mesh->getVectorCoreSubmesh())
      {
         if (submesh != nullptr && submesh->getVectorVertex().size() > vertex)
         {
            found = &submesh->getVectorVertex()[vertex];
            ++vertex;
         }
      }
      return found;
   }

   // The mesh name and index are stored even when no vertex was found, so a later FindSourceVertex
   // tries them again.
   void SpecialPoint::Place(const std::string& name, const std::string& bone, const std::string& meshName, int vertex)
   {
      osg::Vec3f position(0.0f, 0.0f, 0.0f);
      GetVertexPosition(meshName, vertex, position);
      SetName(name);
      SetPosition(position);
      SetBone(bone);
      mMeshName = meshName;
      mVertexIndex = vertex;
   }
}
