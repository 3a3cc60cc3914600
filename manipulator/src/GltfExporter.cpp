/*
 * Converts a Cal3D character, reached through a dtAnim model wrapper, into a binary glTF 2.0 file,
 * turning its z-up frame into glTF's y-up one and applying a scale. Export checks its inputs and
 * hands the core model and skeleton to a DocumentBuilder. Build runs in a fixed order: skeleton to
 * joint nodes and inverse bind matrices, then materials, then meshes whose vertices are baked into
 * the skeleton's held pose and skinned with at most four joints, then the optional animations. All
 * arrays go through one BufferWriter into the file's single buffer. The document is encoded in
 * memory and written through a SaveTransaction, and every failure leaves a message and a log
 * entry.
 */
#include <Morvex/GltfExporter.h>

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtUtil/log.h>

#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coretrack.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3d>

#include <tiny_gltf.h>

#include "SaveTransaction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

namespace Morvex
{
   namespace
   {
      const char* const LOG_SOURCE = "Morvex::GltfExporter::Export";
      // glTF's JOINTS_0 and WEIGHTS_0 are VEC4 attributes, so each vertex keeps four slots and any
      // further influences are dropped.
      const int MAX_INFLUENCES = 4;
      // JOINTS_0 holds 16-bit joint indices.
      const std::size_t MAX_JOINTS = 65535;

      template <class T>
      bool AllFinite(const std::vector<T>& values)
      {
         // The cast to double lets the same check serve the integer arrays (joints, indices),
         // which always pass.
         return std::all_of(values.begin(), values.end(), [](T value) { return std::isfinite(static_cast<double>(value)); });
      }

      /// From our z-up frame to glTF's y-up one: a turn of -90 degrees about x.
      osg::Vec3d ToGltfAxes(const CalVector& v)
      {
         // Example: Cal3D (1, 2, 3) becomes (1, 3, -2), so Cal3D's up axis z becomes glTF's y.
         return osg::Vec3d(v.x, v.z, -v.y);
      }

      /// Cal3D turns a vector v by q as conj(q)·v·q, glTF as q·v·conj(q), so the
      /// same turn is the conjugate quaternion; the axis change then turns the
      /// quaternion's vector part like any vector. Normalised, as glTF requires.
      osg::Quat ToGltfRotation(const CalQuaternion& q)
      {
         // Conjugating (x, y, z, w) gives (-x, -y, -z, w), and the axis change (a, b, c) -> (a, c,
         // -b) turns the vector part into (-x, -z, y).
         const osg::Quat rotation(-q.x, -q.z, q.y, q.w);
         const double length = rotation.length();
         // A zero quaternion has no direction to normalise, so it becomes the identity rather than
         // a division by zero.
         return length > 0.0 ? rotation / length : osg::Quat();
      }

      /// Rotation, then translation (osg matrices act on row vectors).
      osg::Matrixd RigidTransform(const osg::Quat& rotation, const osg::Vec3d& translation)
      {
         // A row vector v goes to v·R·T, so it is rotated first and then moved.
         return osg::Matrixd::rotate(rotation) * osg::Matrixd::translate(translation);
      }

      /// One bone in glTF's frame.
      struct Joint
      {
         // -1 marks a root; null bones and bones with an unusable parent id also end up as roots.
         int parent = -1;
         std::string name;
         osg::Quat rotation;       ///< relative to the parent
         osg::Vec3d translation;   ///< relative to the parent
         osg::Matrixd world;       ///< the pose the skeleton holds
         // The bone's Cal3D bone-space transform followed by its world pose; AddVertex moves mesh
         // vertices with it.
         osg::Matrixd bindToPose;  ///< where Cal3D moves the bone's vertices in that pose
      };

