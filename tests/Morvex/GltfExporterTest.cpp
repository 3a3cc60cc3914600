// The glTF export of hand-built characters, read back with tinygltf: rotation
// convention, matrix layout, joint order and roots, skin weights, units and
// axes, materials, and failures that must leave nothing behind. The Node checks
// under tests/gltf prove the same on real figures with the reference validator
// and three.js.

#include <Morvex/GltfExporter.h>

#include "HandBuiltModel.h"
#include <TestFiles.h>

#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <osg/Matrixd>
#include <osg/Quat>

#include <tiny_gltf.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <tuple>

namespace
{
   using ModelPtr = dtCore::RefPtr<dtAnim::Cal3DModelWrapper>;

   /// The turn of Cal3D's convention: conj(q)·v·q.
   CalVector CalTurn(const CalQuaternion& q, const CalVector& v)
   {
      CalVector turned = v;
      // Cal3D's CalVector *= CalQuaternion rotates the copy in place.
      turned *= q;
      return turned;
   }

   /// glTF's y-up frame of a z-up vector.
   osg::Vec3d YUp(const CalVector& v)
   {
      // A z-up vector becomes y-up as (x, y, z) → (x, z, −y), for example (0, 0.5, 1) → (0, 1,
      // −0.5).
      return osg::Vec3d(v.x, v.z, -v.y);
   }

   /// glTF's turn, q·v·conj(q), written out rather than taken from a library.
   osg::Vec3d GltfTurn(const std::vector<double>& q, const osg::Vec3d& v)
   {
      // q holds glTF's component order x, y, z, w.
      const osg::Vec3d u(q[0], q[1], q[2]);
      const double w = q[3];
      // In osg, * between two Vec3d is the dot product and ^ the cross product, so this reads
      // 2(u·v)u + (w² − u·u)v + 2w(u×v).
      return u * (2.0 * (u * v)) + v * (w * w - u * u) + (u ^ v) * (2.0 * w);
   }

   void ExpectNear(const osg::Vec3d& expected, const osg::Vec3d& actual, double tolerance, const std::string& what)
   {
      EXPECT_NEAR(expected.x(), actual.x(), tolerance) << what;
      EXPECT_NEAR(expected.y(), actual.y(), tolerance) << what;
      EXPECT_NEAR(expected.z(), actual.z(), tolerance) << what;
   }

   // Copies count × components values straight from the buffer view's offset plus the accessor's
   // offset. It therefore suits only tightly packed data whose component type is T.
   template <class T>
   std::vector<T> ReadAccessor(const tinygltf::Model& model, int index)
   {
      const tinygltf::Accessor& accessor = model.accessors.at(index);
      const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
      // Two MAT4 inverse binds, for example, give 2 × 16 = 32 floats.
      const std::size_t count = accessor.count * tinygltf::GetNumComponentsInType(accessor.type);
      std::vector<T> values(count);
      std::memcpy(values.data(), model.buffers.at(view.buffer).data.data() + view.byteOffset + accessor.byteOffset,
                  count * sizeof(T));
      return values;
   }

   /// A node's world transform (osg's row-vector order: the node's own first).
   osg::Matrixd NodeWorld(const tinygltf::Model& model, int node)
   {
      // The default osg::Matrixd is the identity.
      osg::Matrixd world;
      for (int current = node; current >= 0;)
      {
         const tinygltf::Node& n = model.nodes[current];
         const std::vector<double>& r = n.rotation;
         const std::vector<double>& t = n.translation;
         // osg multiplies row vectors on the left, so each ancestor's rotation and translation
         // appended on the right take effect after those of the nodes below it.
         world = world * osg::Matrixd::rotate(osg::Quat(r[0], r[1], r[2], r[3])) * osg::Matrixd::translate(t[0], t[1], t[2]);
         int parent = -1;
         // Nodes store only their children, so the parent is found by scanning every node's child
         // list; it stays −1 at a root.
         for (std::size_t id = 0; id < model.nodes.size(); ++id)
         {
            const std::vector<int>& children = model.nodes[id].children;
            parent = std::find(children.begin(), children.end(), current) != children.end() ? static_cast<int>(id) : parent;
         }
         current = parent;
         // Climbing stops at a parent that has no rotation, the extra common root, and that
         // parent's transform is not included.
         if (current >= 0 && model.nodes[current].rotation.empty())
         {
            break; // the non-joint common root has no transform
         }
      }
      return world;
   }

