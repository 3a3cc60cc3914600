#ifndef ZEMBRIN_TESTS_SCALERFIXTURES_H
#define ZEMBRIN_TESTS_SCALERFIXTURES_H

// Characters and description files for the volume scaler tests.

#include "SyntheticFigure.h"

#include <Ostrel/EXPParser.h>
#include <Ostrel/TORSO_REGION.h>

#include <algorithm>
#include <functional>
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

   /// A torso of two bones with an arm, described and validated. Its mesh T (on
   /// the pelvis) spans z -0.5 to 0.5 around the z axis: vertices at the bottom,
   /// the top and the middle at x -0.1, and one in front of the axis at x 0.1.
   /// Further meshes hang on the arm.
   class TorsoScope
   {
   public:
      explicit TorsoScope(const std::vector<MeshSpec>& armMeshes = {})
         : mDescription(DescriptionText({{"Torso", "Pelvis"}, {"Torso", "Chest"}, {"LeftArm", "Arm"}}, {}), "")
      {
         std::vector<MeshSpec> meshes = {
            {"T", {VerticesOnBone(0, {CalVector(-0.1f, 0, -0.5f), CalVector(-0.1f, 0, 0.5f), CalVector(-0.1f, 0, 0),
                                      CalVector(0.1f, 0.1f, 0.25f)})}}};
         meshes.insert(meshes.end(), armMeshes.begin(), armMeshes.end());
         mModel = BuildModel({{"Pelvis", -1, CalVector(0, 0, 0)}, {"Chest", 0, CalVector(0, 0.2f, 0.3f)},
                              {"Arm", 1, CalVector(0, -1, 0)}},
                             meshes);
         Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(mModel->GetCalCoreModel()->getCoreSkeleton());
      }

      dtAnim::Cal3DModelWrapper& Model() { return *mModel; }
      std::vector<CalCoreSubmesh::Vertex>& T() { return Vertices(*mModel, "T"); }

   private:
      DescriptionScope mDescription;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
   };

   /// Scales the torso with each region by 0.2 and checks T's bottom, top and
   /// middle vertex: the whole torso moves out 20 %, the upper (lower) part fully
   /// at the top (bottom) and half in the middle, region value 2 not at all.
   /// check sees T's vertices before each scaling.
   inline void ExpectRegionWeights(TorsoScope& torso, const std::function<void(Ostrel::TORSO_REGION)>& scale,
                                   const std::function<void(const std::vector<CalCoreSubmesh::Vertex>&)>& check)
   {
      struct Case
      {
         Ostrel::TORSO_REGION region;
         float bottom, top, middle;
      };
      const Case cases[] = {{Ostrel::TORSO_TOTAL, -0.12f, -0.12f, -0.12f},
                            {Ostrel::TORSO_UPPER, -0.1f, -0.12f, -0.11f},
                            {Ostrel::TORSO_LOWER, -0.12f, -0.1f, -0.11f},
                            {static_cast<Ostrel::TORSO_REGION>(2), -0.1f, -0.1f, -0.1f}};
      const std::vector<CalCoreSubmesh::Vertex> original = torso.T();
      for (const Case& c : cases)
      {
         scale(c.region);
         EXPECT_NEAR(c.bottom, torso.T()[0].position.x, 1e-6f) << c.region;
         EXPECT_NEAR(c.top, torso.T()[1].position.x, 1e-6f) << c.region;
         EXPECT_NEAR(c.middle, torso.T()[2].position.x, 1e-6f) << c.region;
         check(original);
         torso.T() = original;
      }
   }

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
