/*
 * Groups a skinned model's triangles into one mesh per bone, matching bones to points by name. A
 * point belongs to every bone whose name occurs in the name its first face gives it, and a face
 * belongs to every bone that owns any of its corners. BuildMeshes then walks the bones in list
 * order and renumbers each mesh's points locally in first-use order. Bones without faces get no
 * mesh. Bone ids must lie in [0, bones.size()) and face indices in [0, points.size()), since both
 * are used directly as vector positions.
 */
#include <Trandle/MeshBuilder.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <unordered_map>

namespace Trandle
{
   namespace
   {
      /// Finds the bones whose names occur inside a text by looking up each of
      /// its substrings of a bone-name length, instead of searching the text for
      /// every bone name.
      class BoneNameIndex
      {
      public:
         explicit BoneNameIndex(const std::vector<Bone>& bones)
         {
            for (const Bone& bone : bones)
            {
               // Keys are views into the bones' own name strings, so the bone vector must outlive
               // the index. Bones sharing a name all land under the one key.
               mBonesByName[bone.name].push_back(bone.id);
               // Only the distinct name lengths are tried, so a lookup costs one hash probe per
               // (length, start) pair. For text "ArmLow_3" and names "Arm" and "ArmLow", that is 6
               // probes at length 3 and 3 at length 6.
               mLengths.insert(bone.name.size());
            }
         }

         /// Positions in the bone list, ascending, without repeats.
         std::vector<int> BonesInside(std::string_view text) const
         {
            std::vector<int> found;
            for (const std::size_t length : mLengths)
            {
               for (std::size_t start = 0; start + length <= text.size(); ++start)
               {
                  // With "Arm" as id 0 and "ArmLow" as id 1, text "ArmLow_3" finds "Arm" at start
                  // 0 (length 3) and "ArmLow" at start 0 (length 6), giving {0, 1}.
                  const auto it = mBonesByName.find(text.substr(start, length));
                  if (it != mBonesByName.end())
                  {
                     found.insert(found.end(), it->second.begin(), it->second.end());
                  }
               }
            }
            // A name can match at several starts, and several names can share ids, so the result
            // is sorted and deduplicated.
            SortUnique(found);
            return found;
         }

         static void SortUnique(std::vector<int>& values)
         {
            std::sort(values.begin(), values.end());
            values.erase(std::unique(values.begin(), values.end()), values.end());
         }

      private:
         std::unordered_map<std::string_view, std::vector<int>> mBonesByName;
         std::set<std::size_t> mLengths;
      };

      /// For every bone, the faces that belong to it, in face order.
      std::vector<std::vector<int>> FacesOfBones(const std::vector<Bone>& bones, const std::vector<Face>& faces,
                                                 std::size_t pointCount)
      {
         const BoneNameIndex index(bones);
         std::vector<std::vector<int>> bonesOfPoint(pointCount);
         std::vector<bool> known(pointCount, false);
         std::vector<std::vector<int>> facesOfBone(bones.size());
         for (std::size_t f = 0; f < faces.size(); ++f)
         {
            std::vector<int> owners;
            for (int k = 0; k < 3; ++k)
            {
               const int point = faces[f].indices[k];
               // Each point is resolved once. Only the name from the first face that uses the
               // point counts, and later faces reuse it.
               if (!known[point])
               {
                  bonesOfPoint[point] = index.BonesInside(faces[f].names[k]);
                  known[point] = true;
               }
               owners.insert(owners.end(), bonesOfPoint[point].begin(), bonesOfPoint[point].end());
            }
            // Deduplicating the owners adds a face at most once per bone. Because f rises, each
            // bone's list stays in face order.
            BoneNameIndex::SortUnique(owners);
            for (const int bone : owners)
            {
               facesOfBone[bone].push_back(static_cast<int>(f));
            }
         }
         return facesOfBone;
      }
   }

   std::vector<Mesh> BuildMeshes(const std::vector<Bone>& bones, const std::vector<Face>& faces,
                                 const std::vector<SkinPoint>& points)
   {
      const std::vector<std::vector<int>> facesOfBone = FacesOfBones(bones, faces, points.size());
      // localIds maps a global point to its index in the mesh being built. It is -1 when the point
      // is not yet used, and it is shared across bones to avoid reallocating.
      std::vector<int> localIds(points.size(), -1);
      std::vector<Mesh> meshes;
      for (const Bone& bone : bones)
      {
         const std::vector<int>& ownFaces = facesOfBone[bone.id];
         if (ownFaces.empty())
         {
            continue;
         }
         Mesh mesh;
         mesh.name = bone.name;
         mesh.boneIndex = bone.id;
         std::set<std::array<int, 3>> triangles;
         for (const int f : ownFaces)
         {
            Triangle triangle;
            for (int k = 0; k < 3; ++k)
            {
               // Faces (5,7,9) and (7,9,11) give points [5,7,9,11] and triangles (0,1,2) and
               // (1,2,3).
               int& localId = localIds[faces[f].indices[k]];
               if (localId < 0)
               {
                  localId = static_cast<int>(mesh.points.size());
                  mesh.points.push_back(faces[f].indices[k]);
               }
               triangle.vertices[k] = localId;
            }
            // Only exactly repeated vertex orders are dropped. (1,2,0) and (0,1,2) both stay.
            if (triangles.insert({triangle.vertices[0], triangle.vertices[1], triangle.vertices[2]}).second)
            {
               mesh.triangles.push_back(triangle);
            }
         }
         // Resetting only this mesh's points returns localIds to all -1. Without this, the next
         // bone would reuse stale local ids.
         for (const int point : mesh.points)
         {
            localIds[point] = -1;
         }
         meshes.push_back(std::move(mesh));
      }
      return meshes;
   }
}