   double DeviationFromIdentity(const osg::Matrixd& matrix)
   {
      double deviation = 0.0;
      for (int i = 0; i < 16; ++i)
      {
         // Indices where i % 5 == 0 (0, 5, 10 and 15) are the diagonal; the result is the largest
         // absolute difference from the identity.
         deviation = std::max(deviation, std::fabs(matrix.ptr()[i] - (i % 5 == 0 ? 1.0 : 0.0)));
      }
      return deviation;
   }

   /// Each joint's world transform times its inverse bind matrix.
   void ExpectBindPoseIsIdentity(const tinygltf::Model& model)
   {
      // Only the first skin is checked.
      const std::vector<float> inverseBinds = ReadAccessor<float>(model, model.skins.at(0).inverseBindMatrices);
      for (std::size_t joint = 0; joint < model.skins[0].joints.size(); ++joint)
      {
         // osg's element order puts the translation in elements 12–14, the same as glTF's
         // column-major layout, so the 16 floats are taken over as they are.
         const osg::Matrixd inverseBind(&inverseBinds[16 * joint]);
         // In row-vector order this applies the inverse bind first and the joint's world transform
         // second, giving the identity when the bind pose matches the skeleton.
         EXPECT_LT(DeviationFromIdentity(inverseBind * NodeWorld(model, model.skins[0].joints[joint])), 1e-6)
            << "joint " << joint;
      }
   }

   class GltfExporterTest : public ::testing::Test
   {
   protected:
      /// Exports and reads the file back; fails the test when either fails.
      tinygltf::Model ExportAndRead(dtAnim::Cal3DModelWrapper* model, float scale = 1.0f)
      {
         // Every call writes the same file name, so a later export in the same test replaces the
         // earlier one.
         const std::string path = mDir.File("figure.glb");
         std::string message;
         // EXPECT rather than ASSERT: the read is still attempted, and the caller gets whatever
         // was loaded.
         EXPECT_TRUE(Morvex::GltfExporter::ExportModel(model, path, scale, message)) << message;
         tinygltf::TinyGLTF reader;
         tinygltf::Model read;
         std::string error;
         std::string warning;
         EXPECT_TRUE(reader.LoadBinaryFromFile(&read, &error, &warning, path)) << error;
         return read;
      }

      /// A two-bone arm: root at 1 m height, child 0.5 m to the side, one triangle on each.
      static ModelPtr Arm()
      {
         // A parent index of −1 marks the root, and translations are relative to the parent, so
         // the arm joint sits at (0, 0.5, 1). The single mesh "Body" has two submeshes, each bound
         // to one bone.
         return ZembrinTest::BuildModel(
            {{"Root", -1, CalVector(0.0f, 0.0f, 1.0f)}, {"Arm", 0, CalVector(0.0f, 0.5f, 0.0f)}},
            {{"Body", {ZembrinTest::VerticesOnBone(0, {CalVector(0, 0, 1), CalVector(0.1f, 0, 1), CalVector(0, 0.1f, 1)}),
                       ZembrinTest::VerticesOnBone(1, {CalVector(0, 0.5f, 1), CalVector(0.1f, 0.5f, 1),
                                                       CalVector(0, 0.6f, 1.1f)})}}});
      }

      ZembrinTest::TempDir mDir;
   };

