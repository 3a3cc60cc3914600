#ifndef DTANIM_CHARDRAWABLE_H
#define DTANIM_CHARDRAWABLE_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Node>
#include <osg/Referenced>

namespace dtAnim
{
   /// A character for a scene: the scene node that the database's node builder
   /// makes for a Cal3D model, redrawn from the model's current state every frame.
   class CharDrawable : public osg::Referenced
   {
   public:
      explicit CharDrawable(Cal3DModelWrapper* wrapper);

      osg::Node* GetOSGNode() { return mNode.get(); }
      Cal3DModelWrapper* GetCal3DWrapper() { return mWrapper.get(); }

   protected:
      ~CharDrawable() override = default;

   private:
      dtCore::RefPtr<Cal3DModelWrapper> mWrapper;
      dtCore::RefPtr<osg::Node> mNode;
   };
}

#endif
