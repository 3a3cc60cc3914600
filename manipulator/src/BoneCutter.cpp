/*
 * Shortens bones: each bone whose requested length is shorter than its current segment is removed
 * together with every bone below it, and its parent's mesh is made to end at the requested length.
 * CutBones collects the listed bones and their descendants, splits them into arcs of consecutive
 * ids, and removes one arc at a time, by name, because ids shift after each removal. Each removal
 * runs in a fixed order: Clear, DeleteBoneArc (recording unlinked leaves in mDeletedBones and
 * mDeletedIds), UpdateSkeletonVectorBone and UpdateMeshBoneIDs (renumbering ids against those
 * records), then UpdateCalModel, which rebuilds the core skeleton and the model instance. Requests
 * that would not shorten a bone are reported in mNotes.
 */
#include <Morvex/BoneCutter.h>

#include "MeshGeometry.h"

#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/mesh.h>
#include <cal3d/model.h>

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace Morvex
{
   namespace
   {
      /// Bones are only shortened by more than this (metres).
      const float LENGTH_TOLERANCE = 0.0005f;

      /// Length of a bone's segment as posed: from its parent's joint to its
      /// joint (from the origin for a root).
      float SegmentLength(CalCoreSkeleton& skeleton, CalCoreBone& bone)
      {
         // For example, a parent joint at (0, 0, 1) and a bone joint at (0, 0, 0.7) give 0.3.
         CalCoreBone* parent = skeleton.getCoreBone(bone.getParentId());
         const CalVector start = parent != nullptr ? parent->getTranslationAbsolute() : CalVector(0.0f, 0.0f, 0.0f);
         return (bone.getTranslationAbsolute() - start).length();
      }

      std::string Metres(float metres)
      {
         std::ostringstream text;
         // Fixed notation with four decimals, so 0.25 prints as 0.2500.
         text << std::fixed << std::setprecision(4) << metres;
         return text.str();
      }

      // Linear search by pointer; -1 when the mesh is no longer in the core model.
      int FindCoreMeshId(CalCoreModel& coreModel, CalCoreMesh* mesh)
      {
         for (int id = 0; id < coreModel.getCoreMeshCount(); ++id)
         {
            if (coreModel.getCoreMesh(id) == mesh)
            {
               return id;
            }
         }
         return -1;
      }
   }

   // The shrinker works on the same model wrapper and is used only for listed arc heads that have
   // a parent.
   BoneCutter::BoneCutter(dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
      , mExtremityShrinker(new MeshExtremityShrinker(model))
   {
   }

   BoneCutter::BoneCutter(const BoneCutter& other) = default;

   BoneCutter::~BoneCutter() = default;

   CalCoreSkeleton* BoneCutter::GetCoreSkeleton() const
   {
      CalCoreModel* coreModel = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      return coreModel != nullptr ? coreModel->getCoreSkeleton() : nullptr;
   }

   void BoneCutter::CutBones(std::map<std::string, float>& lengths)
   {
      CalCoreSkeleton* skeleton = GetCoreSkeleton();
      if (skeleton == nullptr)
      {
         return;
      }
      dtUtil::Log::GetInstance().LogMessage("Morvex::BoneCutter::CutBones", 185,
         "\n Cut bone operation applied. \n", dtUtil::Log::LOG_DEBUG);
      mNotes.clear();
      // Only a length shorter than the segment cuts.
      std::map<std::string, float> cuts;
      for (const auto& entry : lengths)
      {
         CalCoreBone* bone = skeleton->getCoreBone(entry.first);
         if (bone == nullptr)
         {
            continue;
         }
         const float current = SegmentLength(*skeleton, *bone);
         // A negative request counts as zero. With a 0.30 m segment, a request of 0.25 m cuts
         // (0.05 > 0.0005), while 0.2998 m does not (0.0002) and yields a note instead. Entries
         // naming no bone are skipped without a note.
         if (current - std::max(0.0f, entry.second) > LENGTH_TOLERANCE)
         {
            cuts.insert(entry);
         }
         else
         {
            mNotes.push_back(entry.first + ": " + Metres(entry.second) + " m is not shorter than its segment (" +
                             Metres(current) + " m); the bone is left as it is.");
         }
      }
      // The set removes duplicates when one listed bone lies under another and keeps the ids
      // sorted for DispatchBoneArcs.
      std::set<int> deleted;
      for (const auto& entry : cuts)
      {
         GetDeletedBoneSet(skeleton->getCoreBone(entry.first), deleted);
      }
      std::vector<int> ids(deleted.begin(), deleted.end());
      std::vector<int> heads;
      DispatchBoneArcs(ids, heads);
      // Ids change with every removal: go on by name.
      std::vector<std::string> headNames;
      for (int id : heads)
      {
         if (CalCoreBone* bone = skeleton->getCoreBone(id))
         {
            headNames.push_back(bone->getName());
         }
      }
      for (const std::string& name : headNames)
      {
         // UpdateCalModel installs a new skeleton at the end of each pass, so the pointer is
         // fetched again and the bone looked up by name in it.
         skeleton = GetCoreSkeleton();
         CalCoreBone* bone = skeleton->getCoreBone(name);
         if (bone == nullptr)
         {
            continue;
         }
         // Heads of side branches below a listed bone go with it, unshrunk.
         const auto listed = cuts.find(name);
         CalCoreBone* parent = skeleton->getCoreBone(bone->getParentId());
         if (listed != cuts.end() && parent != nullptr)
         {
            // The parent's mesh ends the limb at the wanted length along the
            // segment, found in the bind pose its vertices are stored in.
            const CalVector start = BindPoseJoint(*parent);
            CalVector segment = BindPoseJoint(*bone) - start;
            const float length = segment.length();
            if (length > 0.0f)
            {
               // With the parent joint at (0, 0, 1), the bone joint at (0, 0, 0.7) and a wanted
               // length of 0.2, the segment (0, 0, −0.3) is scaled by 0.2 / 0.3 to (0, 0, −0.2)
               // and the mesh ends at (0, 0, 0.8).
               segment *= std::max(0.0f, listed->second) / length;
               mExtremityShrinker->ShrinkExtremityMesh(parent, start + segment);
            }
         }
         // Per-arc records are reset so that renumbering counts only this arc's removals against
         // the current ids.
         Clear();
         DeleteBoneArc(bone);
         UpdateSkeletonVectorBone();
         UpdateMeshBoneIDs();
         UpdateCalModel();
      }
   }

   // Expects a skeleton to be present, which CutBones checks before calling; adds the bone's id,
   // then each child's subtree, depth first.
   void BoneCutter::GetDeletedBoneSet(CalCoreBone* bone, std::set<int>& ids)
   {
      CalCoreSkeleton* skeleton = GetCoreSkeleton();
      // An id met twice (a malformed hierarchy with a loop) is not walked again.
      if (!ids.insert(skeleton->getCoreBoneId(bone->getName())).second)
      {
         return;
      }
      for (int childId : bone->getListChildId())
      {
         if (CalCoreBone* child = skeleton->getCoreBone(childId))
         {
            GetDeletedBoneSet(child, ids);
         }
      }
   }

   // Walks the sorted ids from the highest down: an id continues an arc when it is one above the
   // id below it and that id is its parent, otherwise it starts an arc; the lowest id always
   // starts one. Ids 10, 11, 12 and 20, with 11 under 10 and 12 under 11, give heads 20 then 10.
   // An id naming no bone is neither checked nor made a head.
   void BoneCutter::DispatchBoneArcs(std::vector<int>& ids, std::vector<int>& heads)
   {
      if (ids.empty())
      {
         return;
      }
      std::sort(ids.begin(), ids.end());
      CalCoreSkeleton* skeleton = GetCoreSkeleton();
      // i is unsigned, so the loop stops at 1 and ids[0] is handled after it; with a single id the
      // body never runs.
      for (std::size_t i = ids.size() - 1; i >= 1; --i)
      {
         CalCoreBone* bone = skeleton->getCoreBone(ids[i]);
         if (bone == nullptr)
         {
            continue;
         }
         const bool continuesArc = ids[i] - ids[i - 1] < 2 && bone->getParentId() == ids[i - 1];
         if (!continuesArc)
         {
            heads.push_back(ids[i]);
         }
      }
      heads.push_back(ids[0]);
   }

   void BoneCutter::Clear()
   {
      mDeletedBones.clear();
      mDeletedIds.clear();
   }

   void BoneCutter::DeleteBoneArc(CalCoreBone* bone)
   {
      std::set<CalCoreBone*> path;
      DeleteBoneArc(bone, path);
   }

   // Removes bones depth first, so each is a leaf when DeleteExtremityBone sees it; path holds the
   // bones on the current branch and stops a looping hierarchy from recursing forever.
   void BoneCutter::DeleteBoneArc(CalCoreBone* bone, std::set<CalCoreBone*>& path)
   {
      if (bone == nullptr)
      {
         return;
      }
      path.insert(bone);
      std::list<int>& children = bone->getListChildId();
      // Removing a child unlinks its id from this list, which advances the loop.
      while (!children.empty())
      {
         const int childId = children.front();
         CalCoreBone* child = GetCoreSkeleton()->getCoreBone(childId);
         if (child != nullptr && path.count(child) == 0)
         {
            DeleteBoneArc(child, path);
         }
         // A child id that names no bone (or leads back up the path, or whose
         // bone names another parent) is dropped so that the walk ends.
         if (!children.empty() && children.front() == childId)
         {
            children.pop_front();
         }
      }
      path.erase(bone);
      DeleteExtremityBone(bone);
   }

   // Only a childless bone whose parent lists its id is removed: the id is unlinked from the
   // parent and the bone recorded, to be freed by UpdateSkeletonVectorBone. A bone without a
   // parent is never removed here.
   void BoneCutter::DeleteExtremityBone(CalCoreBone* bone)
   {
      if (bone == nullptr || !bone->getListChildId().empty())
      {
         return;
      }
      CalCoreSkeleton* skeleton = GetCoreSkeleton();
      const int id = skeleton->getCoreBoneId(bone->getName());
      CalCoreBone* parent = skeleton->getCoreBone(bone->getParentId());
      if (parent == nullptr)
      {
         return;
      }
      std::list<int>& siblings = parent->getListChildId();
      const auto listed = std::find(siblings.begin(), siblings.end(), id);
      if (listed != siblings.end())
      {
         siblings.erase(listed);
         mDeletedBones.push_back(bone);
         mDeletedIds.insert(id);
      }
   }

   // Each deleted id below id shifts it down by one: with deleted ids {4, 7}, 9 becomes 7 and 5
   // becomes 4.
   int BoneCutter::RenumberedId(int id) const
   {
      return id - static_cast<int>(std::distance(mDeletedIds.begin(), mDeletedIds.lower_bound(id)));
   }

   // Parent and child ids of kept bones are renumbered while the vector still has its old order;
   // only then are the removed bones erased, which moves each kept bone down by the count
   // RenumberedId subtracts, and freed.
   void BoneCutter::UpdateSkeletonVectorBone()
   {
      CalCoreSkeleton* skeleton = GetCoreSkeleton();
      if (skeleton == nullptr)
      {
         return;
      }
      std::vector<CalCoreBone*>& bones = skeleton->getVectorCoreBone();
      for (CalCoreBone* bone : bones)
      {
         if (bone == nullptr || std::find(mDeletedBones.begin(), mDeletedBones.end(), bone) != mDeletedBones.end())
         {
            continue;
         }
         // A kept bone below a removed one cannot occur in a sound hierarchy; it
         // becomes a root rather than point at another bone.
         bone->setParentId(IsDeleted(bone->getParentId()) ? -1 : RenumberedId(bone->getParentId()));
         std::list<int>& children = bone->getListChildId();
         children.remove_if([this](int childId) { return IsDeleted(childId); });
         for (int& childId : children)
         {
            childId = RenumberedId(childId);
         }
      }
      for (CalCoreBone* deleted : mDeletedBones)
      {
         bones.erase(std::remove(bones.begin(), bones.end(), deleted), bones.end());
         delete deleted;
      }
   }

   // Renumbers every vertex influence in every mesh. A removed bone in a later slot has its weight
   // added to the first influence and is erased, so 0.6 on a kept bone plus 0.4 on a removed one
   // becomes 1.0 on the kept bone. A removed bone in the first slot marks the mesh for removal and
   // stays in place.
   void BoneCutter::UpdateMeshBoneIDs()
   {
      CalCoreModel* coreModel = mModel->GetCalCoreModel();
      for (int id = 0; id < coreModel->getCoreMeshCount(); ++id)
      {
         CalCoreMesh* mesh = coreModel->getCoreMesh(id);
         for (int s = 0; mesh != nullptr && s < mesh->getCoreSubmeshCount(); ++s)
         {
            CalCoreSubmesh* submesh = mesh->getCoreSubmesh(s);
            if (submesh == nullptr)
            {
               continue;
            }
            for (CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
            {
               std::vector<CalCoreSubmesh::Influence>& influences = vertex.vectorInfluence;
               for (std::size_t i = 0; i < influences.size();)
               {
                  if (!IsDeleted(influences[i].boneId))
                  {
                     influences[i].boneId = RenumberedId(influences[i].boneId);
                     ++i;
                  }
                  else if (i == 0)
                  {
                     // The vertex hangs first on a removed bone: the mesh goes.
                     mRemovedMeshNames.insert(mesh->getName());
                     ++i;
                  }
                  else
                  {
                     influences[0].weight += influences[i].weight;
                     influences.erase(influences.begin() + i);
                  }
               }
            }
         }
      }
   }

   // Builds a fresh skeleton from clones of the remaining bones, so ids and the name map follow
   // the vector order after removal. Then a new model instance attaches each mesh the old instance
   // had, except meshes marked for removal, which are unloaded from the core model; without an old
   // instance the new one has no meshes.
   void BoneCutter::UpdateCalModel()
   {
      CalCoreModel* coreModel = mModel->GetCalCoreModel();
      // The old model instance points into the old skeleton and the dropped
      // meshes until the wrapper replaces it: keep them alive until then.
      const CalCoreSkeletonPtr oldSkeleton = coreModel->getCoreSkeleton();
      if (!oldSkeleton)
      {
         return;
      }
      CalCoreSkeletonPtr skeleton = new CalCoreSkeleton;
      for (CalCoreBone* bone : oldSkeleton->getVectorCoreBone())
      {
         if (bone == nullptr)
         {
            continue;
         }
         CalCoreBone* copy = CloneBone(bone);
         copy->setCoreSkeleton(skeleton.get());
         skeleton->mapCoreBoneName(skeleton->addCoreBone(copy), copy->getName());
      }
      // calculateState derives the clones' absolute transforms from the relative ones CloneBone
      // copied.
      skeleton->calculateState();
      coreModel->setCoreSkeleton(skeleton.get());

      std::vector<CalCoreMeshPtr> droppedMeshes;
      CalModel* model = new CalModel(coreModel);
      if (CalModel* oldModel = mModel->GetCalModel())
      {
         for (CalMesh* mesh : oldModel->getVectorMesh())
         {
            const int id = FindCoreMeshId(*coreModel, mesh->getCoreMesh());
            if (id < 0)
            {
               continue;
            }
            if (mRemovedMeshNames.count(mesh->getCoreMesh()->getName()) > 0)
            {
               droppedMeshes.push_back(coreModel->getCoreMesh(id));
               coreModel->unloadCoreMesh(id);
            }
            else
            {
               model->attachMesh(id);
            }
         }
      }
      model->setMaterialSet(0);
      mModel->SetCalModel(model);
   }

   // Copies the name, hierarchy ids, and relative and bone-space transforms; absolute transforms
   // are left for calculateState, and the caller assigns the owning skeleton.
   CalCoreBone* BoneCutter::CloneBone(CalCoreBone* bone)
   {
      CalCoreBone* copy = new CalCoreBone(bone->getName());
      copy->setParentId(bone->getParentId());
      for (int childId : bone->getListChildId())
      {
         copy->addChildId(childId);
      }
      copy->setRotation(bone->getRotation());
      copy->setRotationBoneSpace(bone->getRotationBoneSpace());
      copy->setTranslation(bone->getTranslation());
      copy->setTranslationBoneSpace(bone->getTranslationBoneSpace());
      return copy;
   }
}
