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
   /// bottom, along the chosen axes; only vertices on the back side of the torso
   /// axis (x not greater than its lower point's) move, and neighbouring meshes
   /// follow the torso along their seams. Also answers the avatar's weight.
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

      void SetTorsoWeight(float factor, Ostrel::TORSO_REGION region, Ostrel::ScaleDirection direction);

   protected:
      virtual ~TorsoScaler();

   private:
      TorsoScaler& operator=(const TorsoScaler&) = delete;

      void Init(dtAnim::Cal3DModelWrapper* model);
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