      /// The bones of a skeleton with their world transforms; false with the
      /// reason when the parents form a cycle (glTF nodes must form trees).
      bool MapSkeleton(CalCoreSkeleton& skeleton, double scale, std::vector<Joint>& joints, std::string& error)
      {
         const std::vector<CalCoreBone*>& bones = skeleton.getVectorCoreBone();
         const int count = static_cast<int>(bones.size());
         // Assigning defaults means a null bone keeps parent -1 and identity transforms, yet still
         // takes its slot so joint ids stay equal to bone ids.
         joints.assign(bones.size(), Joint());
         for (int id = 0; id < count; ++id)
         {
            CalCoreBone* bone = bones[id];
            if (bone == nullptr)
            {
               continue;
            }
            const int parent = bone->getParentId();
            Joint& joint = joints[id];
            // An out-of-range or self parent is treated as a root, so the walk below never indexes
            // outside joints or loops on one bone; longer cycles are caught there.
            joint.parent = parent >= 0 && parent < count && parent != id ? parent : -1;
            joint.name = bone->getName();
            joint.rotation = ToGltfRotation(bone->getRotation());
            // Only the translation is scaled; a uniform scale leaves rotations unchanged.
            joint.translation = ToGltfAxes(bone->getTranslation()) * scale;
         }
         // World transforms need the parent's first: walk up to a finished bone,
         // then finish the chain top down.
         enum State : char { OPEN, ON_CHAIN, DONE };
         // OPEN: not reached yet; ON_CHAIN: on the walk now in progress; DONE: world transform
         // computed.
         std::vector<State> state(bones.size(), OPEN);
         for (int id = 0; id < count; ++id)
         {
            std::vector<int> chain;
            int bone = id;
            // Example: bone 0 has parent 2 and bone 2 is a root; from id 0 the walk collects [0,
            // 2] and stops at -1, then the loop below computes 2 before 0.
            for (; bone >= 0 && state[bone] == OPEN; bone = joints[bone].parent)
            {
               state[bone] = ON_CHAIN;
               chain.push_back(bone);
            }
            // Reaching a bone already on this walk means the parents lead back to it, as with bone
            // 1 parented to 2 and 2 to 1.
            if (bone >= 0 && state[bone] == ON_CHAIN)
            {
               error = "The bones of the skeleton form a cycle at \"" + joints[bone].name + "\".";
               return false;
            }
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            {
               Joint& joint = joints[*it];
               const osg::Matrixd local = RigidTransform(joint.rotation, joint.translation);
               // With row vectors, local·parentWorld applies the child's own transform first, then
               // the parent's chain.
               joint.world = joint.parent < 0 ? local : local * joints[joint.parent].world;
               if (CalCoreBone* core = bones[*it])
               {
                  const osg::Matrixd boneSpace = RigidTransform(ToGltfRotation(core->getRotationBoneSpace()),
                                                                ToGltfAxes(core->getTranslationBoneSpace()) * scale);
                  // Bone space first, then the world pose, so a vertex in bind-pose model space
                  // lands where the bone now is.
                  joint.bindToPose = boneSpace * joint.world;
               }
               state[*it] = DONE;
            }
         }
         return true;
      }

      /// Joints and weights of one vertex as glTF stores them.
      struct VertexSkin
      {
         // Zero-filled, so unused slots read as joint 0 with weight 0, which glTF accepts.
         std::array<std::uint16_t, MAX_INFLUENCES> joints{};
         std::array<float, MAX_INFLUENCES> weights{};
         // Stays 0 when every influence is filtered out; then slot 0 holds the root with weight 1.
         int count = 0; ///< influences from Cal3D; 0 when the vertex has none
      };

