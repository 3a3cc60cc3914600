#ifndef ZEMBRIN_TESTS_SYNTHETICFIGURE_H
#define ZEMBRIN_TESTS_SYNTHETICFIGURE_H

// A generated figure shaped like a converted RAMSIS character, of any size: one
// bone and one tube-shaped mesh per segment (named after the RAMSIS segments),
// rigidly bound, with the seams of a converted character: a segment's last ring
// is bit-identical to its chain child's first ring, and the pelvis and upper
// chest carry copies of the hip and shoulder rings. Metres, z up, the figure
// facing -x, origin near the hips.

#include "HandBuiltModel.h"
#include "../Ostrel/DescriptionScope.h"

#include <cmath>

namespace ZembrinTest
{
   struct SyntheticSegment
   {
      const char* name;
      const char* parent;   ///< "" for the root
      const char* region;   ///< body region of the bone
      const char* meshRegion;
      CalVector joint;      ///< absolute joint position
      CalVector tip;        ///< end of the tube of a segment without chain child
      float radius;         ///< ring radius at the joint
      bool seamOnParent;    ///< the parent's mesh carries a copy of this joint's ring
   };

   inline const std::vector<SyntheticSegment>& SyntheticSegments()
   {
      static const std::vector<SyntheticSegment> segments = {
         {"BEC", "", "Torso", "Torso", CalVector(0, 0, -0.1f), CalVector(), 0.16f, false},
         {"ULW", "BEC", "Torso", "Torso", CalVector(0, 0, 0.1f), CalVector(), 0.15f, false},
         {"OLW", "ULW", "Torso", "Torso", CalVector(0, 0, 0.2f), CalVector(), 0.14f, false},
         {"UBW", "OLW", "Torso", "Torso", CalVector(0, 0, 0.3f), CalVector(), 0.15f, false},
         {"OBW", "UBW", "Torso", "Torso", CalVector(0, 0, 0.45f), CalVector(), 0.16f, false},
         {"UHW", "OBW", "Torso", "Torso", CalVector(0, 0, 0.6f), CalVector(), 0.06f, false},
         {"KO", "UHW", "Head", "Head", CalVector(0, 0, 0.7f), CalVector(0, 0, 0.92f), 0.09f, false},
         {"SBL", "OBW", "LeftArm", "LeftArm", CalVector(0.01f, -0.2f, 0.58f), CalVector(), 0.05f, true},
         {"OAL", "SBL", "LeftArm", "LeftArm", CalVector(0.01f, -0.22f, 0.55f), CalVector(), 0.045f, false},
         {"UAL", "OAL", "LeftArm", "LeftArm", CalVector(0.0f, -0.24f, 0.25f), CalVector(), 0.04f, false},
         {"HAL", "UAL", "LeftArm", "LeftHand", CalVector(0.0f, -0.25f, 0.0f), CalVector(0, -0.25f, -0.12f), 0.03f,
          false},
         {"SBR", "OBW", "RightArm", "RightArm", CalVector(0.01f, 0.2f, 0.58f), CalVector(), 0.05f, true},
         {"OAR", "SBR", "RightArm", "RightArm", CalVector(0.01f, 0.22f, 0.55f), CalVector(), 0.045f, false},
         {"UAR", "OAR", "RightArm", "RightArm", CalVector(0.0f, 0.24f, 0.25f), CalVector(), 0.04f, false},
         {"HAR", "UAR", "RightArm", "RightHand", CalVector(0.0f, 0.25f, 0.0f), CalVector(0, 0.25f, -0.12f), 0.03f,
          false},
         {"OSL", "BEC", "LeftLeg", "LeftLeg", CalVector(0, -0.1f, 0.02f), CalVector(), 0.08f, true},
         {"USL", "OSL", "LeftLeg", "LeftLeg", CalVector(0.01f, -0.1f, -0.45f), CalVector(), 0.055f, false},
         {"FUL", "USL", "LeftLeg", "LeftFoot", CalVector(0.0f, -0.1f, -0.85f), CalVector(), 0.04f, false},
         {"FBL", "FUL", "LeftLeg", "LeftFoot", CalVector(-0.05f, -0.1f, -0.9f), CalVector(-0.15f, -0.1f, -0.91f),
          0.035f, false},
         {"OSR", "BEC", "RightLeg", "RightLeg", CalVector(0, 0.1f, 0.02f), CalVector(), 0.08f, true},
         {"USR", "OSR", "RightLeg", "RightLeg", CalVector(0.01f, 0.1f, -0.45f), CalVector(), 0.055f, false},
         {"FUR", "USR", "RightLeg", "RightFoot", CalVector(0.0f, 0.1f, -0.85f), CalVector(), 0.04f, false},
         {"FBR", "FUR", "RightLeg", "RightFoot", CalVector(-0.05f, 0.1f, -0.9f), CalVector(0.15f, 0.1f, -0.91f),
          0.035f, false}};
      return segments;
   }

