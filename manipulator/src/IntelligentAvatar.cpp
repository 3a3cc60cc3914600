/*
 * Front end for reshaping an avatar: each call builds a short-lived helper on the current model
 * and hands the work to it. A SpecialPointManager holds the named points. It is rebuilt after
 * height and volume changes so that the points follow the reshaped skin, and after a bone cut it
 * drops the points whose vertex is gone. The stored TorsoScaler supplies the weight, but a weight
 * given through SetAvatarWeight takes its place when saving, until SetModel is called again.
 */
#include <Morvex/IntelligentAvatar.h>

#include <Morvex/AvatarColorization.h>
#include <Morvex/AvatarSaver.h>
#include <Morvex/BodyScaler.h>
#include <Morvex/BoneCutter.h>
#include <Morvex/ConverterManager.h>
#include <Morvex/FigureMeasurement.h>
#include <Morvex/HeightModifier.h>
#include <Morvex/SpecialPointManager.h>
#include <Morvex/TorsoScaler.h>
#include <Morvex/VertexBlender.h>

#include <cal3d/coremodel.h>

#include <iostream>
#include <set>

namespace Morvex
{
   // mModel starts unset, so the calls that check it return their failure values until SetModel is
   // called.
   IntelligentAvatar::IntelligentAvatar()
      : mTorsoScaler(new TorsoScaler)
      // A manager on no model: an empty point map until a model is set.
      , mPointManager(new SpecialPointManager(nullptr))
      , mWeightSet(false)
      , mWeight(0.0f)
   {
   }

   IntelligentAvatar::IntelligentAvatar(const IntelligentAvatar& other) = default;

   IntelligentAvatar& IntelligentAvatar::operator=(const IntelligentAvatar& other) = default;

   IntelligentAvatar::~IntelligentAvatar() = default;

   // A new model gets a new point manager and forgets any weight that was set, so saving falls
   // back to the scaler's weight.
   void IntelligentAvatar::SetModel(dtAnim::Cal3DModelWrapper* model)
   {
      mModel = model;
      mPointManager = new SpecialPointManager(model);
      mWeightSet = false;
   }

   dtAnim::Cal3DModelWrapper* IntelligentAvatar::GetModel() const
   {
      return mModel.get();
   }

   // Returns -1 when there is no model; otherwise the stored-vertex span, not the posed height.
   float IntelligentAvatar::GetAvatarHeight()
   {
      if (!mModel.valid())
      {
         return -1.0f;
      }
      dtCore::RefPtr<HeightModifier> modifier = new HeightModifier(mModel.get());
      return modifier->GetAvatarHeight();
   }

   // With no model this returns false and leaves *refusal as it was; after a call that succeeds,
   // the text it writes is empty.
   bool IntelligentAvatar::SetAvatarHeight(float height, std::string* refusal)
   {
      if (!mModel.valid())
      {
         return false;
      }
      dtCore::RefPtr<HeightModifier> modifier = new HeightModifier(mModel.get());
      const bool set = modifier->SetAvatarHeight(height);
      // The points are placed again whether or not the height was accepted.
      PlacePointsOnTheSkin();
      if (refusal != nullptr)
      {
         *refusal = modifier->GetLastErrorMessage();
      }
      return set;
   }

   float IntelligentAvatar::GetAvatarWeight()
   {
      return mTorsoScaler->GetWeight(mModel.get());
   }

   // The remembered value is what SaveModel writes in place of the scaler's reading.
   void IntelligentAvatar::SetAvatarWeight(float weight)
   {
      mTorsoScaler->SetWeight(mModel.get(), weight);
      mWeightSet = true;
      mWeight = weight;
   }

   void IntelligentAvatar::SetAvatarTotalVolume(float volume)
   {
      if (mModel.valid())
      {
         dtCore::RefPtr<BodyScaler> scaler = new BodyScaler(mModel.get());
         scaler->SetTotalVolume(volume);
         PlacePointsOnTheSkin();
      }
   }

