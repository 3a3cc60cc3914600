/*
 * Checks Cal3D part files before Cal3D's loaders read them. CheckPartFile reads the whole file
 * within MAX_PART_FILE_BYTES, then sends it either to the XML readers, which build a core object
 * that is thrown away, or to CheckBinaryData, which walks the bytes with ByteReader in the order
 * Cal3D's binary reader reads them, checking each count against the bytes left and each id against
 * the items it names. Every check returns an empty string for a sound file or the first reason
 * found. CheckBoneHierarchy and CheckFace are also used on loaded models.
 */
#include <Cal3DIO/PartFileCheck.h>

#include "PartRules.h"
#include "XmlPartReader.h"

#include <Cal3DIO/FileRead.h>
#include <Cal3DIO/PartFormat.h>

#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>

#include <cstdint>
#include <cstring>

namespace Cal3DIO
{
   namespace
   {
      // Cal3D reads binary file versions up to its own.
      const int LATEST_VERSION = 1100;

      const std::size_t INT_SIZE = 4;
      const std::size_t FLOAT_SIZE = 4;

      /// Walks a binary part file as Cal3D's reader does, never past its end.
      class ByteReader
      {
      public:
         // Holds a reference, so the string must outlive the reader; reading starts at byte 0.
         explicit ByteReader(const std::string& data) : mData(data) {}

         // mPos never passes the data's size, because every advance is checked against Remaining
         // first, so this subtraction cannot wrap.
         std::size_t Remaining() const { return mData.size() - mPos; }

         bool Skip(std::size_t bytes)
         {
            if (bytes > Remaining())
            {
               return false;
            }
            mPos += bytes;
            return true;
         }

         // Copies four bytes in host byte order into a 32-bit int; on a short file it returns
         // false without moving.
         bool Int(int& value)
         {
            if (INT_SIZE > Remaining())
            {
               return false;
            }
            std::int32_t raw = 0;
            std::memcpy(&raw, mData.data() + mPos, INT_SIZE);
            mPos += INT_SIZE;
            value = raw;
            return true;
         }

         /// A count of items of itemSize bytes each that all fit in what is left.
         bool Count(int& count, std::size_t itemSize)
         {
            // Dividing what is left, rather than multiplying count by itemSize, keeps the test
            // from overflowing: with 10 bytes left and 4-byte items, counts 0 to 2 pass and 3
            // fails. Only the count itself is consumed.
            return Int(count) && count >= 0 && static_cast<std::size_t>(count) <= Remaining() / itemSize;
         }

         /// Cal3D's string: a length, then that many bytes, which it takes as a
         /// C string, so they must hold its terminating zero.
         bool String()
         {
            int length = 0;
            // A length of 0 is refused, since no zero byte could then end the string.
            if (!Count(length, 1) || length == 0)
            {
               return false;
            }
            const char* text = mData.data() + mPos;
            mPos += static_cast<std::size_t>(length);
            // The bytes are consumed whether or not a zero is found among them; false is returned
            // when none is.
            return std::memchr(text, '\0', static_cast<std::size_t>(length)) != nullptr;
         }

         bool Header(const char* magic)
         {
            int version = 0;
            // Four bytes are compared, the magic's zero included, so "CSF\0" must match exactly.
            if (Remaining() < 4 || mData.compare(0, 4, magic, 4) != 0)
            {
               return false;
            }
            // Sets an absolute position, so Header must be the first read on a reader.
            mPos = 4;
            return Int(version) && version >= EARLIEST_VERSION && version <= LATEST_VERSION;
         }

      private:
         const std::string& mData;
         std::size_t mPos = 0;
      };

      const std::string TRUNCATED = "the file ends early or its counts do not fit its size";

      std::string CheckBinarySkeleton(ByteReader& in)
      {
         int boneCount = 0;
         // A count of zero or less is refused before any bone is read.
         if (!in.Header("CSF\0") || !in.Int(boneCount) || boneCount <= 0)
         {
            return "not a Cal3D skeleton file or one without bones";
         }
         if (boneCount > MAX_BONES)
         {
            return TooManyBones(boneCount);
         }
         std::vector<BoneLinks> bones;
         for (int id = 0; id < boneCount; ++id)
         {
            BoneLinks bone;
            int childCount = 0;
            // Each bone is its name string, 14 floats skipped unread, the parent id, then a child
            // count that must fit in what is left as 4-byte ids.
            if (!in.String() || !in.Skip(14 * FLOAT_SIZE) || !in.Int(bone.parent) || !in.Count(childCount, INT_SIZE))
            {
               return "bone " + std::to_string(id) + ": " + TRUNCATED;
            }
            bone.children.resize(static_cast<std::size_t>(childCount));
            for (int& child : bone.children)
            {
               // Count has already shown that all childCount ids fit, so these reads cannot run
               // past the end.
               in.Int(child);
            }
            bones.push_back(bone);
         }
         return CheckBoneHierarchy(bones);
      }

