#ifndef DTANIM_ATTACHMENTCONTROLLER_H
#define DTANIM_ATTACHMENTCONTROLLER_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>
#include <dtCore/transformable.h>
#include <dtUtil/hotspotdefinition.h>

#include <osg/Referenced>

#include <utility>
#include <vector>

namespace dtAnim
{
   /// Keeps objects fixed to bones: every Update places each attachment at its
   /// hot spot on the bone's current absolute pose.
   class AttachmentController : public osg::Referenced
   {
   public:
      void AddAttachment(dtCore::Transformable& attachment, const dtUtil::HotSpotDefinition& spot);

      /// Looks the bones up by name in the wrapper's current model; attachments
      /// whose bone no longer exists stay where they are.
      void Update(Cal3DModelWrapper& wrapper);

   protected:
      ~AttachmentController() override = default;

   private:
      std::vector<std::pair<dtCore::RefPtr<dtCore::Transformable>, dtUtil::HotSpotDefinition>> mAttachments;
   };
}

#endif
