/*
 * Keeps one Cal3D model instance together with a shared handle on its core model, and reads bone
 * names and child lists from the core skeleton reached through the instance. The wrapper alone
 * deletes the instance, while the core model goes when the last shared_ptr to it lets go.
 */
#include <dtAnim/cal3dmodelwrapper.h>

#include <cal3d/cal3d.h>

namespace dtAnim
{
   Cal3DModelWrapper::Cal3DModelWrapper(CalModel* model, std::shared_ptr<CalCoreModel> coreModel)
      : mCoreModel(std::move(coreModel))
      , mCalModel(model)
   {
   }

   Cal3DModelWrapper::~Cal3DModelWrapper()
   {
      // Only the instance is deleted here; mCoreModel releases its share when the members are
      // destroyed after this body.
      delete mCalModel;
   }

   void Cal3DModelWrapper::SetCalModel(CalModel* model)
   {
      // Passing the current instance again must not delete the model that stays in use.
      if (model != mCalModel)
      {
         delete mCalModel;
         mCalModel = model;
      }
   }

   void Cal3DModelWrapper::GetCoreBoneNames(std::vector<std::string>& toFill) const
   {
      toFill.clear();
      // With no instance, or no skeleton on its core model, the list is left empty.
      CalCoreSkeleton* skeleton = mCalModel != nullptr ? mCalModel->getCoreModel()->getCoreSkeleton() : nullptr;
      if (skeleton == nullptr)
      {
         return;
      }
      // Null entries in the skeleton's bone vector are skipped, so a name's position need not
      // equal its bone id.
      for (CalCoreBone* bone : skeleton->getVectorCoreBone())
      {
         if (bone != nullptr)
         {
            toFill.push_back(bone->getName());
         }
      }
   }

   void Cal3DModelWrapper::GetCoreBoneChildrenIDs(int parentCoreBoneID, std::vector<int>& toFill) const
   {
      toFill.clear();
      CalCoreSkeleton* skeleton = mCalModel != nullptr ? mCalModel->getCoreModel()->getCoreSkeleton() : nullptr;
      CalCoreBone* bone = skeleton != nullptr ? skeleton->getCoreBone(parentCoreBoneID) : nullptr;
      // An unknown id leaves the list empty, like a missing skeleton.
      if (bone == nullptr)
      {
         return;
      }
      toFill.assign(bone->getListChildId().begin(), bone->getListChildId().end());
   }
}