   TEST_F(GltfExporterTest, RotationsTurnAsInCal3D)
   {
      ModelPtr model = Arm();
      CalCoreSkeleton* skeleton = model->GetCalCoreModel()->getCoreSkeleton();
      // A turn about a skew axis on both bones: a quaternion taken over
      // unconjugated turns the other way.
      const CalQuaternion turn(0.2f, -0.3f, 0.4f, std::sqrt(1.0f - 0.29f));
      for (CalCoreBone* bone : skeleton->getVectorCoreBone())
      {
         bone->setRotation(turn);
      }
      // Recomputes the bones' absolute state from the new relative rotations before exporting.
      skeleton->calculateState();
      const tinygltf::Model read = ExportAndRead(model.get());
      const CalVector probe(0.3f, -0.7f, 0.5f);
      for (int node = 0; node < 2; ++node)
      {
         // Nodes 0 and 1 are read as the two bones; the probe must come out the same whether it is
         // turned in Cal3D and then moved to y-up, or moved first and turned by the exported
         // quaternion.
         ExpectNear(YUp(CalTurn(turn, probe)), GltfTurn(read.nodes.at(node).rotation, YUp(probe)), 1e-6,
                    "rotation of node " + std::to_string(node));
      }
      ExpectBindPoseIsIdentity(read);
   }

   TEST_F(GltfExporterTest, InverseBindMatricesAreColumnMajor)
   {
      ModelPtr model = Arm();
      const tinygltf::Model read = ExportAndRead(model.get());
      const std::vector<float> inverseBinds = ReadAccessor<float>(read, read.skins.at(0).inverseBindMatrices);
      // Two joints of 16 floats each.
      ASSERT_EQ(32u, inverseBinds.size());
      // The arm's joint lies at (0, 0.5, 1) z-up, (0, 1, -0.5) y-up: its inverse
      // bind matrix moves it back to the origin, translation in elements 12-14.
      ExpectNear(osg::Vec3d(0.0, -1.0, 0.5), osg::Vec3d(inverseBinds[28], inverseBinds[29], inverseBinds[30]), 1e-6,
                 "translation of the arm's inverse bind matrix");
      // Element 31 is the second matrix's last diagonal element.
      EXPECT_EQ(1.0f, inverseBinds[31]);
      ExpectBindPoseIsIdentity(read);
   }

   TEST_F(GltfExporterTest, JointIIsBoneIAndSeveralRootsShareOneParent)
   {
      struct Case
      {
         const char* what;
         std::vector<ZembrinTest::BoneSpec> bones;
         std::vector<int> rootChildren; ///< children of the common parent; empty when none is needed
      };
      // The second case adds a separate root "Prop", so the common parent must hold joints 0 and
      // 2.
      const Case cases[] = {
         {"one root", {{"Hips", -1, CalVector(0, 0, 1)}, {"Spine", 0, CalVector(0, 0, 0.2f)}}, {}},
         {"two roots",
          {{"Hips", -1, CalVector(0, 0, 1)}, {"Spine", 0, CalVector(0, 0, 0.2f)}, {"Prop", -1, CalVector(1, 0, 0)}},
          {0, 2}}};
      for (const Case& c : cases)
      {
         // One triangle on bone 1 (Spine) in each case.
         ModelPtr model = ZembrinTest::BuildModel(
            c.bones, {{"Body", {ZembrinTest::VerticesOnBone(1, {CalVector(0, 0, 1), CalVector(1, 0, 1), CalVector(0, 1, 1)})}}});
         const tinygltf::Model read = ExportAndRead(model.get());
         const tinygltf::Skin& skin = read.skins.at(0);
         // There must be one joint per bone, and joint i must carry bone i's name.
         ASSERT_EQ(c.bones.size(), skin.joints.size()) << c.what;
         for (std::size_t bone = 0; bone < c.bones.size(); ++bone)
         {
            EXPECT_EQ(c.bones[bone].name, read.nodes.at(skin.joints[bone]).name) << c.what;
         }
         // Hips' only child is node 1, Spine.
         EXPECT_EQ(std::vector<int>{1}, read.nodes[skin.joints[0]].children) << c.what;
         const std::vector<int>& sceneNodes = read.scenes.at(0).nodes;
         // The skin's skeleton node must be one of the scene's root nodes.
         EXPECT_NE(sceneNodes.end(), std::find(sceneNodes.begin(), sceneNodes.end(), skin.skeleton)) << c.what;
         if (c.rootChildren.empty())
         {
            EXPECT_EQ(skin.joints[0], skin.skeleton) << c.what;
            // With a single root there is no extra node: the bones plus one mesh node.
            EXPECT_EQ(c.bones.size() + 1, read.nodes.size()) << c.what << ": bones and one mesh node";
         }
         else
         {
            EXPECT_EQ(skin.joints.end(), std::find(skin.joints.begin(), skin.joints.end(), skin.skeleton))
               << c.what << ": the common parent is no joint";
            EXPECT_EQ(c.rootChildren, read.nodes.at(skin.skeleton).children) << c.what;
         }
         for (const tinygltf::Node& node : read.nodes)
         {
            // A node that has a mesh must use skin 0.
            EXPECT_TRUE(node.mesh < 0 || node.skin == 0) << c.what << ": every mesh shares the one skin";
         }
      }
   }

