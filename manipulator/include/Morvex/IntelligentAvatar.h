#ifndef MORVEX_INTELLIGENTAVATAR_H
#define MORVEX_INTELLIGENTAVATAR_H

#include <Morvex/SpecialPoint.h>

#include <Cal3DIO/PartSaver.h>
#include <Ostrel/ScaleDirection.h>
#include <Ostrel/TORSO_REGION.h>

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>
#include <osg/Vec3f>

#include <map>
#include <string>
#include <vector>

namespace Morvex
{
   class SpecialPointManager;
   class TorsoScaler;

   /// The one entry point through which the editor changes and saves one
   /// loaded character. Every request runs a short-lived worker on the current
   /// model; without a model the requests do nothing (see each operation).
   class IntelligentAvatar : public osg::Referenced
   {
   public:
      IntelligentAvatar();
      /// Copies share the model, the torso scaler and the point manager.
      IntelligentAvatar(const IntelligentAvatar& other);
      IntelligentAvatar& operator=(const IntelligentAvatar& other);

      /// Holds the model (null allowed) and builds its special points anew.
      void SetModel(dtAnim::Cal3DModelWrapper* model);
      dtAnim::Cal3DModelWrapper* GetModel() const;

      /// Height of the bind-pose meshes; -1 without a model.
      float GetAvatarHeight();
      /// Rescales the skeleton so that the posed figure is height metres tall
      /// (within 0.5 mm); false without a model or for a height that is not a
      /// positive number or cannot be reached (logged, and the reason given to
      /// refusal when there is one; the figure is left as it was).
      bool SetAvatarHeight(float height, std::string* refusal = nullptr);
      /// The weight from the RAMSIS mass data (-1 without it), whatever was set.
      float GetAvatarWeight();
      /// The weight to save with the character (kilograms).
      void SetAvatarWeight(float weight);
      /// Changes the body volume by a relative amount (0.1 is 10 % more),
      /// thickening or thinning every part, corrected on the measured volume.
      void SetAvatarTotalVolume(float volume);
      /// The same for the torso volume, with its region and axes.
      void SetAvatarTorsoVolume(float volume, Ostrel::ScaleDirection direction, Ostrel::TORSO_REGION region);
      /// Cuts the named bones to the given lengths (metres), see BoneCutter,
      /// and drops the special points that lay on removed parts. Returns a
      /// note for each bone left whole and each point dropped.
      std::vector<std::string> CutBones(std::map<std::string, float>& lengths);
      /// Converts a RAMSIS character to the KORIMO skeleton; false without a
      /// model or when the conversion failed.
      bool RetargetSkeleton();
      /// The seamless fix; false without a model or when it was refused.
      bool VertexBlending();
      /// Paints the body regions in the colour scheme.
      void DoColor();

      /// The special points of the model last set (empty before any).
      SpecialPointMap& GetPOIMap();
      void SetPOIPosition(const std::string& name, const osg::Vec3f& position);

      /// Writes the character and its extra data (weight, height, special
      /// points); true when every file was written. The weight saved is the one
      /// last set since the model was set, else the mass data's; the height is
      /// that of the figure as its skeleton poses it, height changes included.
      /// The Cal3D parts are written in the format asked for.
      bool SaveModel(const std::string& path, Cal3DIO::PartFormat format = Cal3DIO::PartFormat::XML);

   protected:
      virtual ~IntelligentAvatar();

   private:
      /// Places every special point on its vertex as the figure now is.
      void PlacePointsOnTheSkin();

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      dtCore::RefPtr<TorsoScaler> mTorsoScaler;
      dtCore::RefPtr<SpecialPointManager> mPointManager;
      bool mWeightSet;
      float mWeight;
   };
}

#endif
