/*
 * Computes where the skeleton's current pose moves bind-pose vertices and normals, and rewrites
 * bone-space transforms so that the current pose becomes the bind pose. PoseTransforms turns each
 * core bone's bone-space and absolute state into one rigid transform, indexed by bone id.
 * PosedPosition and PosedNormal then blend those transforms per vertex by influence weight. The
 * skeleton's absolute state must be current before either PoseTransforms or MakePoseTheBindPose
 * reads it.
 */
#include "SkinnedPose.h"

#include <cal3d/corebone.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/quaternion.h>

namespace Morvex
{
   namespace
   {
      /// Weighted sum over the vertex's influences on existing bones.
      template <class Transform>
      CalVector Weighted(const std::vector<BoneTransform>& bones, const CalCoreSubmesh::Vertex& vertex,
                         const CalVector& unposed, Transform transform)
      {
         // Influences with an out-of-range bone id add nothing. If every influence is out of
         // range, the result is the zero vector, not the unposed value. Weights are not
         // normalised: a single influence of weight 0.3 gives 0.3 times the transformed point.
         if (vertex.vectorInfluence.empty() || bones.empty())
         {
            return unposed;
         }
         CalVector sum(0.0f, 0.0f, 0.0f);
         for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
         {
            if (influence.boneId >= 0 && influence.boneId < static_cast<int>(bones.size()))
            {
               sum += transform(bones[influence.boneId]) * influence.weight;
            }
         }
         return sum;
      }
   }

   std::vector<BoneTransform> PoseTransforms(CalCoreModel& model)
   {
      std::vector<BoneTransform> transforms;
      CalCoreSkeleton* skeleton = model.getCoreSkeleton();
      if (skeleton == nullptr)
      {
         // An empty result makes Weighted return every vertex unchanged.
         return transforms;
      }
      const CalVector zero(0.0f, 0.0f, 0.0f);
      for (CalCoreBone* bone : skeleton->getVectorCoreBone())
      {
         // A null bone keeps this all-zero transform, which maps every point to the origin.
         BoneTransform transform = {{zero, zero, zero}, zero};
         if (bone != nullptr)
         {
            // From the bind pose into bone space, then out with the bone's pose.
            CalQuaternion rotation = bone->getRotationBoneSpace();
            rotation *= bone->getRotationAbsolute();
            CalVector translation = bone->getTranslationBoneSpace();
            translation *= bone->getRotationAbsolute();
            translation += bone->getTranslationAbsolute();
            // Rotating the unit axes yields the rotation's matrix columns, which
            // BoneTransform::Rotate combines.
            const CalVector axes[3] = {CalVector(1.0f, 0.0f, 0.0f), CalVector(0.0f, 1.0f, 0.0f),
                                       CalVector(0.0f, 0.0f, 1.0f)};
            for (int i = 0; i < 3; ++i)
            {
               transform.column[i] = axes[i];
               transform.column[i] *= rotation;
            }
            // Apply therefore computes R_abs(R_bs p + t_bs) + t_abs.
            transform.translation = translation;
         }
         transforms.push_back(transform);
      }
      return transforms;
   }

   CalVector PosedPosition(const std::vector<BoneTransform>& bones, const CalCoreSubmesh::Vertex& vertex)
   {
      return Weighted(bones, vertex, vertex.position,
                      [&vertex](const BoneTransform& bone) { return bone.Apply(vertex.position); });
   }

   CalVector PosedNormal(const std::vector<BoneTransform>& bones, const CalCoreSubmesh::Vertex& vertex)
   {
      return Weighted(bones, vertex, vertex.normal,
                      [&vertex](const BoneTransform& bone) { return bone.Rotate(vertex.normal); });
   }

   void MakePoseTheBindPose(CalCoreSkeleton& skeleton)
   {
      for (CalCoreBone* bone : skeleton.getVectorCoreBone())
      {
         if (bone == nullptr)
         {
            continue;
         }
         // Bone space undoes the absolute pose: p * rotation + translation is
         // the point in the bone's frame.
         CalQuaternion rotation = bone->getRotationAbsolute();
         // For a unit quaternion the conjugate is the inverse rotation.
         rotation.conjugate();
         CalVector translation = bone->getTranslationAbsolute();
         translation *= rotation;
         bone->setRotationBoneSpace(rotation);
         // Check: PoseTransforms then gives rotation R_abs⁻¹ R_abs = identity and translation
         // R_abs(−R_abs⁻¹ t_abs) + t_abs = 0, so every vertex stays where it is.
         bone->setTranslationBoneSpace(CalVector(0.0f, 0.0f, 0.0f) - translation);
      }
   }
}