   TEST_F(GltfExporterTest, InfluencesBecomeFourWeightsSummingToOne)
   {
      std::vector<ZembrinTest::BoneSpec> bones = {{"B0", -1, CalVector(0, 0, 1)}};
      // Five children of B0 along x, so valid bone ids are 0–5.
      for (int id = 1; id < 6; ++id)
      {
         bones.push_back({"B" + std::to_string(id), 0, CalVector(0.1f * id, 0, 0)});
      }
      struct Case
      {
         const char* what;
         std::vector<CalCoreSubmesh::Influence> influences;
         std::vector<std::pair<int, float>> expected; ///< joint and weight per used slot
      };
      // Case 1: the four largest weights, 0.3, 0.25, 0.2 and 0.1 (bone 2 kept over bone 5 at the
      // tie), sum to 0.85 and are rescaled, for example 0.3 / 0.85 ≈ 0.353, in descending order.
      // Case 4: bone 9 does not exist, −1 is no bone and −0.2 is not positive, so only bone 4
      // remains. Case 5: an empty list binds to bone 0.
      const std::vector<Case> cases = {
         {"six influences keep the four largest",
          {{0, 0.05f}, {1, 0.3f}, {2, 0.1f}, {3, 0.25f}, {4, 0.2f}, {5, 0.1f}},
          {{1, 0.3f / 0.85f}, {3, 0.25f / 0.85f}, {4, 0.2f / 0.85f}, {2, 0.1f / 0.85f}}},
         {"weights not summing to one are scaled", {{2, 0.2f}, {3, 0.2f}}, {{2, 0.5f}, {3, 0.5f}}},
         {"two influences on one bone count as one", {{2, 0.3f}, {1, 0.4f}, {2, 0.3f}}, {{2, 0.6f}, {1, 0.4f}}},
         {"unknown bones and non-positive weights are dropped", {{9, 0.5f}, {-1, 0.5f}, {3, -0.2f}, {4, 0.5f}},
          {{4, 1.0f}}},
         {"no influence follows the root bone", {}, {{0, 1.0f}}}};
      std::vector<ZembrinTest::VertexSpec> vertices;
      // One triangle of three vertices per case; only the first vertex of each triangle receives
      // that case's influences.
      for (std::size_t index = 0; index < cases.size() * 3; ++index)
      {
         vertices.push_back({CalVector(0.01f * index, 0, 1), -1});
      }
      ModelPtr model = ZembrinTest::BuildModel(bones, {{"Body", {vertices}}});
      for (std::size_t index = 0; index < cases.size(); ++index)
      {
         ZembrinTest::Vertices(*model, "Body")[3 * index].vectorInfluence = cases[index].influences;
      }
      const tinygltf::Model read = ExportAndRead(model.get());
      const tinygltf::Primitive& primitive = read.meshes.at(0).primitives.at(0);
      // Joint indices are read as unsigned 16-bit values.
      const std::vector<std::uint16_t> joints = ReadAccessor<std::uint16_t>(read, primitive.attributes.at("JOINTS_0"));
      const std::vector<float> weights = ReadAccessor<float>(read, primitive.attributes.at("WEIGHTS_0"));
      for (std::size_t index = 0; index < cases.size(); ++index)
      {
         const Case& c = cases[index];
         // Four slots per vertex, and case i's vertex is number 3i, so its slots start at 12i.
         const std::size_t first = 4 * 3 * index;
         float sum = 0.0f;
         for (std::size_t slot = 0; slot < 4; ++slot)
         {
            sum += weights[first + slot];
            const bool used = slot < c.expected.size();
            // Unused slots must hold joint 0 with weight 0.
            EXPECT_EQ(used ? c.expected[slot].first : 0, joints[first + slot]) << c.what << ", slot " << slot;
            EXPECT_NEAR(used ? c.expected[slot].second : 0.0f, weights[first + slot], 1e-6f) << c.what << ", slot " << slot;
         }
         // Whatever the input, the four weights must sum to one.
         EXPECT_NEAR(1.0f, sum, 1e-6f) << c.what;
      }
   }

