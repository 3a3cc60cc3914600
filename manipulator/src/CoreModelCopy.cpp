/*
 * Deep-copies a Cal3D core model. The skeleton, meshes with their submeshes and morph targets,
 * materials and the material thread table all get new objects, while animations are registered by
 * the same pointers, so both models share them. Every table keeps the original's ids, and null
 * entries pass through as null. A name is re-registered only for the id the original's own name
 * lookup returns.
 */
#include <Morvex/CoreModelCopy.h>

#include <dtAnim/coremodelrelease.h>

#include <cal3d/cal3d.h>

#include <algorithm>

namespace Morvex
{
   namespace
   {
      CalCoreSkeletonPtr CopySkeleton(CalCoreSkeleton& original)
      {
         CalCoreSkeletonPtr skeleton = new CalCoreSkeleton;
         for (CalCoreBone* bone : original.getVectorCoreBone())
         {
            // A bone holds only values and ids, so its own copy is a deep one.
            CalCoreBone* copy = new CalCoreBone(*bone);
            // Repoints the copy at the new skeleton; parent and child ids stay valid because bones
            // are added in the original order and so keep their ids.
            copy->setCoreSkeleton(skeleton.get());
            skeleton->addCoreBone(copy);
            // size() - 1 is the id addCoreBone just gave this bone.
            skeleton->mapCoreBoneName(static_cast<int>(skeleton->getVectorCoreBone().size()) - 1, copy->getName());
         }
         // Root ids are copied as they are, valid for the same reason.
         skeleton->getVectorRootCoreBoneId() = original.getVectorRootCoreBoneId();
         return skeleton;
      }

      CalCoreSubmesh* CopySubmesh(CalCoreSubmesh& original)
      {
         // The copy shares the morph targets, which each submesh deletes with
         // itself: give it its own.
         CalCoreSubmesh* copy = new CalCoreSubmesh(original);
         for (CalCoreSubMorphTarget*& target : copy->getVectorCoreSubMorphTarget())
         {
            // Each slot is replaced by a fresh copy of the target it still shares with the
            // original.
            target = new CalCoreSubMorphTarget(*target);
         }
         return copy;
      }

      CalCoreMeshPtr CopyMesh(CalCoreMesh& original)
      {
         CalCoreMeshPtr mesh = new CalCoreMesh;
         for (CalCoreSubmesh* submesh : original.getVectorCoreSubmesh())
         {
            // A null submesh is kept as null so that later submesh indices match the original's.
            mesh->addCoreSubmesh(submesh != nullptr ? CopySubmesh(*submesh) : nullptr);
         }
         mesh->setName(original.getName());
         mesh->setFilename(original.getFilename());
         return mesh;
      }

      CalCoreMaterialPtr CopyMaterial(CalCoreMaterial& original)
      {
         CalCoreMaterialPtr material = new CalCoreMaterial;
         material->setAmbientColor(original.getAmbientColor());
         material->setDiffuseColor(original.getDiffuseColor());
         material->setSpecularColor(original.getSpecularColor());
         material->setShininess(original.getShininess());
         material->getVectorMap() = original.getVectorMap();
         material->setUserData(original.getUserData());
         material->setName(original.getName());
         material->setFilename(original.getFilename());
         return material;
      }

      /// The thread table cannot be listed: ask for every thread a submesh or a
      /// material id can name, in every set up to the material count.
      void CopyMaterialThreads(CalCoreModel& original, CalCoreModel& copy)
      {
         // Thread count is the larger of the material count and one past the highest thread id a
         // submesh names: 3 materials and submesh thread ids up to 4 give 5 threads.
         int threads = original.getCoreMaterialCount();
         for (int id = 0; id < original.getCoreMeshCount(); ++id)
         {
            CalCoreMesh* mesh = original.getCoreMesh(id);
            for (CalCoreSubmesh* submesh : mesh != nullptr ? mesh->getVectorCoreSubmesh()
                                                           : std::vector<CalCoreSubmesh*>())
            {
               threads = std::max(threads, submesh != nullptr ? submesh->getCoreMaterialThreadId() + 1 : 0);
            }
         }
         // At least one set is tried; the example checks 5 times 3 pairs. A negative id means the
         // original has no entry there, so nothing is created for it.
         const int sets = std::max(1, original.getCoreMaterialCount());
         for (int thread = 0; thread < threads; ++thread)
         {
            for (int set = 0; set < sets; ++set)
            {
               const int material = original.getCoreMaterialId(thread, set);
               if (material >= 0)
               {
                  copy.createCoreMaterialThread(thread);
                  copy.setCoreMaterialId(thread, set, material);
               }
            }
         }
      }
   }

   std::shared_ptr<CalCoreModel> CopyCoreModel(CalCoreModel& original)
   {
      // Cal3D keeps the core model's name to itself; nothing reads it.
      std::shared_ptr<CalCoreModel> copy = dtAnim::NewCoreModel("copy");
      copy->setUserData(original.getUserData());
      if (CalCoreSkeleton* skeleton = original.getCoreSkeleton())
      {
         copy->setCoreSkeleton(CopySkeleton(*skeleton).get());
      }
      for (int id = 0; id < original.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* mesh = original.getCoreMesh(id);
         copy->addCoreMesh(mesh != nullptr ? CopyMesh(*mesh).get() : nullptr);
         // Guards duplicate names: if meshes 2 and 5 are both named arm and the original resolves
         // arm to 5, only mesh 5 gets the name in the copy.
         if (mesh != nullptr && original.getCoreMeshId(mesh->getName()) == id)
         {
            copy->addMeshName(mesh->getName(), id);
         }
      }
      for (int id = 0; id < original.getCoreMaterialCount(); ++id)
      {
         CalCoreMaterial* material = original.getCoreMaterial(id);
         copy->addCoreMaterial(material != nullptr ? CopyMaterial(*material).get() : nullptr);
         if (material != nullptr && original.getCoreMaterialId(material->getName()) == id)
         {
            copy->addMaterialName(material->getName(), id);
         }
      }
      // Runs after the materials are added, so the ids the thread table names exist in the copy.
      CopyMaterialThreads(original, *copy);
      for (int id = 0; id < original.getCoreAnimationCount(); ++id)
      {
         CalCoreAnimation* animation = original.getCoreAnimation(id);
         // Same pointer, not a copy: a change to an animation through either model shows in both.
         copy->addCoreAnimation(animation);
         if (animation != nullptr && original.getCoreAnimationId(animation->getName()) == id)
         {
            copy->addAnimationName(animation->getName(), id);
         }
      }
      return copy;
   }
}