      /// The four strongest positive influences on existing bones (several on one
      /// bone count as one), scaled to sum 1. A vertex without any stays where it
      /// is in Cal3D whatever the pose; here it follows the root bone, so it
      /// keeps its place in the bind pose and moves with the figure as a whole.
      VertexSkin SelectInfluences(const std::vector<CalCoreSubmesh::Influence>& influences, int boneCount,
                                  int rootBone)
      {
         std::vector<std::pair<int, float>> merged;
         for (const CalCoreSubmesh::Influence& influence : influences)
         {
            // Out-of-range bones and weights that are zero, negative or NaN (NaN fails the > test)
            // are skipped.
            if (influence.boneId < 0 || influence.boneId >= boneCount || !(influence.weight > 0.0f))
            {
               continue;
            }
            auto same = std::find_if(merged.begin(), merged.end(),
                                     [&](const std::pair<int, float>& entry) { return entry.first == influence.boneId; });
            if (same != merged.end())
            {
               // Influences naming the same bone are added into one entry, so they take one slot.
               same->second += influence.weight;
            }
            else
            {
               merged.emplace_back(influence.boneId, influence.weight);
            }
         }
         std::sort(merged.begin(), merged.end(), [](const std::pair<int, float>& a, const std::pair<int, float>& b)
                   { return a.second != b.second ? a.second > b.second : a.first < b.first; });
         // Example: weights 0.4, 0.4, 0.2, 0.2, 0.1 keep the first four, summing 1.2, and become
         // about 0.333, 0.333, 0.167, 0.167.
         merged.resize(std::min<std::size_t>(merged.size(), MAX_INFLUENCES));
         VertexSkin skin;
         double sum = 0.0;
         for (const std::pair<int, float>& entry : merged)
         {
            sum += entry.second;
         }
         // An infinite sum cannot scale the weights, so that vertex is handled like one with no
         // influences.
         if (merged.empty() || !std::isfinite(sum))
         {
            // Build rejects skeletons above MAX_JOINTS bones, so any bone id fits in 16 bits.
            skin.joints[0] = static_cast<std::uint16_t>(rootBone);
            skin.weights[0] = 1.0f;
            return skin;
         }
         skin.count = static_cast<int>(merged.size());
         for (int slot = 0; slot < skin.count; ++slot)
         {
            skin.joints[slot] = static_cast<std::uint16_t>(merged[slot].first);
            skin.weights[slot] = static_cast<float>(merged[slot].second / sum);
         }
         return skin;
      }

      /// Vertex arrays of one submesh in glTF's frame, bound at the skeleton's pose.
      struct PrimitiveData
      {
         std::vector<float> positions;
         std::vector<float> normals;
         std::vector<std::uint16_t> joints;
         std::vector<float> weights;
         std::vector<std::uint32_t> indices;
         // Starting at ±HUGE_VAL lets the first vertex set both bounds; AddMesh drops primitives
         // without vertices, so the starting values never reach the file.
         std::vector<double> minimum = std::vector<double>(3, HUGE_VAL);
         std::vector<double> maximum = std::vector<double>(3, -HUGE_VAL);
      };

      void AppendVector(std::vector<float>& values, const osg::Vec3d& vector)
      {
         values.insert(values.end(), {static_cast<float>(vector.x()), static_cast<float>(vector.y()),
                                      static_cast<float>(vector.z())});
      }

      /// A unit normal; a degenerate one points up.
      osg::Vec3d UnitNormal(osg::Vec3d normal)
      {
         // osg's normalize scales in place and returns the old length; a zero-length normal is
         // left unchanged, hence the fallback.
         return normal.normalize() > 0.0 ? normal : osg::Vec3d(0.0, 1.0, 0.0);
      }

      void AddVertex(const CalCoreSubmesh::Vertex& vertex, const VertexSkin& skin, const std::vector<Joint>& joints,
                     double scale, PrimitiveData& data)
      {
         // The normal is not scaled, as it only gives a direction and is normalised at the end.
         const osg::Vec3d position = ToGltfAxes(vertex.position) * scale;
         const osg::Vec3d normal = ToGltfAxes(vertex.normal);
         // A vertex with no Cal3D influences (count 0) stays at its bind position, as Cal3D leaves
         // it.
         osg::Vec3d posed = position;
         osg::Vec3d posedNormal = normal;
         if (skin.count > 0)
         {
            posed.set(0.0, 0.0, 0.0);
            posedNormal.set(0.0, 0.0, 0.0);
            for (int slot = 0; slot < skin.count; ++slot)
            {
               const osg::Matrixd& bindToPose = joints[skin.joints[slot]].bindToPose;
               // Linear blend skinning: the vertex is baked into the held pose, which
               // AddSkeleton's inverse bind matrices then declare as glTF's bind pose.
               posed += (position * bindToPose) * skin.weights[slot];
               // transform3x3 uses only the upper 3×3 part, so a direction ignores the bone's
               // translation.
               posedNormal += osg::Matrixd::transform3x3(normal, bindToPose) * skin.weights[slot];
            }
         }
         AppendVector(data.positions, posed);
         AppendVector(data.normals, UnitNormal(posedNormal));
         for (int axis = 0; axis < 3; ++axis)
         {
            // Rounding through float first makes the bounds equal to the stored float positions,
            // as glTF's min and max must be.
            const double value = static_cast<float>(posed[axis]);
            data.minimum[axis] = std::min(data.minimum[axis], value);
            data.maximum[axis] = std::max(data.maximum[axis], value);
         }
         // All four slots are written for every vertex, matching the VEC4 accessors.
         data.joints.insert(data.joints.end(), skin.joints.begin(), skin.joints.end());
         data.weights.insert(data.weights.end(), skin.weights.begin(), skin.weights.end());
      }