   TEST_F(GltfExporterTest, ScaleAndAxisChangeAreBakedIn)
   {
      // Centimetres, z up: the arm's joint at (10, 20, 130) cm, a vertex on it.
      ModelPtr model = ZembrinTest::BuildModel(
         {{"Root", -1, CalVector(0, 0, 100)}, {"Arm", 0, CalVector(10, 20, 30)}},
         {{"Body", {ZembrinTest::VerticesOnBone(1, {CalVector(10, 20, 130), CalVector(11, 20, 130), CalVector(10, 21, 130)})}}});
      // Scale 0.01: the root at (0, 0, 100) cm becomes (0, 0, 1) m z-up, which is (0, 1, 0) y-up.
      const tinygltf::Model read = ExportAndRead(model.get(), 0.01f);
      ExpectNear(osg::Vec3d(0.0, 1.0, 0.0), osg::Vec3d(read.nodes[0].translation[0], read.nodes[0].translation[1],
                                                       read.nodes[0].translation[2]), 1e-6, "root translation");
      // The arm's (10, 20, 30) cm becomes (0.1, 0.2, 0.3) m, which is (0.1, 0.3, −0.2) y-up.
      ExpectNear(osg::Vec3d(0.1, 0.3, -0.2), osg::Vec3d(read.nodes[1].translation[0], read.nodes[1].translation[1],
                                                        read.nodes[1].translation[2]), 1e-6, "arm translation");
      const tinygltf::Accessor& positions = read.accessors.at(read.meshes.at(0).primitives.at(0).attributes.at("POSITION"));
      const std::vector<float> vertices = ReadAccessor<float>(read, read.meshes[0].primitives[0].attributes.at("POSITION"));
      // The vertex at (10, 20, 130) cm becomes (0.1, 1.3, −0.2).
      ExpectNear(osg::Vec3d(0.1, 1.3, -0.2), osg::Vec3d(vertices[0], vertices[1], vertices[2]), 1e-6, "first vertex");
      ASSERT_EQ(3u, positions.minValues.size());
      ASSERT_EQ(3u, positions.maxValues.size());
      // The three vertices map to (0.1, 1.3, −0.2), (0.11, 1.3, −0.2) and (0.1, 1.3, −0.21), so
      // the bounds are (0.1, 1.3, −0.21) and (0.11, 1.3, −0.2).
      ExpectNear(osg::Vec3d(0.1, 1.3, -0.21), osg::Vec3d(positions.minValues[0], positions.minValues[1],
                                                         positions.minValues[2]), 1e-6, "smallest position");
      ExpectNear(osg::Vec3d(0.11, 1.3, -0.2), osg::Vec3d(positions.maxValues[0], positions.maxValues[1],
                                                         positions.maxValues[2]), 1e-6, "largest position");
      const std::vector<float> normals = ReadAccessor<float>(read, read.meshes[0].primitives[0].attributes.at("NORMAL"));
      // The triangle lies flat at one height, so its z-up normal (0, 0, 1) must come out as (0, 1,
      // 0).
      ExpectNear(osg::Vec3d(0.0, 1.0, 0.0), osg::Vec3d(normals[0], normals[1], normals[2]), 1e-6, "z-up normal");
      ExpectBindPoseIsIdentity(read);
   }

