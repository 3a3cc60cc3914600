/*
 * Spreads the skin weights of single-influence vertices over neighbouring bones so that meshes
 * bend smoothly at joints. The constructor collects every bone id that influences some vertex.
 * BlendVertex checks the model and refuses any model with a vertex of more than one influence. It
 * then visits each submesh, projects each vertex onto the segment of its bone and gets the
 * parameter t. Within a band around a joint it lowers the bone's weight and adds influences for an
 * ancestor or for the children. The mesh name chooses the band, and a submesh that cannot be
 * blended ends the walk.
 */
#include <Morvex/VertexBlender.h>

#include <Kelvo/Geometry.h>
#include <dtUtil/log.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <algorithm>
#include <functional>

namespace Morvex
{
   namespace
   {
      const char* const LOG_SOURCE = "Morvex::VertexBlender::BlendVertex";
      // Texts that BlendVertex stores in mLastError when it returns false.
      const char* const NOT_INITIALIZED = "Vertex blender object incorrectly initialized.";
      const char* const SEVERAL_INFLUENCES =
         "The Seamless fix cannot be applied on vertices that have more than one influence bone.";

      /// Width of the general blend band per unit of segment length; the
      /// single-precision 0.05 taken as double, like the 0.5 of the ramp.
      const double GENERAL_BAND = static_cast<double>(0.05f);

      /// Visits every non-null submesh of every non-null core mesh; stops and
      /// returns false as soon as the visitor does.
      bool ForEachSubmesh(CalCoreModel& coreModel, const std::function<bool(CalCoreMesh&, CalCoreSubmesh&)>& visit)
      {
         // Meshes are visited in id order and submeshes in vector order. A visitor that fails
         // therefore stops every later submesh from being touched, while earlier ones keep any
         // changes already made.
         for (int meshId = 0; meshId < coreModel.getCoreMeshCount(); ++meshId)
         {
            CalCoreMesh* mesh = coreModel.getCoreMesh(meshId);
            if (mesh == nullptr)
            {
               continue;
            }
            for (CalCoreSubmesh* submesh : mesh->getVectorCoreSubmesh())
            {
               if (submesh != nullptr && !visit(*mesh, *submesh))
               {
                  return false;
               }
            }
         }
         return true;
      }

      /// Linear ramp from 0.5 at the joint to 1 at the band's edge, clamped.
      float RampWeight(float t, float threshold)
      {
         // Examples with threshold 0.1: t = 0 gives 0.5, t = 0.05 gives 0.75 and t = 0.1 gives 1.
         // A vertex behind the joint with t = -1 gives -4.5, which is clamped to 0.
         const double weight = 0.5 + (t * 0.5) / threshold;
         return static_cast<float>(std::min(1.0, std::max(0.0, weight)));
      }

      /// Meshes whose vertices near the start joint lean towards the ancestor,
      /// with the band width per unit of segment length.
      bool AncestorWeightedBand(const std::string& meshName, float& band)
      {
         // Names are matched exactly; every other mesh goes through the general blend.
         if (meshName == "OSL" || meshName == "OSR")
         {
            // With a segment of length 2, OSL and OSR get a threshold of 1.1 and the three meshes
            // below get 0.1.
            band = 0.55f;
            return true;
         }
         if (meshName == "HAL" || meshName == "HAR" || meshName == "UHW")
         {
            band = 0.05f;
            return true;
         }
         return false;
      }

      // Both ends are absolute bone translations, the same space the vertex positions are measured
      // in here.
      struct Segment
      {
         CalVector start;
         CalVector end;
      };

      /// The segment a vertex of the bone lies along: from the bone to its first
      /// child, or from the parent to a childless bone; false when a bone is missing.
      bool BoneSegment(CalCoreSkeleton& skeleton, CalCoreBone& bone, Segment& segment)
      {
         // A lookup that yields null makes the caller skip the vertex, so it keeps its single
         // influence unchanged.
         CalCoreBone* parent = skeleton.getCoreBone(bone.getParentId());
         if (parent == nullptr)
         {
            return false;
         }
         if (bone.getListChildId().empty())
         {
            // For a bone without children the segment runs from the parent into the bone, so t
            // near 1 lies at this bone's own joint.
            segment = Segment{parent->getTranslationAbsolute(), bone.getTranslationAbsolute()};
            return true;
         }
         // Only the first child defines the segment, even when the bone has several children.
         CalCoreBone* child = skeleton.getCoreBone(bone.getListChildId().front());
         if (child == nullptr)
         {
            return false;
         }
         segment = Segment{bone.getTranslationAbsolute(), child->getTranslationAbsolute()};
         return true;
      }

