/*
 * Keeps a list of transformables, each paired with a hot spot. On every Update it reads the named
 * bone's absolute pose from the wrapper's current Cal3D skeleton and sets each transformable's
 * transform to that pose, offset by the hot spot's local translation and rotation. Bones are
 * looked up by name on every call, so the list survives a replaced model or skeleton.
 */
#include <dtAnim/attachmentcontroller.h>

#include <cal3d/cal3d.h>

namespace dtAnim
{
   namespace
   {
      /// Cal3D rotates vectors by the conjugate of what OSG's quaternion product does.
      osg::Quat ToOsg(const CalQuaternion& rotation)
      {
         return osg::Quat(-rotation.x, -rotation.y, -rotation.z, rotation.w);
      }

      osg::Vec3 ToOsg(const CalVector& vector)
      {
         return osg::Vec3(vector.x, vector.y, vector.z);
      }
   }

   void AttachmentController::AddAttachment(dtCore::Transformable& attachment, const dtUtil::HotSpotDefinition& spot)
   {
      mAttachments.emplace_back(&attachment, spot);
   }

   void AttachmentController::Update(Cal3DModelWrapper& wrapper)
   {
      CalModel* model = wrapper.GetCalModel();
      CalSkeleton* skeleton = model != nullptr ? model->getSkeleton() : nullptr;
      if (skeleton == nullptr)
      {
         return;
      }
      for (auto& [attachment, spot] : mAttachments)
      {
         const int boneId = skeleton->getCoreSkeleton()->getCoreBoneId(spot.mParentName);
         // The instance may lag behind a core skeleton that was just edited.
         const bool known = boneId >= 0 && static_cast<std::size_t>(boneId) < skeleton->getVectorBone().size();
         CalBone* bone = known ? skeleton->getBone(boneId) : nullptr;
         if (bone == nullptr)
         {
            continue;
         }
         const osg::Quat boneRotation = ToOsg(bone->getRotationAbsolute());
         // The hot spot's offset is rotated into the bone's frame before it is added to the bone's
         // world position.
         const osg::Vec3 position = ToOsg(bone->getTranslationAbsolute()) + boneRotation * spot.mLocalTranslation;
         dtCore::Transform xform;
         // With OSG's row vectors, the local rotation applies first, then the bone's rotation,
         // then the translation.
         xform.Set(osg::Matrix::rotate(spot.mLocalRotation * boneRotation) * osg::Matrix::translate(position));
         attachment->SetTransform(xform);
      }
   }
}
