#include <dtAnim/animnodebuilder.h>

#include <dtAnim/cal3ddatabase.h>
#include <dtAnim/skinningupdater.h>

#include <osg/Geode>

namespace dtAnim
{
   // Declared by the database in the core library; the builder draws, so it lives here.
   AnimNodeBuilder& Cal3DDatabase::GetNodeBuilder()
   {
      static dtCore::RefPtr<AnimNodeBuilder> builder = new AnimNodeBuilder;
      return *builder;
   }

   AnimNodeBuilder::AnimNodeBuilder()
      : mCreate(std::bind(&AnimNodeBuilder::CreateSoftware, this, std::placeholders::_1))
   {
   }

   void AnimNodeBuilder::SetCreate(const CreateFunc& create)
   {
      mCreate = create;
   }

   dtCore::RefPtr<osg::Node> AnimNodeBuilder::CreateNode(Cal3DModelWrapper* wrapper)
   {
      return wrapper != nullptr && mCreate ? mCreate(wrapper) : nullptr;
   }

   dtCore::RefPtr<osg::Node> AnimNodeBuilder::CreateSoftware(Cal3DModelWrapper* wrapper)
   {
      dtCore::RefPtr<osg::Geode> geode = new osg::Geode;
      geode->setName("CharacterGeode");
      dtCore::RefPtr<SkinningUpdater> updater = new SkinningUpdater(wrapper);
      geode->setUpdateCallback(updater.get());
      // Filled now, so that the node has its geometry and bound before the first frame.
      updater->Update(*geode, 0.0);
      return geode;
   }
}