      // Appends without looking for an existing entry of the same bone. Nothing is renormalised
      // here, so callers set the front weight so that the sum stays 1.
      void AddInfluence(CalCoreSubmesh::Vertex& vertex, int boneId, float weight)
      {
         CalCoreSubmesh::Influence influence;
         influence.boneId = boneId;
         influence.weight = weight;
         vertex.vectorInfluence.push_back(influence);
      }

      // The start band is tried first; a vertex blended there is never checked against the end
      // band. Example with length 2: the threshold is 0.1, compared with t directly, and t = 0.05
      // leaves the bone 0.75 and gives the ancestor 0.25. Near the end, t = 0.96 gives fromEnd
      // 0.04, so the bone keeps 0.7 and each of two children gets 0.15.
      void GeneralBlend(CalCoreSubmesh::Vertex& vertex, CalCoreBone& bone, float t, float length, int ancestor)
      {
         const float threshold = static_cast<float>(length * GENERAL_BAND);
         // With ancestor -1 a vertex near the start falls through to the end-band check instead.
         if (t <= threshold && ancestor != -1)
         {
            const float weight = RampWeight(t, threshold);
            // front() is the vertex's single original influence, which is present because
            // validation allows at most one and BlendSubmesh skips vertices that have none.
            vertex.vectorInfluence.front().weight = weight;
            AddInfluence(vertex, ancestor, 1.0f - weight);
            return;
         }
         const std::list<int>& children = bone.getListChildId();
         const float fromEnd = 1.0f - t;
         // The negated <= makes a NaN fromEnd, as a zero-length segment gives, return without any
         // change, just as the NaN fails the start-band test above.
         if (children.empty() || !(fromEnd <= threshold))
         {
            return;
         }
         const float weight = RampWeight(fromEnd, threshold);
         vertex.vectorInfluence.front().weight = weight;
         const float childWeight = (1.0f - weight) / static_cast<float>(children.size());
         for (const int child : children)
         {
            AddInfluence(vertex, child, childWeight);
         }
      }

      // The ramp goes the other way than in GeneralBlend. At t = 0 the bone and the ancestor get
      // 0.5 each, and at t = threshold the ancestor gets 1 and the bone 0. Outside the band, or
      // without an ancestor, the vertex is left as it was, and the end joint is never blended.
      void AncestorWeightedBlend(CalCoreSubmesh::Vertex& vertex, float t, float threshold, int ancestor)
      {
         if (t <= threshold && ancestor != -1)
         {
            const float weight = RampWeight(t, threshold);
            AddInfluence(vertex, ancestor, weight);
            vertex.vectorInfluence.front().weight = 1.0f - weight;
         }
      }
   }

