#include <dtAnim/chardrawable.h>

#include <dtAnim/animnodebuilder.h>
#include <dtAnim/cal3ddatabase.h>

#include <osg/Group>

namespace dtAnim
{
   CharDrawable::CharDrawable(Cal3DModelWrapper* wrapper)
      : mWrapper(wrapper)
      , mNode(Cal3DDatabase::GetInstance().GetNodeBuilder().CreateNode(wrapper))
   {
      if (!mNode.valid())
      {
         // A creation function that makes nothing still leaves a node to place.
         mNode = new osg::Group;
      }
   }
}