   TEST_F(GltfExporterTest, MeshIsBoundAtTheSkeletonsPose)
   {
      // A height change moves bones and leaves Cal3D's bone-space transforms
      // behind; the renderer then shows the arm's vertices moved with the bone,
      // and so must the file, with inverse binds that fit the new pose.
      ModelPtr model = Arm();
      CalCoreSkeleton* skeleton = model->GetCalCoreModel()->getCoreSkeleton();
      // The arm bone moves from 0.5 m to 0.8 m to the side.
      skeleton->getCoreBone(1)->setTranslation(CalVector(0.0f, 0.8f, 0.0f));
      skeleton->calculateState();
      const tinygltf::Model read = ExportAndRead(model.get());
      // Primitive 1 is the submesh on the arm; its first vertex, stored at (0, 0.5, 1), must come
      // out at (0, 0.8, 1) with the bone.
      const std::vector<float> arm = ReadAccessor<float>(read, read.meshes.at(0).primitives.at(1).attributes.at("POSITION"));
      ExpectNear(YUp(CalVector(0.0f, 0.8f, 1.0f)), osg::Vec3d(arm[0], arm[1], arm[2]), 1e-6, "vertex on the moved arm");
      const std::vector<float> body = ReadAccessor<float>(read, read.meshes[0].primitives[0].attributes.at("POSITION"));
      // The root's vertex does not move.
      ExpectNear(YUp(CalVector(0.0f, 0.0f, 1.0f)), osg::Vec3d(body[0], body[1], body[2]), 1e-6, "vertex on the root");
      ExpectBindPoseIsIdentity(read);
   }

