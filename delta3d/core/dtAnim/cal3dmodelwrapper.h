#ifndef DTANIM_CAL3DMODELWRAPPER_H
#define DTANIM_CAL3DMODELWRAPPER_H

#include <osg/Referenced>

#include <memory>
#include <string>
#include <vector>

class CalCoreModel;
class CalModel;

namespace dtAnim
{
   /// One Cal3D model instance together with the core model it was made from.
   /// The wrapper owns both: the instance is deleted when replaced or when the
   /// wrapper goes, the core model when the last wrapper sharing it goes.
   class Cal3DModelWrapper : public osg::Referenced
   {
   public:
      /// Takes ownership of model; coreModel is the core model it was created on.
      Cal3DModelWrapper(CalModel* model, std::shared_ptr<CalCoreModel> coreModel);

      CalModel* GetCalModel() const { return mCalModel; }
      CalCoreModel* GetCalCoreModel() const { return mCoreModel.get(); }

      /// Replaces the model instance (which must be built on the same core model);
      /// the previous instance is deleted.
      void SetCalModel(CalModel* model);

      /// Names of all core bones, in id order.
      void GetCoreBoneNames(std::vector<std::string>& toFill) const;
      /// Ids of the children of a core bone, in the bone's child-list order.
      void GetCoreBoneChildrenIDs(int parentCoreBoneID, std::vector<int>& toFill) const;

   protected:
      virtual ~Cal3DModelWrapper();

   private:
      Cal3DModelWrapper(const Cal3DModelWrapper&) = delete;
      Cal3DModelWrapper& operator=(const Cal3DModelWrapper&) = delete;

      std::shared_ptr<CalCoreModel> mCoreModel;
      CalModel* mCalModel;
   };
}

#endif
