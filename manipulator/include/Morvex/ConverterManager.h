#ifndef MORVEX_CONVERTERMANAGER_H
#define MORVEX_CONVERTERMANAGER_H

#include <Morvex/SkeletonRetarget.h>

#include <dtAnim/cal3ddatabase.h>
#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/refptr.h>

#include <functional>
#include <string>

namespace Ostrel
{
   class JointBoneLookup;
}

namespace Morvex
{
   /// Turns a RAMSIS character into a KORIMO character in place: retargets the
   /// skeleton onto the shipped target character's layout, rebinds the mesh
   /// influences, rebuilds the model instance and applies the seamless fix.
   class ConverterManager : public osg::Referenced
   {
   public:
      /// Loads the target character (Kelvo::GetTargetModelPath()).
      explicit ConverterManager(dtAnim::Cal3DModelWrapper* model);
      ConverterManager(const ConverterManager& other);
      ConverterManager& operator=(const ConverterManager& other);

      /// False (model unchanged) when the model or the target character is missing.
      bool ConvertAvatar();

   protected:
      virtual ~ConverterManager();

   private:
      void Init();
      /// Calls visit with every single influence of the attached meshes that the
      /// conversion rebinds and the name of its KORIMO bone; reads the RAMSIS bone
      /// names through the old model instance.
      void ForEachRebindableInfluence(
         const std::function<void(CalCoreSubmesh::Influence&, const std::string&)>& visit);
      /// The first KORIMO bone a rebound vertex would need that the target lacks;
      /// empty when there is none.
      std::string FindMissingTargetBone();
      /// Moves single-influence vertices from their RAMSIS bones to KORIMO bones.
      void ReassignMeshBones();

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      std::string mTargetModelPath;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mInputModel;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mTargetModel;
      dtCore::RefPtr<dtAnim::Cal3DDatabase> mDatabase;
      dtCore::RefPtr<SkeletonRetarget> mRetargeter;
      cal3d::RefPtr<CalCoreSkeleton> mOutputSkeleton;
      Ostrel::JointBoneLookup* mJointBoneTable;
   };
}

#endif