   void IntelligentAvatar::SetAvatarTorsoVolume(float volume, Ostrel::ScaleDirection direction,
                                                Ostrel::TORSO_REGION region)
   {
      if (mModel.valid())
      {
         // A separate TorsoScaler is built here; mTorsoScaler is not used for volume changes.
         dtCore::RefPtr<TorsoScaler> scaler = new TorsoScaler(mModel.get());
         // The region comes before the direction here, the reverse of this method's parameters.
         scaler->SetTorsoVolume(volume, region, direction);
         PlacePointsOnTheSkin();
      }
   }

   std::vector<std::string> IntelligentAvatar::CutBones(std::map<std::string, float>& lengths)
   {
      if (!mModel.valid())
      {
         return {};
      }
      // Only points that had a source vertex before the cut are candidates for dropping; points
      // that had none are kept.
      std::set<std::string> placed;
      for (const SpecialPointMap::value_type& entry : mPointManager->GetSpecialPointMap())
      {
         if (entry.second->FindSourceVertex() != nullptr)
         {
            placed.insert(entry.second->GetName());
         }
      }
      dtCore::RefPtr<BoneCutter> cutter = new BoneCutter(mModel.get());
      cutter->CutBones(lengths);
      std::vector<std::string> notes = cutter->GetNotes();
      // A point is dropped when it had a vertex before the cut and has none after it.
      const std::vector<std::string> dropped = mPointManager->DropPoints([&placed](const SpecialPoint& point)
      {
         return placed.count(point.GetName()) > 0 && point.FindSourceVertex() == nullptr;
      });
      for (const std::string& name : dropped)
      {
         // The drop notes follow the cutter's own notes in the returned list.
         notes.push_back("The special point " + name + " lay on a part that was cut off; it is dropped.");
      }
      return notes;
   }

   bool IntelligentAvatar::RetargetSkeleton()
   {
      if (!mModel.valid())
      {
         return false;
      }
      dtCore::RefPtr<ConverterManager> converter = new ConverterManager(mModel.get());
      return converter->ConvertAvatar();
   }

   bool IntelligentAvatar::VertexBlending()
   {
      if (!mModel.valid())
      {
         return false;
      }
      dtCore::RefPtr<VertexBlender> blender = new VertexBlender(mModel.get());
      const bool blended = blender->BlendVertex();
      // The marker is printed whatever the result.
      std::cout << " VERTEX BLENDING " << std::endl;
      return blended;
   }

   void IntelligentAvatar::DoColor()
   {
      CalCoreModel* core = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      // Coloring is skipped with no core model, or when there are several materials but no mesh.
      if (core == nullptr || (core->getCoreMaterialCount() > 1 && core->getCoreMeshCount() < 1))
      {
         return;
      }
      dtCore::RefPtr<AvatarColorization> colorization = new AvatarColorization;
      colorization->DoColor(mModel.get());
   }

   // Nothing from the old manager is passed to the new one; its points are rebuilt from the model
   // alone.
   void IntelligentAvatar::PlacePointsOnTheSkin()
   {
      // The points sit on their vertices again, wherever the change took them.
      mPointManager = new SpecialPointManager(mModel.get());
   }

   // The reference belongs to the current manager, which SetModel and each height or volume change
   // replace.
   SpecialPointMap& IntelligentAvatar::GetPOIMap()
   {
      return mPointManager->GetSpecialPointMap();
   }

   void IntelligentAvatar::SetPOIPosition(const std::string& name, const osg::Vec3f& position)
   {
      mPointManager->SetPosition(name, position);
   }

   bool IntelligentAvatar::SaveModel(const std::string& path, Cal3DIO::PartFormat format)
   {
      // Both numbers start at zero and are filled in below.
      AvatarSaver::AvatarExtraData record(0.0f, 0.0f, mPointManager->GetSpecialPointMap());
      // The scaler's weight is used unless SetAvatarWeight gave one since the last SetModel.
      record.weight = mTorsoScaler->GetWeight(mModel.get());
      if (mWeightSet)
      {
         record.weight = mWeight;
      }
      CalCoreModel* core = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      // Measured on the figure as posed, so a height change is seen.
      record.height = core != nullptr ? FigureMeasurement::MeasurePosedHeight(*core) : -1.0f;
      dtCore::RefPtr<AvatarSaver> saver = new AvatarSaver;
      return saver->SaveModel(path, mModel.get(), record, format);
   }
}