   TEST_F(GltfExporterTest, AnimationKeysAreSortedScaledAndTurnTheShortWay)
   {
      ModelPtr model = Arm();
      CalCoreModel* core = model->GetCalCoreModel();
      CalCoreAnimation* animation = new CalCoreAnimation;
      animation->setName("wave");
      animation->setDuration(1.0f);
      CalCoreTrack* track = new CalCoreTrack; // freed with the model
      track->create();
      track->setCoreBoneId(1);
      // A turn of 0.4 rad about z, since the quaternion holds the half angle 0.2.
      const CalQuaternion turn(0.0f, 0.0f, std::sin(0.2f), std::cos(0.2f));
      const CalQuaternion flipped(-turn.x, -turn.y, -turn.z, -turn.w); // the same turn, other sign
      // Unsorted, a repeated time and a negative one: glTF wants strictly increasing times.
      const std::vector<std::tuple<float, CalVector, CalQuaternion>> keys = {
         {0.5f, CalVector(0, 100, 0), flipped}, {0.0f, CalVector(0, 50, 0), turn}, {0.5f, CalVector(0, 7, 0), turn},
         {-1.0f, CalVector(0, 1, 0), turn}};
      for (const auto& key : keys)
      {
         CalCoreKeyframe* keyframe = new CalCoreKeyframe;
         keyframe->create();
         keyframe->setTime(std::get<0>(key));
         keyframe->setTranslation(std::get<1>(key));
         keyframe->setRotation(std::get<2>(key));
         track->addCoreKeyframe(keyframe);
      }
      animation->addCoreTrack(track);
      core->addCoreAnimation(animation);
      const std::string path = mDir.File("animated.glb");
      std::string message;
      // The trailing true asks for animations to be written.
      ASSERT_TRUE(Morvex::GltfExporter::ExportModel(model.get(), path, 0.01f, message, true)) << message;
      tinygltf::TinyGLTF reader;
      tinygltf::Model read;
      std::string warning;
      ASSERT_TRUE(reader.LoadBinaryFromFile(&read, &message, &warning, path)) << message;
      ASSERT_EQ(1u, read.animations.size());
      const tinygltf::Animation& wave = read.animations[0];
      EXPECT_EQ("wave", wave.name);
      // The translation channel comes first and the rotation second; both drive node 1, the arm.
      ASSERT_EQ(2u, wave.channels.size());
      EXPECT_EQ("translation", wave.channels[0].target_path);
      EXPECT_EQ("rotation", wave.channels[1].target_path);
      EXPECT_EQ(1, wave.channels[0].target_node);
      const tinygltf::AnimationSampler& sampler = wave.samplers.at(wave.channels[1].sampler);
      EXPECT_EQ((std::vector<float>{0.0f, 0.5f}), ReadAccessor<float>(read, sampler.input));
      const std::vector<float> translations = ReadAccessor<float>(read, wave.samplers.at(wave.channels[0].sampler).output);
      // At scale 0.01, translation (0, 50, 0) becomes (0, 0.5, 0) m, which is (0, 0, −0.5) y-up;
      // (0, 100, 0) becomes (0, 0, −1).
      EXPECT_EQ((std::vector<float>{0.0f, 0.0f, -0.5f, 0.0f, 0.0f, -1.0f}), translations) << "z-up metres";
      const std::vector<float> rotations = ReadAccessor<float>(read, sampler.output);
      ASSERT_EQ(8u, rotations.size());
      double dot = 0.0;
      for (int i = 0; i < 4; ++i)
      {
         dot += rotations[i] * rotations[4 + i];
      }
      // For unit quaternions the dot product is +1 when both keys have the same sign and −1 when
      // the second is left flipped.
      EXPECT_NEAR(1.0, dot, 1e-6) << "both keys on the same side, so no importer turns the long way";

      // Without the option no animation is written.
      EXPECT_TRUE(ExportAndRead(model.get(), 0.01f).animations.empty());
   }

   TEST_F(GltfExporterTest, MaterialsCarryTheirLinearDiffuseColour)
   {
      ModelPtr model = Arm();
      CalCoreModel* core = model->GetCalCoreModel();
      for (const char* name : {"Skin", "Shirt"})
      {
         CalCoreMaterial* material = new CalCoreMaterial;
         material->setName(name);
         // Both materials get diffuse (255, 128, 0, 255); only their names tell them apart.
         material->setDiffuseColor(CalCoreMaterial::Color{255, 128, 0, 255});
         const int id = core->addCoreMaterial(material);
         core->createCoreMaterialThread(id);
         // Each material gets a thread whose id is its own, mapped to that material in set 0.
         core->setCoreMaterialId(id, 0, id);
      }
      // Submesh 1 uses thread 1, which is "Shirt".
      core->getCoreMesh(0)->getCoreSubmesh(1)->setCoreMaterialThreadId(1);
      core->getCoreMesh(0)->getCoreSubmesh(0)->setCoreMaterialThreadId(7); // no such thread
      const tinygltf::Model read = ExportAndRead(model.get());
      // Both materials are written even though only one is used.
      ASSERT_EQ(2u, read.materials.size());
      EXPECT_EQ("Shirt", read.materials[1].name);
      const std::vector<double>& colour = read.materials[1].pbrMetallicRoughness.baseColorFactor;
      ASSERT_EQ(4u, colour.size());
      EXPECT_NEAR(1.0, colour[0], 1e-9);
      // The sRGB curve ((128/255 + 0.055) / 1.055)^2.4 gives ≈ 0.2159; 255 maps to 1 and 0 to 0.
      EXPECT_NEAR(0.2158605, colour[1], 1e-6) << "sRGB 128 is linear 0.216";
      EXPECT_NEAR(0.0, colour[2], 1e-9);
      // Alpha is not converted: 255 stays 1.
      EXPECT_NEAR(1.0, colour[3], 1e-9);
      EXPECT_EQ(0.0, read.materials[1].pbrMetallicRoughness.metallicFactor);
      EXPECT_EQ(1, read.meshes.at(0).primitives.at(1).material);
      // The submesh pointing at a missing thread gets no material, which is −1.
      EXPECT_EQ(-1, read.meshes[0].primitives[0].material);
   }

