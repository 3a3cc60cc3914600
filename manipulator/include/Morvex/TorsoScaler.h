#ifndef MORVEX_TORSOSCALER_H
#define MORVEX_TORSOSCALER_H

#include <Morvex/OverlappedVertexPair.h>

#include <Ostrel/ScaleDirection.h>
#include <Ostrel/TORSO_REGION.h>

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <list>
#include <set>
#include <string>
#include <vector>

namespace Ostrel
{
   class EXPParser;
}

namespace Morvex
{
   /// Makes the torso thicker or thinner, evenly or more towards its top or its
   /// bottom, along the chosen axes, around an axis up the middle of the body
   /// (from the torso's root joint to the mid-point of the clavicle joints), so
   /// both sides grow alike; only vertices on the front of the torso (x not
   /// greater than the axis's lower point's; the figure faces -x) move, and
   /// neighbouring meshes follow the torso along their seams. Also answers the
   /// avatar's weight.
   class TorsoScaler : public osg::Referenced
   {
   public:
      TorsoScaler();
      explicit TorsoScaler(dtAnim::Cal3DModelWrapper* model);
      TorsoScaler(const TorsoScaler& other);

      /// Takes the model and recomputes the weight from the RAMSIS mass data
      /// (-1 without it), replacing any weight set before.
      float GetWeight(dtAnim::Cal3DModelWrapper* model);
      /// Stores the weight until the next GetWeight; the model is not used.
      void SetWeight(dtAnim::Cal3DModelWrapper* model, float weight);

      /// Moves the torso's vertices from its axis by factor times their distance.
      void SetTorsoWeight(float factor, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction);
      /// Makes the torso volume (1 + change) times what it is, within 0.001 %,
      /// correcting the factor of SetTorsoWeight on the measured volume. A
      /// region or directions that cannot change the volume leave it as it is.
      void SetTorsoVolume(float change, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction);

   protected:
      virtual ~TorsoScaler();

   private:
      TorsoScaler& operator=(const TorsoScaler&) = delete;

      void Init(dtAnim::Cal3DModelWrapper* model);
      bool GetTorsoNames(std::list<std::string>& names) const;
      void UpdateVertexPositions(std::list<std::string>& boneNames, float factor, Ostrel::TORSO_REGION region,
                                 Ostrel::ScaleDirection direction);
      /// Gathers the pairs of each torso bone's mesh against every mesh.
      void CheckVertexOverlap(std::list<std::string>& boneNames);
      void UpdateOverlappedVerteces();
      CalCoreModel* GetCoreModel() const;

      std::vector<OverlappedVertexPair> mOverlappedVertices;
      /// The meshes of the torso bones gathered from: they never follow a seam.
      std::set<std::string> mTorsoMeshNames;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      Ostrel::EXPParser* mParser;
      float mWeight;
   };
}

#endif
