#ifndef DTANIM_ANIMNODEBUILDER_H
#define DTANIM_ANIMNODEBUILDER_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Node>
#include <osg/Referenced>

#include <functional>

namespace dtAnim
{
   /// Makes the scene node that draws a character. The database holds the one
   /// builder of the process (Cal3DDatabase::GetNodeBuilder); which creation
   /// operation it uses can be chosen with SetCreate.
   class AnimNodeBuilder : public osg::Referenced
   {
   public:
      using CreateFunc = std::function<dtCore::RefPtr<osg::Node>(Cal3DModelWrapper*)>;

      /// Starts with CreateSoftware as its creation function.
      AnimNodeBuilder();

      void SetCreate(const CreateFunc& create);
      /// The node made by the creation function; null for a null wrapper.
      dtCore::RefPtr<osg::Node> CreateNode(Cal3DModelWrapper* wrapper);

      /// A geode skinned on the CPU from the wrapper's current model every
      /// update traversal (see SkinningUpdater).
      dtCore::RefPtr<osg::Node> CreateSoftware(Cal3DModelWrapper* wrapper);

   protected:
      ~AnimNodeBuilder() override = default;

   private:
      CreateFunc mCreate;
   };
}

#endif
