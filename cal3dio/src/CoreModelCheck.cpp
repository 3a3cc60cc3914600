/*
 * Walks a loaded core model part by part and returns the first fault it finds, tagged with the
 * file of the part at fault. CheckCoreModel checks the skeleton first, because the bone count it
 * yields is the range that every mesh influence and animation track is checked against; then it
 * checks meshes, materials and animations in id order, passing over null slots. Each Check helper
 * returns an empty string for sound input or a reason, and callers prefix the position (bone,
 * submesh, vertex, keyframe) so the message locates the fault. Numeric checks go through the Sane
 * overloads, which bound magnitudes by MAX_COORDINATE.
 */
#include <Cal3DIO/CoreModelCheck.h>

#include <Cal3DIO/PartFileCheck.h>
#include <Cal3DIO/XmlText.h>

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <cmath>

namespace Cal3DIO
{
   namespace
   {
      /// Coordinates are metres; anything beyond this is no human figure and
      /// would overflow the squares and sums the modifiers compute.
      const float MAX_COORDINATE = 1.0e6f;
      // Skin weights are fractions of one; a little more is rounding, far more
      // multiplies positions out of any sane range.
      const float MAX_INFLUENCE_WEIGHT = 1.0e3f;
      // A rotation is a unit quaternion; one of length 0 turns everything into
      // the origin.
      const float MIN_QUATERNION_LENGTH = 1.0e-3f;

      // A value passes only if it is finite and its magnitude is at most MAX_COORDINATE, so NaN,
      // infinities and 2.0e6 fail while -1.0e6 passes.
      bool Sane(float value)
      {
         return std::isfinite(value) && std::fabs(value) <= MAX_COORDINATE;
      }

      bool Sane(const CalVector& v)
      {
         return Sane(v.x) && Sane(v.y) && Sane(v.z);
      }

      // Besides each component passing Sane, the length must reach MIN_QUATERNION_LENGTH: (0, 0,
      // 0, 0) has length 0 and fails, (0, 0, 0, 1) has length 1 and passes. The length need not be
      // exactly 1.
      bool Sane(const CalQuaternion& q)
      {
         return Sane(q.x) && Sane(q.y) && Sane(q.z) && Sane(q.w) &&
                std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) >= MIN_QUATERNION_LENGTH;
      }

      /// Every name ends up in files we write (character XML, glTF's JSON), which
      /// carry UTF-8 only; Cal3D takes a name's bytes as they are.
      std::string CheckName(const std::string& kind, const std::string& name)
      {
         // Empty means the name is acceptable; kind only words the message, as in "a bone name
         // that is not UTF-8 ...".
         return IsXmlSafeName(name) ? std::string()
                                            : "a " + kind + " name that is not UTF-8 or holds a character XML cannot carry";
      }

      // Negative ids fail before the cast, so -1 cannot wrap into a huge size_t and pass.
      bool InRange(int id, std::size_t count)
      {
         return id >= 0 && static_cast<std::size_t>(id) < count;
      }

      // A null skeleton gets the same reason as an empty one, which lets CheckCoreModel
      // dereference the skeleton once this returns empty.
      std::string CheckSkeleton(CalCoreSkeleton* skeleton)
      {
         if (skeleton == nullptr || skeleton->getVectorCoreBone().empty())
         {
            return "the skeleton has no bones";
         }
         // links[i] describes the bone at position i of the bone vector, the ids that parent and
         // child ids use, so CheckBoneHierarchy can index by them.
         std::vector<BoneLinks> links;
         for (CalCoreBone* bone : skeleton->getVectorCoreBone())
         {
            const std::string name = CheckName("bone", bone->getName());
            if (!name.empty())
            {
               // links.size() is the index of the bone being checked, since one entry is pushed
               // for each bone that has passed.
               return "bone " + std::to_string(links.size()) + ": " + name;
            }
            // Both the relative transform and the bone-space transform must be sane.
            if (!Sane(bone->getTranslation()) || !Sane(bone->getRotation()) ||
                !Sane(bone->getTranslationBoneSpace()) || !Sane(bone->getRotationBoneSpace()))
            {
               return "bone \"" + bone->getName() +
                      "\" has a coordinate that is not a number or is huge, or a rotation of length 0";
            }
            // The children are held in a list; they are copied into a vector because that is what
            // BoneLinks holds.
            const std::list<int>& children = bone->getListChildId();
            links.push_back(BoneLinks{bone->getParentId(), std::vector<int>(children.begin(), children.end())});
         }
         return CheckBoneHierarchy(links);
      }

