#ifndef CAL3DIO_PARTFILECHECK_H
#define CAL3DIO_PARTFILECHECK_H

#include <cstddef>
#include <string>
#include <vector>

namespace Cal3DIO
{
   /// The kinds of Cal3D part file a character names.
   enum class PartKind
   {
      SKELETON,
      MESH,
      MATERIAL,
      ANIMATION
   };

   /// Bones a skeleton may have: glTF names joints with 16-bit indices.
   const int MAX_BONES = 65535;
   /// Bones in one chain from a root: Cal3D and our walks recurse per level, and
   /// a human skeleton is a few dozen deep.
   const int MAX_BONE_DEPTH = 1000;
   /// Bytes of one part file: several times the largest figure's biggest mesh,
   /// refused from its size before it is read.
   const std::size_t MAX_PART_FILE_BYTES = std::size_t(64) << 20;

   /// Parent and children of one bone, as a skeleton file or a loaded skeleton
   /// gives them.
   struct BoneLinks
   {
      int parent = -1;
      std::vector<int> children;
   };

   /// Empty when the bones form a tree Cal3D can walk: every parent is -1 or
   /// names a bone, every child names a bone whose parent is the bone that lists
   /// it (once), and no parent chain loops or is longer than MAX_BONE_DEPTH;
   /// otherwise the reason. Linear in the bones.
   std::string CheckBoneHierarchy(const std::vector<BoneLinks>& bones);

   /// Empty when each of a face's vertex ids names one of vertexCount vertices,
   /// otherwise the reason. Cal3D indexes its vertices with them unchecked.
   std::string CheckFace(const int (&vertexIds)[3], int vertexCount);

   /// Checks a part file as the readers of PartReader.h do, for what Cal3D's
   /// own readers do not survive: XML that is not well-formed, counts that
   /// exceed the file, strings without their end, missing elements and
   /// attributes, values that do not hold their numbers, and (for skeletons,
   /// whose loader already walks the bones) a broken hierarchy. An XML part is
   /// read into objects that are thrown away. An animation is checked against
   /// the boneCount bones of the skeleton it moves (Cal3D looks its tracks'
   /// bones up while it reads them). The file's format is chosen as Cal3D
   /// chooses it, by the last three letters of its name. Empty when the file
   /// may be read, otherwise the reason.
   std::string CheckPartFile(const std::string& path, PartKind kind, int boneCount = 0);
}

#endif