   /// Bone and mesh regions of the synthetic figure, for DescriptionText.
   inline RegionEntries SyntheticBoneRegions()
   {
      RegionEntries entries;
      for (const SyntheticSegment& segment : SyntheticSegments())
      {
         entries.emplace_back(segment.region, segment.name);
      }
      return entries;
   }

   inline RegionEntries SyntheticMeshRegions()
   {
      RegionEntries entries;
      for (const SyntheticSegment& segment : SyntheticSegments())
      {
         entries.emplace_back(segment.meshRegion, segment.name);
      }
      return entries;
   }

   /// Point k of a ring around center; equal arguments give bit-identical
   /// points. The ring climbs slightly with k, as scanned rings are never flat:
   /// no two points of a ring share a height.
   inline CalVector RingPoint(const CalVector& center, float radius, int k, int pointsPerRing)
   {
      const float angle = 6.2831855f * static_cast<float>(k) / static_cast<float>(pointsPerRing);
      return CalVector(center.x + radius * std::cos(angle), center.y + radius * std::sin(angle),
                       center.z + 0.0001f * static_cast<float>(k));
   }

   /// The figure with about 23 * pointsPerRing * ringsPerSegment vertices.
   inline dtCore::RefPtr<dtAnim::Cal3DModelWrapper> BuildSyntheticFigure(int pointsPerRing, int ringsPerSegment)
   {
      const std::vector<SyntheticSegment>& segments = SyntheticSegments();
      auto indexOf = [&segments](const std::string& name) {
         for (std::size_t i = 0; i < segments.size(); ++i)
         {
            if (name == segments[i].name)
            {
               return static_cast<int>(i);
            }
         }
         return -1;
      };
      std::vector<BoneSpec> bones;
      for (const SyntheticSegment& segment : segments)
      {
         const int parent = indexOf(segment.parent);
         CalVector offset = segment.joint;
         if (parent >= 0)
         {
            offset -= segments[parent].joint;
         }
         bones.push_back(BoneSpec{segment.name, parent, offset});
      }
      std::vector<MeshSpec> meshes;
      for (std::size_t i = 0; i < segments.size(); ++i)
      {
         const SyntheticSegment& segment = segments[i];
         // The chain child is the first child in the list without a seam copy.
         const SyntheticSegment* chainChild = nullptr;
         std::vector<const SyntheticSegment*> seamChildren;
         for (const SyntheticSegment& other : segments)
         {
            if (std::string(other.parent) != segment.name)
            {
               continue;
            }
            if (other.seamOnParent)
            {
               seamChildren.push_back(&other);
            }
            else if (chainChild == nullptr)
            {
               chainChild = &other;
            }
         }
         const CalVector end = chainChild != nullptr ? chainChild->joint : segment.tip;
         const float endRadius = chainChild != nullptr ? chainChild->radius : 0.5f * segment.radius;
         std::vector<VertexSpec> vertices;
         for (int ring = 0; ring < ringsPerSegment; ++ring)
         {
            const float t = static_cast<float>(ring) / static_cast<float>(ringsPerSegment - 1);
            CalVector center = segment.joint + (end - segment.joint) * t;
            float radius = segment.radius + (endRadius - segment.radius) * t;
            if (ring == ringsPerSegment - 1)
            {
               center = end; // bit-identical to the child's first ring
               radius = endRadius;
            }
            for (int k = 0; k < pointsPerRing; ++k)
            {
               vertices.push_back(VertexSpec{RingPoint(center, radius, k, pointsPerRing), static_cast<int>(i)});
            }
         }
         for (const SyntheticSegment* child : seamChildren)
         {
            for (int k = 0; k < pointsPerRing; ++k)
            {
               vertices.push_back(
                  VertexSpec{RingPoint(child->joint, child->radius, k, pointsPerRing), static_cast<int>(i)});
            }
         }
         meshes.push_back(MeshSpec{segment.name, {vertices}});
      }
      return BuildModel(bones, meshes);
   }
}

#endif