      // vertices bounds the collapse target and bones bounds the influences' bone ids. Positions
      // must be Sane, while normals need only be finite, so a large normal passes.
      std::string CheckVertex(const CalCoreSubmesh::Vertex& vertex, std::size_t vertices, std::size_t bones)
      {
         if (!Sane(vertex.position) || !std::isfinite(vertex.normal.x) || !std::isfinite(vertex.normal.y) ||
             !std::isfinite(vertex.normal.z))
         {
            return "a coordinate that is not a number or is huge";
         }
         // A collapseId of -1 means no collapse and passes; in a submesh of 10 vertices, ids -1 to
         // 9 pass and 10 fails. A negative face collapse count is refused as well.
         if (vertex.collapseId < -1 || vertex.collapseId >= static_cast<int>(vertices) || vertex.faceCollapseCount < 0)
         {
            return "a level-of-detail collapse onto a vertex that does not exist";
         }
         for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
         {
            if (!InRange(influence.boneId, bones))
            {
               return "an influence on bone id " + std::to_string(influence.boneId) + ", which does not exist";
            }
            // The limit is on the magnitude, so a weight of -2 passes and 1.0e4 fails.
            if (!std::isfinite(influence.weight) || std::fabs(influence.weight) > MAX_INFLUENCE_WEIGHT)
            {
               return "an influence weight that is not a number or is huge";
            }
         }
         return std::string();
      }

      // Vertices are checked before faces and springs, and all three are bounded by the same
      // vertex count.
      std::string CheckSubmesh(CalCoreSubmesh& submesh, std::size_t bones)
      {
         const std::vector<CalCoreSubmesh::Vertex>& vertices = submesh.getVectorVertex();
         if (vertices.empty())
         {
            return "a submesh without vertices";
         }
         // With 10 vertices, a level-of-detail count of 0 to 10 passes and 11 fails.
         if (submesh.getLodCount() < 0 || static_cast<std::size_t>(submesh.getLodCount()) > vertices.size())
         {
            return "more level-of-detail steps than vertices";
         }
         for (std::size_t id = 0; id < vertices.size(); ++id)
         {
            const std::string problem = CheckVertex(vertices[id], vertices.size(), bones);
            if (!problem.empty())
            {
               return "vertex " + std::to_string(id) + ": " + problem;
            }
         }
         for (const CalCoreSubmesh::Face& face : submesh.getVectorFace())
         {
            // Copied into a plain array because CheckFace takes a reference to int[3].
            const int ids[3] = {face.vertexId[0], face.vertexId[1], face.vertexId[2]};
            const std::string problem = CheckFace(ids, static_cast<int>(vertices.size()));
            if (!problem.empty())
            {
               return problem;
            }
         }
         for (const CalCoreSubmesh::Spring& spring : submesh.getVectorSpring())
         {
            if (!InRange(spring.vertexId[0], vertices.size()) || !InRange(spring.vertexId[1], vertices.size()))
            {
               return "a spring on a vertex that does not exist";
            }
         }
         // One vector per texture set; coordinates need only be finite, with no range imposed.
         for (const std::vector<CalCoreSubmesh::TextureCoordinate>& set : submesh.getVectorVectorTextureCoordinate())
         {
            for (const CalCoreSubmesh::TextureCoordinate& coordinate : set)
            {
               if (!std::isfinite(coordinate.u) || !std::isfinite(coordinate.v))
               {
                  return "a texture coordinate that is not a number";
               }
            }
         }
         return std::string();
      }

