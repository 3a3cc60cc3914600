/*
 * Builds small Cal3D characters in memory for tests and compares characters field by field.
 * BuildSkeleton turns a list of BoneSpec into a core skeleton. BuildMesh turns a MeshSpec into a
 * core mesh whose consecutive vertex triples become triangles. BuildModel puts both into a core
 * model with empty named materials, attaches every mesh to a CalModel and wraps model and core
 * together. Vertices hands tests the stored vertex vector to edit in place, and
 * ExpectSameCharacter checks two core models with gtest assertions. LogCapture keeps a log
 * listener installed for as long as it lives.
 */
#ifndef ZEMBRIN_TESTS_HANDBUILTMODEL_H
#define ZEMBRIN_TESTS_HANDBUILTMODEL_H

// Small Cal3D characters built in memory for the manipulation tests: bones with
// identity rotations placed by their offsets, and meshes of single-influence
// vertices.

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtAnim/coremodelrelease.h>
#include <dtCore/refptr.h>
#include <dtUtil/log.h>

#include <cal3d/cal3d.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZembrinTest
{
   // Describes one bone to build. Its place in the list must equal the id addCoreBone hands out,
   // because BuildSkeleton uses parent both as an index into its own position list and as a bone
   // id.
   struct BoneSpec
   {
      std::string name;
      // Index of the parent in the same list; any negative value makes a root bone.
      int parent;
      CalVector offset; ///< translation relative to the parent
   };

   struct VertexSpec
   {
      CalVector position;
      // Id of the one bone the vertex follows with weight 1; a negative value leaves the vertex
      // with no influence at all.
      int bone;
   };

   struct MeshSpec
   {
      std::string name;
      // Each inner vector is one submesh whose vertices are read in threes as triangles; one or
      // two leftover vertices get no face.
      std::vector<std::vector<VertexSpec>> submeshes;
   };

   /// A skeleton of the bones in id order; parents must come before children.
   /// Bone-space translations are the inverse bind positions.
   inline CalCoreSkeleton* BuildSkeleton(const std::vector<BoneSpec>& bones)
   {
      CalCoreSkeleton* skeleton = new CalCoreSkeleton;
      // The w component comes last, so this is no rotation. With every rotation identity, absolute
      // positions are plain sums of offsets.
      const CalQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
      // Absolute bind positions in bone order, filled as each bone is built so that a child can
      // add its parent's entry.
      std::vector<CalVector> absolute;
      for (const BoneSpec& boneDescription : bones)
      {
         CalCoreBone* bone = new CalCoreBone(boneDescription.name);
         bone->setParentId(boneDescription.parent);
         bone->setTranslation(boneDescription.offset);
         bone->setRotation(identity);
         bone->setRotationBoneSpace(identity);
         CalVector position = boneDescription.offset;
         if (boneDescription.parent >= 0)
         {
            // For example, Head under FBRX under Root in the height test sums 0.9 + 0.5 + 0.25 to
            // an absolute z of 1.65.
            position += absolute[boneDescription.parent];
         }
         absolute.push_back(position);
         // With identity rotations the bone-space translation is the negated absolute position. A
         // bind-pose vertex at the bone's own position therefore maps to the origin of bone space.
         bone->setTranslationBoneSpace(CalVector(-position.x, -position.y, -position.z));
         bone->setCoreSkeleton(skeleton);
         const int id = skeleton->addCoreBone(bone);
         if (boneDescription.parent >= 0)
         {
            // Children are linked to their parent so that calculateState can walk down from the
            // roots.
            skeleton->getCoreBone(boneDescription.parent)->addChildId(id);
         }
      }
      // Runs only after every bone is added and linked, deriving the absolute translations from
      // the hierarchy built above.
      skeleton->calculateState();
      return skeleton;
   }

   inline CalCoreMesh* BuildMesh(const MeshSpec& description)
   {
      CalCoreMesh* mesh = new CalCoreMesh;
      mesh->setName(description.name);
      for (const std::vector<VertexSpec>& vertices : description.submeshes)
      {
         CalCoreSubmesh* submesh = new CalCoreSubmesh;
         // Integer division: seven vertices give two faces, and vertex 6 is left out of any face.
         const int faceCount = static_cast<int>(vertices.size()) / 3;
         // Sizes the vertex and face vectors, with zero texture coordinate sets and zero springs.
         // setVertex and setFace below write into these reserved slots, so this call must come
         // first.
         submesh->reserve(static_cast<int>(vertices.size()), 0, faceCount, 0);
         // No level of detail, which fits the collapseId of -1 and the zero collapse count given
         // to every vertex.
         submesh->setLodCount(0);
         for (std::size_t index = 0; index < vertices.size(); ++index)
         {
            CalCoreSubmesh::Vertex vertex;
            vertex.position = vertices[index].position;
            // Every normal is fixed to +z; ExpectSameCharacter does not compare normals.
            vertex.normal = CalVector(0.0f, 0.0f, 1.0f);
            vertex.collapseId = -1;
            vertex.faceCollapseCount = 0;
            if (vertices[index].bone >= 0)
            {
               CalCoreSubmesh::Influence influence;
               influence.boneId = vertices[index].bone;
               influence.weight = 1.0f;
               vertex.vectorInfluence.push_back(influence);
            }
            submesh->setVertex(static_cast<int>(index), vertex);
         }
         // Face f uses vertices 3f, 3f+1 and 3f+2, so face 1 is vertices 3, 4 and 5.
         for (int face = 0; face < faceCount; ++face)
         {
            CalCoreSubmesh::Face triangle;
            triangle.vertexId[0] = 3 * face;
            triangle.vertexId[1] = 3 * face + 1;
            triangle.vertexId[2] = 3 * face + 2;
            submesh->setFace(face, triangle);
         }
         mesh->addCoreSubmesh(submesh);
      }
      return mesh;
   }

   /// A model with every mesh attached and one empty material per name.
   inline dtCore::RefPtr<dtAnim::Cal3DModelWrapper> BuildModel(const std::vector<BoneSpec>& bones,
                                                               const std::vector<MeshSpec>& meshes,
                                                               const std::vector<std::string>& materials = {})
   {
      // The core model is held through a shared pointer and handed to the wrapper together with
      // the CalModel made from it.
      std::shared_ptr<CalCoreModel> core = dtAnim::NewCoreModel("HandBuilt");
      core->setCoreSkeleton(BuildSkeleton(bones));
      for (const MeshSpec& meshDescription : meshes)
      {
         const int id = core->addCoreMesh(BuildMesh(meshDescription));
         // Registers each mesh id under its name, which is how Vertices later finds a mesh by
         // name.
         core->addMeshName(meshDescription.name, id);
      }
      for (const std::string& name : materials)
      {
         CalCoreMaterial* material = new CalCoreMaterial;
         material->setName(name);
         // Zero maps, so the material carries only its name.
         material->reserve(0);
         const int id = core->addCoreMaterial(material);
         core->addMaterialName(name, id);
      }
      // Created only after all core meshes exist, so the loop below attaches every mesh id from 0
      // to the count minus one.
      CalModel* model = new CalModel(core.get());
      for (int id = 0; id < core->getCoreMeshCount(); ++id)
      {
         model->attachMesh(id);
      }
      return new dtAnim::Cal3DModelWrapper(model, core);
   }

   /// Vertex list of one submesh with every vertex on the same bone.
   inline std::vector<VertexSpec> VerticesOnBone(int bone, const std::vector<CalVector>& positions)
   {
      std::vector<VertexSpec> vertices;
      for (const CalVector& position : positions)
      {
         vertices.push_back(VertexSpec{position, bone});
      }
      return vertices;
   }

   // Returns a reference into the core submesh, so tests that change these vertices change the
   // model itself. The submesh defaults to the first one.
   inline std::vector<CalCoreSubmesh::Vertex>& Vertices(dtAnim::Cal3DModelWrapper& model, const std::string& mesh,
                                                        int submesh = 0)
   {
      CalCoreModel* core = model.GetCalCoreModel();
      return core->getCoreMesh(core->getCoreMeshId(mesh))->getCoreSubmesh(submesh)->getVectorVertex();
   }

   // Checks each axis separately, so a failure names the axis and is tagged with what.
   inline void ExpectNear(const CalVector& expected, const CalVector& actual, float tolerance, const std::string& what)
   {
      EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
      EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
      EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
   }

   /// Same bones (names, ids, parents, translations) and the same meshes
   /// (names, vertices, influences, faces), positions within tolerance.
   inline void ExpectSameCharacter(CalCoreModel& expected, CalCoreModel& actual, float tolerance = 1e-5f)
   {
      // Bones are matched by index, so ids must line up, and a count mismatch ends the comparison
      // at once. Bone rotations are not compared.
      std::vector<CalCoreBone*>& expectedBones = expected.getCoreSkeleton()->getVectorCoreBone();
      std::vector<CalCoreBone*>& actualBones = actual.getCoreSkeleton()->getVectorCoreBone();
      ASSERT_EQ(expectedBones.size(), actualBones.size());
      for (std::size_t id = 0; id < expectedBones.size(); ++id)
      {
         CalCoreBone& bone = *expectedBones[id];
         const std::string what = "bone " + bone.getName();
         EXPECT_EQ(bone.getName(), actualBones[id]->getName());
         EXPECT_EQ(bone.getParentId(), actualBones[id]->getParentId()) << what;
         ExpectNear(bone.getTranslation(), actualBones[id]->getTranslation(), tolerance, what);
         ExpectNear(bone.getTranslationBoneSpace(), actualBones[id]->getTranslationBoneSpace(), tolerance, what);
      }
      ASSERT_EQ(expected.getCoreMeshCount(), actual.getCoreMeshCount());
      for (int meshId = 0; meshId < expected.getCoreMeshCount(); ++meshId)
      {
         CalCoreMesh& mesh = *expected.getCoreMesh(meshId);
         EXPECT_EQ(mesh.getName(), actual.getCoreMesh(meshId)->getName());
         // Asserted rather than expected because the loop below indexes the actual mesh with the
         // same submesh ids.
         ASSERT_EQ(mesh.getCoreSubmeshCount(), actual.getCoreMesh(meshId)->getCoreSubmeshCount()) << mesh.getName();
         for (int submeshId = 0; submeshId < mesh.getCoreSubmeshCount(); ++submeshId)
         {
            CalCoreSubmesh& submesh = *mesh.getCoreSubmesh(submeshId);
            CalCoreSubmesh& other = *actual.getCoreMesh(meshId)->getCoreSubmesh(submeshId);
            ASSERT_EQ(submesh.getVertexCount(), other.getVertexCount()) << mesh.getName();
            for (int index = 0; index < submesh.getVertexCount(); ++index)
            {
               const CalCoreSubmesh::Vertex& vertex = submesh.getVectorVertex()[index];
               const CalCoreSubmesh::Vertex& copy = other.getVectorVertex()[index];
               const std::string what = mesh.getName() + " vertex " + std::to_string(index);
               ExpectNear(vertex.position, copy.position, tolerance, what);
               // Influences are compared in order, so the same influences listed in a different
               // order count as a difference.
               ASSERT_EQ(vertex.vectorInfluence.size(), copy.vectorInfluence.size()) << what;
               for (std::size_t influence = 0; influence < vertex.vectorInfluence.size(); ++influence)
               {
                  EXPECT_EQ(vertex.vectorInfluence[influence].boneId, copy.vectorInfluence[influence].boneId) << what;
                  EXPECT_NEAR(vertex.vectorInfluence[influence].weight, copy.vectorInfluence[influence].weight,
                              tolerance) << what;
               }
            }
            ASSERT_EQ(submesh.getFaceCount(), other.getFaceCount()) << mesh.getName();
            // Faces must match corner by corner, so the same triangle with its corners rotated
            // counts as a difference.
            for (int face = 0; face < submesh.getFaceCount(); ++face)
            {
               for (int corner = 0; corner < 3; ++corner)
               {
                  EXPECT_EQ(submesh.getVectorFace()[face].vertexId[corner], other.getVectorFace()[face].vertexId[corner])
                     << mesh.getName() << " face " << face;
               }
            }
         }
      }
   }

   /// Collects the log messages of one source while it lives.
   class LogCapture
   {
   public:
      // The listener sees every log entry but keeps only those whose source matches exactly.
      // Installing it replaces any listener already set, and destroying any capture clears the
      // listener, even one installed by a later capture.
      explicit LogCapture(const std::string& source)
      {
         dtUtil::Log::GetInstance().SetListener([this, source](const dtUtil::Log::Entry& entry) {
            if (entry.source == source)
            {
               mEntries.push_back(entry);
            }
         });
      }
      // Clears the listener before mEntries is destroyed, so the lambda that holds this is not
      // called afterwards.
      ~LogCapture() { dtUtil::Log::GetInstance().SetListener(nullptr); }
      // Not copyable, because the installed listener holds this particular object's address.
      LogCapture(const LogCapture&) = delete;
      LogCapture& operator=(const LogCapture&) = delete;

      const std::vector<dtUtil::Log::Entry>& Entries() const { return mEntries; }

   private:
      std::vector<dtUtil::Log::Entry> mEntries;
   };
}

#endif