      /// The counts at the head of a binary submesh.
      struct SubmeshCounts
      {
         int material = 0, vertices = 0, faces = 0, lodSteps = 0, springs = 0, textureSets = 0;
      };

      std::string CheckBinaryVertices(ByteReader& in, const SubmeshCounts& counts)
      {
         for (int vertex = 0; vertex < counts.vertices; ++vertex)
         {
            int collapseId = 0, influences = 0;
            const std::string where = "vertex " + std::to_string(vertex) + ": ";
            // A vertex as read here: six floats, the collapse id, one more int, two floats per
            // texture set, an influence count bounded by the 8-byte pairs left, those pairs, and
            // one extra float when the submesh has springs.
            if (!in.Skip(6 * FLOAT_SIZE) || !in.Int(collapseId) ||
                !in.Skip(INT_SIZE + counts.textureSets * 2 * FLOAT_SIZE) ||
                !in.Count(influences, INT_SIZE + FLOAT_SIZE) || !in.Skip(influences * (INT_SIZE + FLOAT_SIZE)) ||
                !in.Skip(counts.springs > 0 ? FLOAT_SIZE : 0))
            {
               return where + TRUNCATED;
            }
            // The same rule as for loaded models: -1, or a vertex of this submesh.
            if (collapseId < -1 || collapseId >= counts.vertices)
            {
               return where + COLLAPSE_PROBLEM;
            }
         }
         return std::string();
      }

      std::string CheckBinarySpringsAndFaces(ByteReader& in, const SubmeshCounts& counts)
      {
         // Springs come before faces in the file, so they are read first.
         for (int spring = 0; spring < counts.springs; ++spring)
         {
            int ends[2] = {0, 0};
            if (!in.Int(ends[0]) || !in.Int(ends[1]) || !in.Skip(2 * FLOAT_SIZE))
            {
               return TRUNCATED;
            }
            if (ends[0] < 0 || ends[0] >= counts.vertices || ends[1] < 0 || ends[1] >= counts.vertices)
            {
               return SPRING_PROBLEM;
            }
         }
         for (int face = 0; face < counts.faces; ++face)
         {
            int ids[3] = {0, 0, 0};
            if (!in.Int(ids[0]) || !in.Int(ids[1]) || !in.Int(ids[2]))
            {
               return TRUNCATED;
            }
            const std::string problem = CheckFace(ids, counts.vertices);
            if (!problem.empty())
            {
               return problem;
            }
         }
         return std::string();
      }

      std::string CheckBinarySubmesh(ByteReader& in)
      {
         SubmeshCounts counts;
         if (!in.Int(counts.material) || !in.Int(counts.vertices) || !in.Int(counts.faces) || !in.Int(counts.lodSteps) ||
             !in.Int(counts.springs) || !in.Int(counts.textureSets))
         {
            return TRUNCATED;
         }
         // Negative counts are refused before they reach the size arithmetic below, and the
         // texture-set count is capped at MAX_TEXTURE_SETS.
         if (counts.vertices < 0 || counts.faces < 0 || counts.lodSteps < 0 || counts.springs < 0 ||
             counts.textureSets < 0 || counts.textureSets > MAX_TEXTURE_SETS)
         {
            return "negative or impossible counts";
         }
         // Cal3D reserves room for every count before it reads an item.
         const std::size_t vertexSize = 6 * FLOAT_SIZE + 3 * INT_SIZE + counts.textureSets * 2 * FLOAT_SIZE +
                                        (counts.springs > 0 ? FLOAT_SIZE : 0);
         // vertexSize is the least a vertex can take, with no influences: with one texture set and
         // no springs it is 24 + 12 + 8 = 44 bytes. Each count is compared with all remaining
         // bytes on its own.
         if (static_cast<std::size_t>(counts.vertices) > in.Remaining() / vertexSize ||
             static_cast<std::size_t>(counts.faces) > in.Remaining() / (3 * INT_SIZE) ||
             static_cast<std::size_t>(counts.springs) > in.Remaining() / (2 * INT_SIZE + 2 * FLOAT_SIZE))
         {
            return TRUNCATED;
         }
         const std::string problem = CheckBinaryVertices(in, counts);
         return problem.empty() ? CheckBinarySpringsAndFaces(in, counts) : problem;
      }