   TEST_F(GltfExporterTest, FailuresAreClearAndWriteNothing)
   {
      // Fixtures for the path cases: a plain file where a folder is expected, and an empty folder
      // where a file is expected.
      ZembrinTest::WriteText(mDir.File("plain.txt"), "a file, not a folder");
      std::filesystem::create_directory(mDir.File("folder"));
      ModelPtr model = Arm();
      struct Case
      {
         const char* what;
         std::string path;
         const dtAnim::Cal3DModelWrapper* model;
         float scale;
         const char* messagePart;
      };
      const Case cases[] = {
         {"missing folder", mDir.File("missing/figure.glb"), model.get(), 1.0f, "No such file or directory"},
         {"a file in place of the folder", mDir.File("plain.txt/figure.glb"), model.get(), 1.0f, "Not a directory"},
         {"a folder in place of the file", mDir.File("folder"), model.get(), 1.0f, "it is a folder"},
         {"no file name", mDir.Path() + "/", model.get(), 1.0f, "needs a file name"},
         {"no character", mDir.File("figure.glb"), nullptr, 1.0f, "no character"},
         {"zero scale", mDir.File("figure.glb"), model.get(), 0.0f, "positive number"},
         {"scale not a number", mDir.File("figure.glb"), model.get(), std::numeric_limits<float>::quiet_NaN(),
          "positive number"}};
      for (const Case& c : cases)
      {
         std::string message;
         EXPECT_FALSE(Morvex::GltfExporter::ExportModel(c.model, c.path, c.scale, message)) << c.what;
         EXPECT_NE(std::string::npos, message.find(c.messagePart)) << c.what << ": " << message;
         // After every case the folder must still hold only the two fixtures: no output file and
         // nothing left over.
         std::set<std::string> entries;
         for (const auto& entry : std::filesystem::directory_iterator(mDir.Path()))
         {
            entries.insert(entry.path().filename().string());
         }
         EXPECT_EQ((std::set<std::string>{"folder", "plain.txt"}), entries) << c.what;
         // The folder that stood in for the file must also stay empty.
         EXPECT_TRUE(std::filesystem::is_empty(mDir.File("folder"))) << c.what;
      }
   }

   TEST_F(GltfExporterTest, ReadOnlyFolderIsAClearFailure)
   {
      // Folder permissions do not stop root; /proc refuses new files even to root.
      const bool root = geteuid() == 0;
      const std::string folder = root ? std::string("/proc") : mDir.Path();
      if (!root)
      {
         // Removing the owner's write permission makes the temporary folder refuse new files.
         std::filesystem::permissions(folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
      }
      std::string message;
      EXPECT_FALSE(Morvex::GltfExporter::ExportModel(Arm().get(), folder + "/figure.glb", 1.0f, message));
      // The message must quote the full path that could not be written.
      EXPECT_NE(std::string::npos, message.find("Could not write \"" + folder + "/figure.glb\"")) << message;
      EXPECT_FALSE(std::filesystem::exists(folder + "/figure.glb"));
      if (!root)
      {
         EXPECT_TRUE(std::filesystem::is_empty(folder));
         // Write permission is restored so the temporary folder can be cleaned up.
         std::filesystem::permissions(folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
      }
   }
}