      PrimitiveData MapSubmesh(CalCoreSubmesh& submesh, const std::vector<Joint>& joints, int rootBone, double scale)
      {
         PrimitiveData data;
         const std::vector<CalCoreSubmesh::Vertex>& vertices = submesh.getVectorVertex();
         const int boneCount = static_cast<int>(joints.size());
         for (const CalCoreSubmesh::Vertex& vertex : vertices)
         {
            // Each vertex gets its own influence selection.
            AddVertex(vertex, SelectInfluences(vertex.vectorInfluence, boneCount, rootBone), joints, scale, data);
         }
         for (const CalCoreSubmesh::Face& face : submesh.getVectorFace())
         {
            // A face with any index outside the vertex array is dropped whole, so the index list
            // stays in complete triangles.
            const bool valid = std::all_of(std::begin(face.vertexId), std::end(face.vertexId), [&](CalIndex id)
                                           { return id >= 0 && static_cast<std::size_t>(id) < vertices.size(); });
            if (valid)
            {
               data.indices.insert(data.indices.end(), std::begin(face.vertexId), std::end(face.vertexId));
            }
         }
         return data;
      }

      /// Appends arrays to the file's one buffer, each in a view of its own.
      class BufferWriter
      {
      public:
         // The writer keeps a reference to the model, which must outlive it; the single buffer is
         // index 0 in every view.
         explicit BufferWriter(tinygltf::Model& model)
            : mModel(model)
         {
            mModel.buffers.resize(1);
         }

         /// An accessor over values, read as elements of the given glTF type.
         template <class T>
         int AddAccessor(const std::vector<T>& values, int componentType, int type, int target)
         {
            std::vector<unsigned char>& data = mModel.buffers[0].data;
            tinygltf::BufferView view;
            view.buffer = 0;
            // The new view starts at the current end, which the padding below keeps a multiple of
            // 4.
            view.byteOffset = data.size();
            view.byteLength = values.size() * sizeof(T);
            view.target = target;
            data.resize(data.size() + view.byteLength);
            std::memcpy(data.data() + view.byteOffset, values.data(), view.byteLength);
            // Example: a 10-byte buffer grows to (10 + 3) / 4 * 4 = 12, filled with zeros.
            data.resize((data.size() + 3) / 4 * 4, 0); // every view starts 4-byte aligned
            mModel.bufferViews.push_back(view);
            // The check accumulates across calls, so one bad value in any array is remembered
            // until Build asks.
            mAllFinite = mAllFinite && AllFinite(values);

            tinygltf::Accessor accessor;
            accessor.bufferView = static_cast<int>(mModel.bufferViews.size()) - 1;
            accessor.componentType = componentType;
            accessor.type = type;
            // Count is in elements: 12 floats read as VEC3 give 4.
            accessor.count = values.size() / tinygltf::GetNumComponentsInType(type);
            mModel.accessors.push_back(accessor);
            return static_cast<int>(mModel.accessors.size()) - 1;
         }

         /// False once an array held a value that is not a finite number, which
         /// glTF does not allow.
         bool HoldsOnlyFinite() const { return mAllFinite; }

      private:
         tinygltf::Model& mModel;
         bool mAllFinite = true;
      };