      std::string CheckBinaryMesh(ByteReader& in)
      {
         int submeshCount = 0;
         if (!in.Header("CMF\0") || !in.Int(submeshCount))
         {
            return "not a Cal3D mesh file";
         }
         // Submeshes follow one another with no sizes between them, so each is walked to its end
         // before the next.
         for (int submesh = 0; submesh < submeshCount; ++submesh)
         {
            const std::string problem = CheckBinarySubmesh(in);
            if (!problem.empty())
            {
               return "submesh " + std::to_string(submesh) + ": " + problem;
            }
         }
         return std::string();
      }

      std::string CheckBinaryMaterial(ByteReader& in)
      {
         int mapCount = 0;
         // After the header, three 4-byte fields and a float are skipped unread; each map then
         // takes at least a 4-byte length and one byte, which bounds the map count.
         if (!in.Header("CRF\0") || !in.Skip(3 * 4 + FLOAT_SIZE) || !in.Count(mapCount, INT_SIZE + 1))
         {
            return "not a Cal3D material file or " + TRUNCATED;
         }
         for (int map = 0; map < mapCount; ++map)
         {
            if (!in.String())
            {
               return "map " + std::to_string(map) + ": " + TRUNCATED;
            }
         }
         return std::string();
      }

      std::string CheckBinaryAnimation(ByteReader& in, int boneCount)
      {
         const std::size_t keyframeSize = 8 * FLOAT_SIZE;
         int trackCount = 0;
         // After the header, one float is skipped; each track takes at least a bone id and a
         // keyframe count, which bounds the track count.
         if (!in.Header("CAF\0") || !in.Skip(FLOAT_SIZE) || !in.Count(trackCount, 2 * INT_SIZE))
         {
            return "not a Cal3D animation file or " + TRUNCATED;
         }
         for (int track = 0; track < trackCount; ++track)
         {
            int bone = 0, keyframes = 0;
            // The keyframes, eight floats each, are skipped whole once their count is known to
            // fit.
            if (!in.Int(bone) || !in.Count(keyframes, keyframeSize) || !in.Skip(keyframes * keyframeSize))
            {
               return "track " + std::to_string(track) + ": " + TRUNCATED;
            }
            // The bone id and keyframe count are judged only after the track's bytes are known to
            // be there.
            const std::string problem = CheckTrackHead(bone, keyframes, boneCount);
            if (!problem.empty())
            {
               return "track " + std::to_string(track) + ": " + problem;
            }
         }
         return std::string();
      }

      /// An XML part is checked by reading it into an object that is thrown away.
      std::string CheckXmlText(const std::string& text, PartKind kind, int boneCount)
      {
         // Each object lives only within its case block; only the reason the reader returns is
         // kept.
         switch (kind)
         {
         case PartKind::SKELETON:
         {
            CalCoreSkeletonPtr skeleton = new CalCoreSkeleton;
            return ReadXmlSkeleton(text, *skeleton);
         }
         case PartKind::MESH:
         {
            CalCoreMeshPtr mesh = new CalCoreMesh;
            return ReadXmlMesh(text, *mesh);
         }
         case PartKind::MATERIAL:
         {
            CalCoreMaterialPtr material = new CalCoreMaterial;
            return ReadXmlMaterial(text, *material);
         }
         default:
            // Animations build no core object here; their check takes the skeleton's bone count
            // instead.
            return CheckXmlAnimation(text, boneCount);
         }
      }
   }

   std::string TooManyBones(int count)
   {
      return "a skeleton of " + std::to_string(count) + " bones, more than the " + std::to_string(MAX_BONES) +
             " that 16-bit joint indices (glTF's) can name";
   }