      std::string CheckMesh(CalCoreMesh& mesh, std::size_t bones)
      {
         const std::string name = CheckName("mesh", mesh.getName());
         if (!name.empty())
         {
            return name;
         }
         std::vector<CalCoreSubmesh*>& submeshes = mesh.getVectorCoreSubmesh();
         if (submeshes.empty())
         {
            return "a mesh without submeshes";
         }
         for (std::size_t id = 0; id < submeshes.size(); ++id)
         {
            const std::string problem = CheckSubmesh(*submeshes[id], bones);
            if (!problem.empty())
            {
               return "submesh " + std::to_string(id) + ": " + problem;
            }
         }
         return std::string();
      }

      std::string CheckMaterial(CalCoreMaterial& material)
      {
         std::string problem = CheckName("material", material.getName());
         // The loop stops at the first bad texture map file name and leaves that reason in
         // problem.
         for (int map = 0; map < material.getMapCount() && problem.empty(); ++map)
         {
            problem = CheckName("texture map file", material.getMapFilename(map));
         }
         return problem;
      }

      std::string CheckKeyframes(CalCoreTrack& track)
      {
         for (int id = 0; id < track.getCoreKeyframeCount(); ++id)
         {
            CalCoreKeyframe& keyframe = *track.getCoreKeyframe(id);
            // The time need only be finite; the translation must be Sane and the rotation must not
            // have length near 0.
            if (!std::isfinite(keyframe.getTime()) || !Sane(keyframe.getTranslation()) || !Sane(keyframe.getRotation()))
            {
               return "keyframe " + std::to_string(id) +
                      ": a time or coordinate that is not a number or is huge, or a rotation of length 0";
            }
         }
         return std::string();
      }

      std::string CheckAnimation(CalCoreAnimation& animation, std::size_t bones)
      {
         const std::string name = CheckName("animation", animation.getName());
         // The name is checked first, so a bad name is reported even when the duration is not
         // finite too.
         if (!name.empty() || !std::isfinite(animation.getDuration()))
         {
            return name.empty() ? "a duration that is not a number" : name;
         }
         // Each track's bone id must fall within the skeleton's bone count that the caller passes
         // in.
         for (CalCoreTrack* track : animation.getListCoreTrack())
         {
            if (!InRange(track->getCoreBoneId(), bones))
            {
               return "a track on bone id " + std::to_string(track->getCoreBoneId()) + ", which does not exist";
            }
            const std::string problem = CheckKeyframes(*track);
            if (!problem.empty())
            {
               return "the track on bone " + std::to_string(track->getCoreBoneId()) + ": " + problem;
            }
         }
         return std::string();
      }
   }

   ModelProblem CheckCoreModel(CalCoreModel& core, const std::string& skeletonFile)
   {
      CalCoreSkeleton* skeleton = core.getCoreSkeleton();
      // skeletonFile is used as given, since the skeleton keeps no file name.
      ModelProblem problem{skeletonFile, CheckSkeleton(skeleton)};
      if (!problem.reason.empty())
      {
         return problem;
      }
      // skeleton is not null here: CheckSkeleton returns empty only for a skeleton that has bones.
      const std::size_t bones = skeleton->getVectorCoreBone().size();
      // Each loop runs only while no reason is set, so nothing is checked after the first fault,
      // and problem keeps that fault with its file.
      for (int id = 0; id < core.getCoreMeshCount() && problem.reason.empty(); ++id)
      {
         CalCoreMesh* mesh = core.getCoreMesh(id);
         if (mesh != nullptr)
         {
            problem = ModelProblem{mesh->getFilename(), CheckMesh(*mesh, bones)};
         }
      }
      for (int id = 0; id < core.getCoreMaterialCount() && problem.reason.empty(); ++id)
      {
         CalCoreMaterial* material = core.getCoreMaterial(id);
         if (material != nullptr)
         {
            problem = ModelProblem{material->getFilename(), CheckMaterial(*material)};
         }
      }
      for (int id = 0; id < core.getCoreAnimationCount() && problem.reason.empty(); ++id)
      {
         CalCoreAnimation* animation = core.getCoreAnimation(id);
         if (animation != nullptr)
         {
            problem = ModelProblem{animation->getFilename(), CheckAnimation(*animation, bones)};
         }
      }
      // When every part passes, reason is empty and file names the last part that was checked.
      return problem;
   }
}