   // The bone list is filled only here, so it reflects the influences at construction time; later
   // changes to the model are not read again.
   VertexBlender::VertexBlender(dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
   {
      InitBoneMeshList();
   }

   VertexBlender::VertexBlender(const VertexBlender& other) = default;

   VertexBlender& VertexBlender::operator=(const VertexBlender& other) = default;

   VertexBlender::~VertexBlender() = default;

   // Returns false with mLastError set when the model is missing or a vertex has several
   // influences; otherwise it returns the result of the submesh walk. Blended vertices gain a
   // second influence, so a second call on the same model fails validation.
   bool VertexBlender::BlendVertex()
   {
      if (!mModel.valid() || mModel->GetCalModel() == nullptr || mModel->GetCalCoreModel() == nullptr)
      {
         mLastError = NOT_INITIALIZED;
         return false;
      }
      if (!ValidateInput())
      {
         mLastError = SEVERAL_INFLUENCES;
         return false;
      }
      dtUtil::Log::GetInstance().LogMessage(LOG_SOURCE, __LINE__, "\nSeamless fix applied...\n",
                                            dtUtil::Log::LOG_DEBUG);
      // Bone lookups use the core skeleton reached through the model instance, while the vertices
      // come from the core model's meshes.
      CalCoreSkeleton* skeleton = mModel->GetCalModel()->getSkeleton()->getCoreSkeleton();
      return ForEachSubmesh(*mModel->GetCalCoreModel(), [this, skeleton](CalCoreMesh& mesh, CalCoreSubmesh& submesh)
      {
         return BlendSubmesh(submesh, mesh.getName(), *skeleton);
      });
   }

   // True when no vertex in any submesh has more than one influence; vertices with none pass. It
   // dereferences the core model without checks, so BlendVertex tests the model before calling it.
   bool VertexBlender::ValidateInput() const
   {
      return ForEachSubmesh(*mModel->GetCalCoreModel(), [](CalCoreMesh&, CalCoreSubmesh& submesh)
      {
         const std::vector<CalCoreSubmesh::Vertex>& vertices = submesh.getVectorVertex();
         return std::none_of(vertices.begin(), vertices.end(), [](const CalCoreSubmesh::Vertex& vertex)
         {
            return vertex.vectorInfluence.size() > 1;
         });
      });
   }

   // Adds one entry per influence, so a bone appears once for each vertex it affects.
   // GetInfluenceParentBoneID only tests whether an id is present.
   void VertexBlender::InitBoneMeshList()
   {
      if (!mModel.valid() || mModel->GetCalCoreModel() == nullptr)
      {
         return;
      }
      ForEachSubmesh(*mModel->GetCalCoreModel(), [this](CalCoreMesh&, CalCoreSubmesh& submesh)
      {
         for (const CalCoreSubmesh::Vertex& vertex : submesh.getVectorVertex())
         {
            for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
            {
               mBoneMeshList.push_back(influence.boneId);
            }
         }
         return true;
      });
   }

   // Walks up from the bone and returns the nearest ancestor that influences some vertex. It
   // returns -1 when none does, when the chain reaches a parent id of -1, or when a lookup gives
   // null. Example: with Root, Spine and Head chained and only Root and Head influencing vertices,
   // Head gives Root, skipping Spine.
   int VertexBlender::GetInfluenceParentBoneID(int boneId) const
   {
      CalCoreSkeleton* skeleton = mModel->GetCalModel()->getSkeleton()->getCoreSkeleton();
      // A chain can be no longer than the skeleton; the bound keeps a corrupt
      // parent loop from running forever.
      std::size_t steps = skeleton->getVectorCoreBone().size();
      CalCoreBone* bone = skeleton->getCoreBone(boneId);
      while (bone != nullptr && bone->getParentId() != -1 && steps-- > 0)
      {
         const int parentId = bone->getParentId();
         if (std::find(mBoneMeshList.begin(), mBoneMeshList.end(), parentId) != mBoneMeshList.end())
         {
            return parentId;
         }
         bone = skeleton->getCoreBone(parentId);
      }
      return -1;
   }

   bool VertexBlender::BlendSubmesh(CalCoreSubmesh& submesh, const std::string& meshName,
                                    CalCoreSkeleton& skeleton) const
   {
      std::vector<CalCoreSubmesh::Vertex>& vertices = submesh.getVectorVertex();
      // Only the first vertex is checked, and its bone gives the ancestor for the whole submesh.
      // An empty submesh returns false, which ends BlendVertex's walk.
      if (vertices.empty() || vertices.front().vectorInfluence.size() != 1)
      {
         return false;
      }
      const int ancestor = GetInfluenceParentBoneID(vertices.front().vectorInfluence.front().boneId);
      float ancestorBand = 0.0f;
      const bool ancestorWeighted = AncestorWeightedBand(meshName, ancestorBand);
      for (CalCoreSubmesh::Vertex& vertex : vertices)
      {
         // Vertices without an influence, or with a bone the skeleton does not have, are skipped
         // and keep their weights.
         CalCoreBone* bone = vertex.vectorInfluence.empty() ? nullptr
                                                            : skeleton.getCoreBone(vertex.vectorInfluence.front().boneId);
         Segment segment;
         if (bone == nullptr || !BoneSegment(skeleton, *bone, segment))
         {
            continue;
         }
         float distance = 0.0f;
         float lineDistance = 0.0f;
         float t = 0.0f;
         // t is the position of the projection along the segment, 0 at its start and 1 at its end,
         // and it is not clamped to that range.
         Kelvo::DistanceToBone(vertex.position.x, vertex.position.y, vertex.position.z,
                               segment.start.x, segment.start.y, segment.start.z,
                               segment.end.x, segment.end.y, segment.end.z, distance, lineDistance, t);
         float length = 0.0f;
         Kelvo::ComputeSegmentLenght(segment.start, segment.end, length);
         if (ancestorWeighted)
         {
            // The band scales with the segment: an OSL vertex on a segment of length 2 is blended
            // while t <= 1.1.
            AncestorWeightedBlend(vertex, t, ancestorBand * length, ancestor);
         }
         else
         {
            GeneralBlend(vertex, *bone, t, length, ancestor);
         }
      }
      return true;
   }
}
