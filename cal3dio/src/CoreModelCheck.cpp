#include <Cal3DIO/CoreModelCheck.h>

#include <Cal3DIO/PartFileCheck.h>

#include <cal3d/cal3d.h>
#include <cal3d/coretrack.h>

#include <cmath>

namespace Cal3DIO
{
   namespace
   {
      /// Coordinates are metres; anything beyond this is no human figure and
      /// would overflow the squares and sums the modifiers compute.
      const float MAX_COORDINATE = 1.0e6f;

      bool Sane(float value)
      {
         return std::isfinite(value) && std::fabs(value) <= MAX_COORDINATE;
      }

      bool Sane(const CalVector& v)
      {
         return Sane(v.x) && Sane(v.y) && Sane(v.z);
      }

      bool Sane(const CalQuaternion& q)
      {
         return Sane(q.x) && Sane(q.y) && Sane(q.z) && Sane(q.w);
      }

      bool InRange(int id, std::size_t count)
      {
         return id >= 0 && static_cast<std::size_t>(id) < count;
      }

      std::string CheckSkeleton(CalCoreSkeleton* skeleton)
      {
         if (skeleton == nullptr || skeleton->getVectorCoreBone().empty())
         {
            return "the skeleton has no bones";
         }
         std::vector<BoneLinks> links;
         for (CalCoreBone* bone : skeleton->getVectorCoreBone())
         {
            if (!Sane(bone->getTranslation()) || !Sane(bone->getRotation()) ||
                !Sane(bone->getTranslationBoneSpace()) || !Sane(bone->getRotationBoneSpace()))
            {
               return "bone \"" + bone->getName() + "\" has a coordinate that is not a number or is huge";
            }
            const std::list<int>& children = bone->getListChildId();
            links.push_back(BoneLinks{bone->getParentId(), std::vector<int>(children.begin(), children.end())});
         }
         return CheckBoneHierarchy(links);
      }

      std::string CheckVertex(const CalCoreSubmesh::Vertex& vertex, std::size_t vertices, std::size_t bones)
      {
         if (!Sane(vertex.position) || !std::isfinite(vertex.normal.x) || !std::isfinite(vertex.normal.y) ||
             !std::isfinite(vertex.normal.z))
         {
            return "a coordinate that is not a number or is huge";
         }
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
            if (!std::isfinite(influence.weight))
            {
               return "an influence weight that is not a number";
            }
         }
         return std::string();
      }

      std::string CheckSubmesh(CalCoreSubmesh& submesh, std::size_t bones)
      {
         const std::vector<CalCoreSubmesh::Vertex>& vertices = submesh.getVectorVertex();
         if (vertices.empty())
         {
            return "a submesh without vertices";
         }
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

      std::string CheckAnimation(CalCoreAnimation& animation, std::size_t bones)
      {
         for (CalCoreTrack* track : animation.getListCoreTrack())
         {
            if (!InRange(track->getCoreBoneId(), bones))
            {
               return "a track on bone id " + std::to_string(track->getCoreBoneId()) + ", which does not exist";
            }
         }
         return std::string();
      }
   }

   ModelProblem CheckCoreModel(CalCoreModel& core, const std::string& skeletonFile)
   {
      CalCoreSkeleton* skeleton = core.getCoreSkeleton();
      ModelProblem problem{skeletonFile, CheckSkeleton(skeleton)};
      if (!problem.reason.empty())
      {
         return problem;
      }
      const std::size_t bones = skeleton->getVectorCoreBone().size();
      for (int id = 0; id < core.getCoreMeshCount() && problem.reason.empty(); ++id)
      {
         CalCoreMesh* mesh = core.getCoreMesh(id);
         problem = ModelProblem{mesh->getFilename(), CheckMesh(*mesh, bones)};
      }
      for (int id = 0; id < core.getCoreAnimationCount() && problem.reason.empty(); ++id)
      {
         CalCoreAnimation* animation = core.getCoreAnimation(id);
         problem = ModelProblem{animation->getFilename(), CheckAnimation(*animation, bones)};
      }
      return problem;
   }
}
