#ifndef MORVEX_BONECUTTER_H
#define MORVEX_BONECUTTER_H

#include <Morvex/MeshExtremityShrinker.h>

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <map>
#include <set>
#include <string>
#include <vector>

class CalCoreBone;
class CalCoreSkeleton;

namespace Morvex
{
   /// Shortens bones by cutting the skeleton there. A bone's length is its
   /// segment's, from its parent's joint to its joint. Each listed bone asked
   /// shorter than that by more than 0.5 mm goes with everything below it, its
   /// parent's mesh is shrunk to end at the asked length along the segment (the
   /// limb's new end), meshes hanging on removed bones are dropped, and the
   /// core skeleton and the model instance are rebuilt without those bones.
   class BoneCutter : public osg::Referenced
   {
   public:
      explicit BoneCutter(dtAnim::Cal3DModelWrapper* model);
      BoneCutter(const BoneCutter& other);

      /// Cuts the bones named in the map (bone name to wanted length, metres);
      /// unknown names are ignored. Bones are never lengthened: a length not
      /// shorter leaves the bone whole, with a note.
      void CutBones(std::map<std::string, float>& lengths);
      /// What the last CutBones left as it was, and why.
      const std::vector<std::string>& GetNotes() const { return mNotes; }

   protected:
      virtual ~BoneCutter();

   private:
      BoneCutter& operator=(const BoneCutter&) = delete;

      /// Adds the ids of bone and of all its descendants.
      void GetDeletedBoneSet(CalCoreBone* bone, std::set<int>& ids);
      /// Splits ascending ids into arcs (runs of consecutive parent-child ids);
      /// heads come in falling id order, the lowest id last.
      void DispatchBoneArcs(std::vector<int>& ids, std::vector<int>& heads);
      void Clear();
      /// Removes the bone with its whole subtree from the hierarchy.
      void DeleteBoneArc(CalCoreBone* bone);
      void DeleteBoneArc(CalCoreBone* bone, std::set<CalCoreBone*>& path);
      /// Takes a childless bone out of its parent's child list.
      void DeleteExtremityBone(CalCoreBone* bone);
      void UpdateSkeletonVectorBone();
      void UpdateMeshBoneIDs();
      void UpdateCalModel();
      CalCoreBone* CloneBone(CalCoreBone* bone);

      /// The id a kept bone has once the removed bones are gone.
      int RenumberedId(int id) const;
      bool IsDeleted(int id) const { return mDeletedIds.count(id) > 0; }
      CalCoreSkeleton* GetCoreSkeleton() const;

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      dtCore::RefPtr<MeshExtremityShrinker> mExtremityShrinker;
      std::vector<CalCoreBone*> mDeletedBones;
      std::set<std::string> mRemovedMeshNames;
      /// Ids of the bones removed by the current deletion. Renumbering counts the
      /// removed ids below each id, so it is exact even when they are not one run.
      std::set<int> mDeletedIds;
      std::vector<std::string> mNotes;
   };
}

#endif
