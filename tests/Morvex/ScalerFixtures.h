#ifndef ZEMBRIN_TESTS_SCALERFIXTURES_H
#define ZEMBRIN_TESTS_SCALERFIXTURES_H

// Characters and description files for the volume scaler tests.

#include "SyntheticFigure.h"

#include <Ostrel/EXPParser.h>

#include <algorithm>
#include <map>

namespace ZembrinTest
{
   /// Every vertex position of every mesh, by mesh name.
   typedef std::map<std::string, std::vector<CalVector>> Positions;

   inline Positions AllPositions(dtAnim::Cal3DModelWrapper& model)
   {
      Positions positions;
      CalCoreModel* core = model.GetCalCoreModel();
      for (int id = 0; id < core->getCoreMeshCount(); ++id)
      {
         CalCoreMesh* mesh = core->getCoreMesh(id);
         for (int s = 0; mesh != nullptr && s < mesh->getCoreSubmeshCount(); ++s)
         {
            for (const CalCoreSubmesh::Vertex& vertex : mesh->getCoreSubmesh(s)->getVectorVertex())
            {
               positions[mesh->getName()].push_back(vertex.position);
            }
         }
      }
      return positions;
   }

   inline bool SameBits(const CalVector& a, const CalVector& b)
   {
      return a.x == b.x && a.y == b.y && a.z == b.z;
   }

   /// Height of the figure as Cal3D skins it in its rest pose, measured from the
   /// plane z = 0 like the facade's heights.
   inline float RenderedHeight(dtAnim::Cal3DModelWrapper& model)
   {
      CalModel* instance = model.GetCalModel();
      instance->update(0.0f);
      float top = 0.0f;
      float bottom = 0.0f;
      for (CalMesh* mesh : instance->getVectorMesh())
      {
         for (CalSubmesh* submesh : mesh->getVectorSubmesh())
         {
            std::vector<float> positions(3 * submesh->getVertexCount());
            instance->getPhysique()->calculateVertices(submesh, positions.data());
            for (std::size_t i = 2; i < positions.size(); i += 3)
            {
               top = std::max(top, positions[i]);
               bottom = std::min(bottom, positions[i]);
            }
         }
      }
      return top - bottom;
   }

   /// The synthetic figure, its description files, and its skeleton validated.
   class SyntheticFigureScope
   {
   public:
      SyntheticFigureScope(int pointsPerRing, int ringsPerSegment)
         : mDescription(DescriptionText(SyntheticBoneRegions(), SyntheticMeshRegions()), "")
         , mFigure(BuildSyntheticFigure(pointsPerRing, ringsPerSegment))
      {
         mValid = Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(
            mFigure->GetCalCoreModel()->getCoreSkeleton());
      }

      bool IsValid() const { return mValid; }
      dtAnim::Cal3DModelWrapper& Figure() { return *mFigure; }

   private:
      DescriptionScope mDescription;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mFigure;
      bool mValid = false;
   };

   /// Sets the RAMSIS mass data for the lifetime of the object.
   class MassDataScope
   {
   public:
      explicit MassDataScope(const std::map<std::string, float>& masses)
      {
         Ostrel::EXPParser::GetInstance()->GetBoneMassMap() = masses;
      }
      ~MassDataScope() { Ostrel::EXPParser::GetInstance()->GetBoneMassMap().clear(); }
   };
}

#endif
