/*
 * Makes core models whose shared_ptr deleter frees the tracks of animations no other core model
 * holds, and frees one animation's tracks on request.
 */
#include <dtAnim/coremodelrelease.h>

#include <cal3d/coreanimation.h>
#include <cal3d/coremodel.h>
#include <cal3d/coretrack.h>

namespace dtAnim
{
   void FreeAnimationTracks(CalCoreAnimation& animation)
   {
      for (CalCoreTrack* track : animation.getListCoreTrack())
      {
         track->destroy(); // frees the keyframes
         // The track's keyframes are freed by destroy before the track object itself is deleted.
         delete track;
      }
      // Clearing the list leaves no pointer to a freed track behind.
      animation.getListCoreTrack().clear();
   }

   std::shared_ptr<CalCoreModel> NewCoreModel(const std::string& name)
   {
      return std::shared_ptr<CalCoreModel>(new CalCoreModel(name), [](CalCoreModel* core) {
         // Runs once, when the last shared_ptr to this core model lets go, before the core model
         // is deleted.
         for (int id = 0; id < core->getCoreAnimationCount(); ++id)
         {
            // A copy of the model may share the animation; the last one frees it.
            CalCoreAnimation* animation = core->getCoreAnimation(id);
            if (animation != nullptr && animation->getRefCount() == 1)
            {
               FreeAnimationTracks(*animation);
            }
         }
         delete core;
      });
   }
}