      tinygltf::Primitive AddPrimitive(const PrimitiveData& data, BufferWriter& buffer, tinygltf::Model& model)
      {
         tinygltf::Primitive primitive;
         primitive.mode = TINYGLTF_MODE_TRIANGLES;
         const int position = buffer.AddAccessor(data.positions, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                                 TINYGLTF_TARGET_ARRAY_BUFFER);
         // glTF requires min and max on POSITION accessors.
         model.accessors[position].minValues = data.minimum;
         model.accessors[position].maxValues = data.maximum;
         primitive.attributes["POSITION"] = position;
         primitive.attributes["NORMAL"] = buffer.AddAccessor(data.normals, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                             TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
         primitive.attributes["JOINTS_0"] = buffer.AddAccessor(data.joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                                               TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
         primitive.attributes["WEIGHTS_0"] = buffer.AddAccessor(data.weights, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                                TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
         // 32-bit indices allow submeshes with more than 65536 vertices.
         primitive.indices = buffer.AddAccessor(data.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                                TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
         return primitive;
      }

      /// An 8-bit sRGB channel as a linear factor, as glTF's baseColorFactor is.
      double LinearChannel(unsigned char value)
      {
         const double c = value / 255.0;
         // The standard sRGB decoding; example: 128 gives c ≈ 0.502 and a factor of about 0.216.
         return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      }

      /// Cal3D materials have a diffuse colour and no metal.
      tinygltf::Material MapMaterial(CalCoreMaterial* material, int id)
      {
         tinygltf::Material mapped;
         // A null material still takes its slot, so glTF material indices stay equal to Cal3D
         // material ids.
         mapped.name = material != nullptr ? material->getName() : "Material" + std::to_string(id);
         mapped.pbrMetallicRoughness.metallicFactor = 0.0;
         if (material != nullptr)
         {
            const CalCoreMaterial::Color& diffuse = material->getDiffuseColor();
            // Alpha is not converted, since glTF keeps alpha linear.
            mapped.pbrMetallicRoughness.baseColorFactor = {LinearChannel(diffuse.red), LinearChannel(diffuse.green),
                                                           LinearChannel(diffuse.blue), diffuse.alpha / 255.0};
         }
         return mapped;
      }

      /// The keyframes of one Cal3D track as glTF sampler data: times strictly
      /// increasing (Cal3D tolerates repeated or unsorted times, glTF does not),
      /// each rotation on the same side as the one before, so that importers
      /// that interpolate without choosing the shorter way turn as Cal3D does.
      struct TrackKeys
      {
         std::vector<float> times;
         std::vector<float> translations;
         std::vector<float> rotations;
      };

      TrackKeys MapTrack(CalCoreTrack& track, double scale)
      {
         std::vector<CalCoreKeyframe*> keyframes;
         for (int index = 0; index < track.getCoreKeyframeCount(); ++index)
         {
            CalCoreKeyframe* keyframe = track.getCoreKeyframe(index);
            // Keyframes with a negative or non-finite time are left out.
            if (keyframe != nullptr && std::isfinite(keyframe->getTime()) && keyframe->getTime() >= 0.0f)
            {
               keyframes.push_back(keyframe);
            }
         }
         // The stable sort keeps Cal3D's order among equal times, so the dedupe below keeps the
         // first of them.
         std::stable_sort(keyframes.begin(), keyframes.end(), [](CalCoreKeyframe* a, CalCoreKeyframe* b)
                          { return a->getTime() < b->getTime(); });
         TrackKeys keys;
         osg::Quat previous;
         for (CalCoreKeyframe* keyframe : keyframes)
         {
            // Example: times 0, 0.5, 0.5, 1 become 0, 0.5, 1, keeping the first key at 0.5.
            if (!keys.times.empty() && keyframe->getTime() <= keys.times.back())
            {
               continue;
            }
            keys.times.push_back(keyframe->getTime());
            AppendVector(keys.translations, ToGltfAxes(keyframe->getTranslation()) * scale);
            osg::Quat rotation = ToGltfRotation(keyframe->getRotation());
            // A negative 4D dot product means the opposite hemisphere; -q is the same rotation, so
            // flipping keeps neighbours close. The first key is never flipped.
            if (keys.times.size() > 1 && rotation.asVec4() * previous.asVec4() < 0.0)
            {
               rotation = -rotation;
            }
            previous = rotation;
            keys.rotations.insert(keys.rotations.end(), {static_cast<float>(rotation.x()), static_cast<float>(rotation.y()),
                                                         static_cast<float>(rotation.z()), static_cast<float>(rotation.w())});
         }
         return keys;
      }

      /// The glTF document of a character; false with the reason when its
      /// skeleton cannot be expressed.
      class DocumentBuilder
      {
      public:
         // The builder keeps references to core and skeleton; both must outlive it.
         DocumentBuilder(CalCoreModel& core, CalCoreSkeleton& skeleton, double scale, bool withAnimations)
            : mCore(core)
            , mSkeleton(skeleton)
            , mScale(scale)
            , mWithAnimations(withAnimations)
            , mBuffer(mModel)
         {
            mModel.asset.version = "2.0";
            mModel.asset.generator = "Zembrin";
         }

         bool Build(std::string& error)
         {
            // Everything after this reads mJoints, so the skeleton must be mapped first.
            if (!MapSkeleton(mSkeleton, mScale, mJoints, error))
            {
               return false;
            }
            if (mJoints.empty())
            {
               error = "The character has no bones; a glTF skin needs at least one.";
               return false;
            }
            // Joint indices are stored as 16-bit unsigned values.
            if (mJoints.size() > MAX_JOINTS)
            {
               error = "The character has " + std::to_string(mJoints.size()) + " bones; glTF's 16-bit joint indices name at most " +
                       std::to_string(MAX_JOINTS) + ".";
               return false;
            }
            mModel.scenes.resize(1);
            mModel.defaultScene = 0;
            // Must precede meshes and animations: it sets mRootBone and makes node i bone i, which
            // AddAnimation targets by bone id.
            AddSkeleton();
            // Materials go in Cal3D order, so index id here is the id AddMesh looks up.
            for (int id = 0; id < mCore.getCoreMaterialCount(); ++id)
            {
               mModel.materials.push_back(MapMaterial(mCore.getCoreMaterial(id), id));
            }
            for (int id = 0; id < mCore.getCoreMeshCount(); ++id)
            {
               if (CalCoreMesh* mesh = mCore.getCoreMesh(id))
               {
                  AddMesh(*mesh);
               }
            }
            for (int id = 0; mWithAnimations && id < mCore.getCoreAnimationCount(); ++id)
            {
               if (CalCoreAnimation* animation = mCore.getCoreAnimation(id))
               {
                  AddAnimation(*animation, id);
               }
            }
            // Checked once at the end, so any non-finite value anywhere, often caused by a large
            // scale, rejects the whole document.
            if (!mBuffer.HoldsOnlyFinite() || !NodesFinite())
            {
               error = "A coordinate of the character is not a finite number at this scale.";
               return false;
            }
            return true;
         }

         const tinygltf::Model& Model() const { return mModel; }

      private:
         bool NodesFinite() const
         {
            return std::all_of(mModel.nodes.begin(), mModel.nodes.end(), [](const tinygltf::Node& node) {
               // Node transforms are stored as doubles outside the buffer, so the writer's check
               // does not cover them.
               return AllFinite(node.translation) && AllFinite(node.rotation);
            });
         }

         /// Node i is bone i and joint i of the one skin; several roots get a
         /// common parent node, since a skin's joints need one common root.
         void AddSkeleton()
         {
            std::vector<int> roots;
            tinygltf::Skin skin;
            for (std::size_t id = 0; id < mJoints.size(); ++id)
            {
               const Joint& joint = mJoints[id];
               tinygltf::Node node;
               node.name = joint.name;
               // glTF stores quaternions as x, y, z, w.
               node.rotation = {joint.rotation.x(), joint.rotation.y(), joint.rotation.z(), joint.rotation.w()};
               node.translation = {joint.translation.x(), joint.translation.y(), joint.translation.z()};
               mModel.nodes.push_back(node);
               skin.joints.push_back(static_cast<int>(id));
               // Inverting the held world pose makes that pose glTF's bind pose, matching the
               // vertices AddVertex baked into it.
               const osg::Matrixd inverseBind = osg::Matrixd::inverse(joint.world);
               // osg's row-vector layout is glTF's column-major one.
               mInverseBinds.insert(mInverseBinds.end(), inverseBind.ptr(), inverseBind.ptr() + 16);
            }
            for (std::size_t id = 0; id < mJoints.size(); ++id)
            {
               const int parent = mJoints[id].parent;
               (parent < 0 ? roots : mModel.nodes[parent].children).push_back(static_cast<int>(id));
            }
            // MapSkeleton rejects cycles and Build rejects an empty skeleton, so every parent
            // chain ends in a root and roots is never empty.
            mRootBone = roots.front();
            skin.skeleton = roots.front();
            if (roots.size() > 1)
            {
               tinygltf::Node common;
               common.name = "Skeleton";
               common.children = roots;
               mModel.nodes.push_back(common);
               // The common node comes after all bones, so bone i stays node i.
               skin.skeleton = static_cast<int>(mModel.nodes.size()) - 1;
            }
            mModel.scenes[0].nodes.push_back(skin.skeleton);
            // The doubles are narrowed to float because the accessor declares FLOAT components.
            std::vector<float> matrices(mInverseBinds.begin(), mInverseBinds.end());
            skin.inverseBindMatrices =
               mBuffer.AddAccessor(matrices, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 0);
            mModel.skins.push_back(skin);
         }

         /// One glTF mesh with a primitive per non-empty submesh, on a node of its
         /// own at the scene root (glTF ignores the transforms above a skinned mesh).
         void AddMesh(CalCoreMesh& mesh)
         {
            tinygltf::Mesh mapped;
            mapped.name = mesh.getName();
            for (CalCoreSubmesh* submesh : mesh.getVectorCoreSubmesh())
            {
               if (submesh == nullptr)
               {
                  continue;
               }
               // MapSubmesh needs mRootBone, which AddSkeleton has set by now.
               const PrimitiveData data = MapSubmesh(*submesh, mJoints, mRootBone, mScale);
               if (data.positions.empty() || data.indices.empty())
               {
                  continue;
               }
               tinygltf::Primitive primitive = AddPrimitive(data, mBuffer, mModel);
               // Material set 0 is used; an out-of-range result leaves the primitive without a
               // material (-1).
               const int material = mCore.getCoreMaterialId(submesh->getCoreMaterialThreadId(), 0);
               primitive.material = material >= 0 && material < mCore.getCoreMaterialCount() ? material : -1;
               mapped.primitives.push_back(primitive);
            }
            if (mapped.primitives.empty())
            {
               return;
            }
            mModel.meshes.push_back(mapped);
            tinygltf::Node node;
            node.name = mapped.name;
            node.mesh = static_cast<int>(mModel.meshes.size()) - 1;
            // Skin 0 is the document's only skin.
            node.skin = 0;
            mModel.nodes.push_back(node);
            mModel.scenes[0].nodes.push_back(static_cast<int>(mModel.nodes.size()) - 1);
         }

         /// One glTF animation: per Cal3D track a translation and a rotation
         /// channel on the bone's node, both sampled linearly at the track's keys
         /// (Cal3D interpolates the same way).
         void AddAnimation(CalCoreAnimation& animation, int id)
         {
            tinygltf::Animation mapped;
            // Unnamed animations are called "Animation" plus their Cal3D id.
            mapped.name = animation.getName().empty() ? "Animation" + std::to_string(id) : animation.getName();
            for (CalCoreTrack* track : animation.getListCoreTrack())
            {
               const int bone = track != nullptr ? track->getCoreBoneId() : -1;
               // A null track yields no keys and is skipped by the check below.
               const TrackKeys keys = track != nullptr ? MapTrack(*track, mScale) : TrackKeys();
               if (bone < 0 || bone >= static_cast<int>(mJoints.size()) || keys.times.empty())
               {
                  continue;
               }
               // One time accessor serves both samplers of the track.
               const int times = mBuffer.AddAccessor(keys.times, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 0);
               // glTF requires min and max on sampler inputs; the times are sorted, so front and
               // back are the bounds.
               mModel.accessors[times].minValues = {keys.times.front()};
               mModel.accessors[times].maxValues = {keys.times.back()};
               // The bone id serves as the node index because AddSkeleton made node i bone i.
               AddChannel(mapped, bone, "translation", times,
                          mBuffer.AddAccessor(keys.translations, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 0));
               AddChannel(mapped, bone, "rotation", times,
                          mBuffer.AddAccessor(keys.rotations, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 0));
            }
            // An animation without any usable track is left out, since glTF animations need at
            // least one channel.
            if (!mapped.channels.empty())
            {
               mModel.animations.push_back(mapped);
            }
         }

         static void AddChannel(tinygltf::Animation& animation, int node, const std::string& path, int input, int output)
         {
            tinygltf::AnimationSampler sampler;
            sampler.input = input;
            sampler.output = output;
            sampler.interpolation = "LINEAR";
            animation.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            channel.sampler = static_cast<int>(animation.samplers.size()) - 1;
            channel.target_node = node;
            channel.target_path = path;
            animation.channels.push_back(channel);
         }

         CalCoreModel& mCore;
         CalCoreSkeleton& mSkeleton;
         double mScale;
         bool mWithAnimations;
         // Declared before mBuffer so the model exists when BufferWriter's constructor resizes its
         // buffers.
         tinygltf::Model mModel;
         BufferWriter mBuffer;
         std::vector<Joint> mJoints;
         std::vector<double> mInverseBinds;
         // Set by AddSkeleton before any mesh is mapped.
         int mRootBone = 0;
      };
   }

   // Defaults: scale 1, animations off.
   GltfExporter::GltfExporter(const dtAnim::Cal3DModelWrapper* model)
      : mModel(model)
      , mScale(1.0f)
      , mWithAnimations(false)
   {
   }

   GltfExporter::GltfExporter(const GltfExporter& other) = default;

   GltfExporter& GltfExporter::operator=(const GltfExporter& other) = default;

   GltfExporter::~GltfExporter() = default;

   void GltfExporter::SetScale(float scale)
   {
      mScale = scale;
   }

   void GltfExporter::SetWithAnimations(bool withAnimations)
   {
      mWithAnimations = withAnimations;
   }

   bool GltfExporter::Export(const std::string& path)
   {
      mLastError.clear();
      // An invalid wrapper leaves both pointers null, which fails the check below.
      CalCoreModel* core = mModel.valid() ? mModel->GetCalCoreModel() : nullptr;
      CalModel* instance = mModel.valid() ? mModel->GetCalModel() : nullptr;
      // The instance's skeleton is preferred; without an instance, the core model's skeleton is
      // used.
      CalCoreSkeleton* skeleton = instance != nullptr ? instance->getSkeleton()->getCoreSkeleton()
                                  : core != nullptr   ? core->getCoreSkeleton()
                                                      : nullptr;
      if (core == nullptr || skeleton == nullptr)
      {
         return Fail("There is no character to export.");
      }
      // Rejects NaN, infinity, zero and negative scales, which would give non-finite or mirrored
      // geometry.
      if (!std::isfinite(mScale) || mScale <= 0.0f)
      {
         return Fail("The export scale must be a positive number.");
      }
      // When the file name would start at the very end of the path, there is no name to write.
      if (path.empty() || FileNameStart(path) == path.size())
      {
         return Fail("The glTF export needs a file name.");
      }
      DocumentBuilder document(*core, *skeleton, mScale, mWithAnimations);
      std::string error;
      if (!document.Build(error))
      {
         return Fail("Could not export \"" + path + "\": " + error);
      }
      // The library's own file writer reports success even when the folder is
      // missing, so the file goes through a stream we check and is renamed into
      // place only when it was written completely.
      std::ostringstream encoded;
      tinygltf::TinyGLTF writer;
      try
      {
         // The flags ask for compact output in binary form, so the buffer is embedded and one file
         // holds everything.
         if (!writer.WriteGltfSceneToStream(&document.Model(), encoded, false, true) || !encoded)
         {
            return Fail("Could not encode the glTF file \"" + path + "\".");
         }
      }
      catch (const std::exception& exception)
      {
         // The JSON writer throws, for example, on a name that is not UTF-8.
         return Fail("Could not encode the glTF file \"" + path + "\": " + exception.what());
      }
      SaveTransaction transaction;
      // WriteWholeFile writes the path the transaction hands out; an error from it or from Commit
      // is reported as it stands.
      if (!WriteWholeFile(transaction.Add(path), encoded.str(), error) || !transaction.Commit(error))
      {
         return Fail(error);
      }
      return true;
   }

   bool GltfExporter::ExportModel(const dtAnim::Cal3DModelWrapper* model, const std::string& path, float scale,
                                  std::string& message, bool withAnimations)
   {
      // The RefPtr owns the temporary exporter and releases it on return.
      dtCore::RefPtr<GltfExporter> exporter = new GltfExporter(model);
      exporter->SetScale(scale);
      exporter->SetWithAnimations(withAnimations);
      const bool exported = exporter->Export(path);
      // Empty on success, because Export clears the message first.
      message = exporter->GetLastErrorMessage();
      return exported;
   }

   bool GltfExporter::Fail(const std::string& message)
   {
      mLastError = message;
      // The log entry carries this source name and line along with the message the caller also
      // gets.
      dtUtil::Log::GetInstance().LogMessage(LOG_SOURCE, __LINE__, message, dtUtil::Log::LOG_ERROR);
      return false;
   }
}