   namespace
   {
      /// The loop and depth part of CheckBoneHierarchy, for parents that each
      /// name a bone or are -1.
      std::string CheckBoneDepth(const std::vector<BoneLinks>& bones)
      {
         // Each bone's chain is walked up to the first bone whose depth is known,
         // and every bone is walked once: linear in the bones.
         const int UNKNOWN = 0, ON_THE_WALK = -1;
         // depth[b] is 0 when unknown, -1 while b is on the current walk, and otherwise the number
         // of bones from a root to b, both ends included, so a root has depth 1.
         std::vector<int> depth(bones.size(), UNKNOWN);
         std::vector<int> walk;
         for (int id = 0; id < static_cast<int>(bones.size()); ++id)
         {
            walk.clear();
            int at = id;
            // Climbs parents, marking each bone as on the walk, until it passes a root (parent -1)
            // or meets a bone already marked.
            for (; at >= 0 && depth[at] == UNKNOWN; at = bones[at].parent)
            {
               depth[at] = ON_THE_WALK;
               walk.push_back(at);
            }
            // Meeting a bone marked on this walk means the chain came back to itself: with bone
            // 0's parent 1 and bone 1's parent 0, the walk from 0 marks 0 and 1, then meets 0
            // again.
            if (at >= 0 && depth[at] == ON_THE_WALK)
            {
               return "bone " + std::to_string(id) + ": its parents form a loop";
            }
            // Depths are assigned from the top of the walk down. For bone 1's parent 0 and bone
            // 2's parent 1, walked from 2 with nothing known: the walk is [2, 1, 0], at is -1, so
            // bones 0, 1 and 2 get 1, 2 and 3.
            int next = at < 0 ? 1 : depth[at] + 1;
            for (auto bone = walk.rbegin(); bone != walk.rend(); ++bone, ++next)
            {
               depth[*bone] = next;
            }
            // After the loop, next - 1 is bone id's depth, whether just assigned or already known,
            // and that is the chain length compared with MAX_BONE_DEPTH.
            if (next - 1 > MAX_BONE_DEPTH)
            {
               return "bone " + std::to_string(id) + ": a chain of more than " + std::to_string(MAX_BONE_DEPTH) +
                      " bones from a root";
            }
         }
         return std::string();
      }
   }

   std::string CheckBoneHierarchy(const std::vector<BoneLinks>& bones)
   {
      const int count = static_cast<int>(bones.size());
      // Parents are range-checked first because CheckBoneDepth indexes by them without checking.
      for (int id = 0; id < count; ++id)
      {
         if (bones[id].parent < -1 || bones[id].parent >= count)
         {
            return "bone " + std::to_string(id) + ": parent id " + std::to_string(bones[id].parent) + " names no bone";
         }
      }
      std::vector<bool> listed(bones.size(), false);
      for (int id = 0; id < count; ++id)
      {
         for (const int child : bones[id].children)
         {
            // listed catches a bone named as a child twice, whether by one bone or by two; a bone
            // with a parent that no bone lists is not refused here.
            if (child < 0 || child >= count || bones[child].parent != id || listed[child])
            {
               return "bone " + std::to_string(id) + ": child id " + std::to_string(child) +
                      " is not a bone whose parent it is";
            }
            listed[child] = true;
         }
      }
      return CheckBoneDepth(bones);
   }

   std::string CheckFace(const int (&vertexIds)[3], int vertexCount)
   {
      for (const int id : vertexIds)
      {
         // With 3 vertices, ids 0 to 2 pass, and 3 or -1 fail.
         if (id < 0 || id >= vertexCount)
         {
            return "a face on vertex " + std::to_string(id) + ", which does not exist";
         }
      }
      return std::string();
   }

   std::string CheckTrackHead(int bone, int keyframes, int boneCount)
   {
      if (bone < 0 || bone >= boneCount)
      {
         return "a track on bone id " + std::to_string(bone) + ", which does not exist";
      }
      // A track on an existing bone is still refused when it has no keyframes.
      return keyframes > 0 ? std::string() : "a track without keyframes";
   }

   std::string CheckBinaryData(const std::string& data, PartKind kind, int boneCount)
   {
      // The reader starts at byte 0, and each branch begins with its own magic check.
      ByteReader in(data);
      switch (kind)
      {
      case PartKind::SKELETON:
         return CheckBinarySkeleton(in);
      case PartKind::MESH:
         return CheckBinaryMesh(in);
      case PartKind::MATERIAL:
         return CheckBinaryMaterial(in);
      default:
         return CheckBinaryAnimation(in, boneCount);
      }
   }

   std::string CheckPartFile(const std::string& path, PartKind kind, int boneCount)
   {
      std::string data, problem;
      if (!ReadFileWithin(path, MAX_PART_FILE_BYTES, data, problem))
      {
         return problem;
      }
      // The format comes from the file name, not the contents, so a binary file named as XML is
      // parsed as XML.
      return FormatOf(path) == PartFormat::XML ? CheckXmlText(data, kind, boneCount)
                                               : CheckBinaryData(data, kind, boneCount);
   }
}
