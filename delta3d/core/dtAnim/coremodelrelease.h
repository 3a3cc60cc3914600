#ifndef DTANIM_COREMODELRELEASE_H
#define DTANIM_COREMODELRELEASE_H

#include <memory>
#include <string>

class CalCoreAnimation;
class CalCoreModel;

namespace dtAnim
{
   /// Frees the tracks and keyframes of an animation, which Cal3D 0.11 leaves
   /// behind when it frees the animation itself. Only for an animation that no
   /// one will play or read again.
   void FreeAnimationTracks(CalCoreAnimation& animation);

   /// A new core model that, when its last owner lets it go, also frees the
   /// tracks of the animations no other core model holds.
   std::shared_ptr<CalCoreModel> NewCoreModel(const std::string& name);
}

#endif
