#ifndef MORVEX_BODYSCALER_H
#define MORVEX_BODYSCALER_H

#include <Morvex/OverlappedVertexPair.h>

#include <Ostrel/ScaleDirection.h>
#include <Ostrel/TORSO_REGION.h>

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <cal3d/vector.h>

#include <list>
#include <string>
#include <vector>

class CalCoreMesh;

namespace Ostrel
{
   class EXPParser;
}

namespace Morvex
{
   /// Makes the whole body thicker or thinner: the vertices of each body part
   /// move away from (or towards) an axis through that part by a relative
   /// factor (0.1 is 10 % further out), then the seams between the parts are
   /// closed again. The skeleton is not touched.
   class BodyScaler : public osg::Referenced
   {
   public:
      explicit BodyScaler(dtAnim::Cal3DModelWrapper* model);
      BodyScaler(const BodyScaler& other);
      BodyScaler& operator=(const BodyScaler& other);

      /// Scales both arms, the torso and both legs, keeping the seams closed.
      void SetTotalWeight(float factor);
      /// Makes the body volume (1 + change) times what it is, within 0.001 %: the
      /// whole body scaled as SetTotalWeight does, its factor corrected on the
      /// measured volume.
      void SetTotalVolume(float change);
      /// Scales the torso alone, keeping the seams closed.
      void SetTorsoWeight(float factor, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction);

      /// These only move vertices: used alone they leave the seams open.
      void ScaleArm(bool left, float factor);
      void ScaleLeg(bool left, float factor);
      void ScaleTorso(float factor, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction);

      /// The weight in kilograms from the RAMSIS mass data; -1 without it.
      float GetWeight() const;

   protected:
      virtual ~BodyScaler();

   private:
      /// Arms, torso and legs, without the seams.
      void ScaleWholeBody(float factor);
      /// Gathers the pairs, runs scale, restores the pairs.
      template <class Scaling>
      void ScaleKeepingSeams(Scaling scale);

      void UpdateVertexPositionsUniform(CalCoreMesh* mesh, CalVector& end, CalVector& start, float factor);
      CalCoreMesh* GetDirectAssociatedMesh(int boneId) const;
      CalCoreModel* GetCoreModel() const;

      void BuildOverlappedResizedVerticesList();
      void UpdateOverlappedVerteces();
      /// Whether a pair's first end keeps its position.
      bool IsWinningMesh(const std::string& meshName) const;
      /// Drops the gathered pairs between two scaled meshes that did not coincide.
      void DropPairsScaledApart();

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      Ostrel::EXPParser* mParser;
      OverlappedDeviation mDeviation;
      std::vector<OverlappedVertexPair> mOverlappedVertices;
      std::vector<std::string> mResizedMeshNames;
      bool mTorsoMode;
      Ostrel::TORSO_REGION mTorsoRegion;
      Ostrel::ScaleDirection mScaleDirection;
   };
}

#endif
