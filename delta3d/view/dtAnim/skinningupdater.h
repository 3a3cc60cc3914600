#ifndef DTANIM_SKINNINGUPDATER_H
#define DTANIM_SKINNINGUPDATER_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Geode>
#include <osg/NodeCallback>

#include <vector>

class CalRenderer;

namespace osg
{
   class Geometry;
}

namespace dtAnim
{
   /// Update callback of a character geode: every frame it advances the
   /// wrapper's current Cal3D model and refills one geometry per submesh with the
   /// skinned vertices, normals, faces and the diffuse colour of the submesh's
   /// material. Nothing about the model is kept between frames, because the
   /// editing operations replace the model instance, its skeleton, its meshes'
   /// influences and its materials.
   class SkinningUpdater : public osg::NodeCallback
   {
   public:
      explicit SkinningUpdater(Cal3DModelWrapper* wrapper);

      void operator()(osg::Node* node, osg::NodeVisitor* visitor) override;

      /// Brings the geode up to date with the model, advanced by deltaSeconds.
      void Update(osg::Geode& geode, double deltaSeconds);

   protected:
      ~SkinningUpdater() override = default;

   private:
      void Fill(CalRenderer& renderer, osg::Geometry& geometry);

      dtCore::RefPtr<Cal3DModelWrapper> mWrapper;
      unsigned int mLastFrame;
      double mLastTime;
      std::vector<unsigned int> mFaceScratch;
      std::vector<float> mInterleaved;
   };
}

#endif
