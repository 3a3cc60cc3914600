// Prepares the figures that the Node checks (validate.mjs, check-three.mjs)
// examine: exports one character as FIGURE.glb into OUTDIR and writes
// FIGURE.pose.json beside it with a test pose and the vertices Cal3D's own
// skinning (CalPhysique) gives for that pose, in the character's own frame and
// units, so the checks compare three.js' skinning with Cal3D's (null for the
// vertices that Cal3D's spring system moves instead).
//
//   GltfTestFigures FIGURE OUTDIR
//
// FIGURE: cally (the fixture character, in centimetres; also writes the
// negative control cally-unconjugated.glb, an export that forgot Cal3D's
// quaternion convention, and cally-walk.glb with her walk, posed by the walk
// at one moment), Adult175 and Adult190 (the sample exports converted),
// Adult175-adapted and Adult190-adapted (converted, then changed through the
// facade), Large (a generated export of over 200,000 skin points, converted).
// Exit status 0 when written, 1 on failure.

#include <Kelvo/CommandRunner.h>
#include <Morvex/GltfExporter.h>
#include <Morvex/IntelligentAvatar.h>
#include <dtAnim/cal3ddatabase.h>

#include <ConvertedSample.h>
#include <TestFiles.h>

#include <cal3d/cal3d.h>
#include <cal3d/coretrack.h>

#include <osg/Matrixd>
#include <osg/Quat>

#include <tiny_gltf.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>

namespace
{
   using ModelPtr = dtCore::RefPtr<dtAnim::Cal3DModelWrapper>;

   ModelPtr Load(const std::string& character)
   {
      return character.empty() ? nullptr : dtAnim::Cal3DDatabase::GetInstance().Load(character);
   }

   /// Every bone turned a little about an axis of its own, so that a mistake in
   /// the rotation convention shows in every limb.
   void SetTestPose(CalCoreSkeleton& skeleton)
   {
      const std::vector<CalCoreBone*>& bones = skeleton.getVectorCoreBone();
      for (std::size_t id = 0; id < bones.size(); ++id)
      {
         const float angle = 0.35f;
         CalVector axis(std::cos(1.3f * id), std::sin(1.7f * id), 0.6f);
         axis.normalize();
         const float s = std::sin(angle / 2.0f);
         CalQuaternion rotation = bones[id]->getRotation();
         rotation *= CalQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2.0f));
         bones[id]->setRotation(rotation);
      }
   }

   void WriteNumbers(std::ostream& out, const float* values, std::size_t count)
   {
      char text[32];
      for (std::size_t i = 0; i < count; ++i)
      {
         if (std::isnan(values[i]))
         {
            std::snprintf(text, sizeof(text), "%snull", i == 0 ? "" : ",");
         }
         else
         {
            std::snprintf(text, sizeof(text), "%s%.8g", i == 0 ? "" : ",", values[i]);
         }
         out << text;
      }
   }

   /// The skeleton as Cal3D's own track interpolation poses it at time.
   void SetAnimationPose(CalCoreSkeleton& skeleton, CalCoreAnimation& animation, float time)
   {
      for (CalCoreTrack* track : animation.getListCoreTrack())
      {
         CalVector translation;
         CalQuaternion rotation;
         if (track->getState(time, translation, rotation))
         {
            skeleton.getCoreBone(track->getCoreBoneId())->setTranslation(translation);
            skeleton.getCoreBone(track->getCoreBoneId())->setRotation(rotation);
         }
      }
   }

   /// The pose the core skeleton holds (each bone's rotation relative to its
   /// parent, Cal3D's convention) and the posed vertices of every non-empty
   /// submesh, meshes in core order. extra: further members of the record.
   bool WritePose(dtAnim::Cal3DModelWrapper& model, float scale, const std::string& path,
                  const std::string& extra = std::string())
   {
      CalModel& instance = *model.GetCalModel();
      CalCoreSkeleton& skeleton = *instance.getSkeleton()->getCoreSkeleton();
      instance.getSkeleton()->calculateState();
      std::ofstream out(path);
      out << "{" << extra << "\"scale\":" << scale << ",\n\"bones\":[";
      const std::vector<CalCoreBone*>& bones = skeleton.getVectorCoreBone();
      for (std::size_t id = 0; id < bones.size(); ++id)
      {
         const CalQuaternion& q = bones[id]->getRotation();
         const float rotation[] = {q.x, q.y, q.z, q.w};
         out << (id == 0 ? "" : ",\n") << "{\"name\":\"" << bones[id]->getName() << "\",\"rotation\":[";
         WriteNumbers(out, rotation, 4);
         out << "]}";
      }
      out << "],\n\"meshes\":[";
      bool firstMesh = true;
      for (int id = 0; id < model.GetCalCoreModel()->getCoreMeshCount(); ++id)
      {
         CalMesh* mesh = instance.getMesh(id);
         if (mesh == nullptr)
         {
            continue;
         }
         out << (firstMesh ? "" : ",\n") << "{\"name\":\"" << mesh->getCoreMesh()->getName() << "\",\"submeshes\":[";
         firstMesh = false;
         bool firstSubmesh = true;
         for (CalSubmesh* submesh : mesh->getVectorSubmesh())
         {
            if (submesh->getVertexCount() == 0 || submesh->getFaceCount() == 0)
            {
               continue;
            }
            // CalPhysique leaves the vertices that its spring system moves (cally's
            // ponytail) untouched: they stay NaN and are written as null, since
            // skinning does not place them.
            std::vector<float> vertices(3 * submesh->getVertexCount(), std::nanf(""));
            instance.getPhysique()->calculateVertices(submesh, vertices.data());
            out << (firstSubmesh ? "[" : ",\n[");
            WriteNumbers(out, vertices.data(), vertices.size());
            out << "]";
            firstSubmesh = false;
         }
         out << "]}";
      }
      out << "]}\n";
      return out.good();
   }

   /// What an exporter that kept Cal3D's quaternions unchanged would write: every
   /// node rotation conjugated and the inverse bind matrices made to fit it, so
   /// the bind pose still looks right and only a posed comparison can tell.
   bool WriteUnconjugated(const std::string& source, const std::string& target)
   {
      tinygltf::TinyGLTF io;
      tinygltf::Model model;
      std::string error;
      std::string warning;
      if (!io.LoadBinaryFromFile(&model, &error, &warning, source))
      {
         std::cerr << "Cannot read " << source << ": " << error << std::endl;
         return false;
      }
      std::map<int, int> parents;
      for (std::size_t id = 0; id < model.nodes.size(); ++id)
      {
         tinygltf::Node& node = model.nodes[id];
         for (int child : node.children)
         {
            parents[child] = static_cast<int>(id);
         }
         if (node.rotation.size() == 4)
         {
            node.rotation = {-node.rotation[0], -node.rotation[1], -node.rotation[2], node.rotation[3]};
         }
      }
      std::function<osg::Matrixd(int)> world = [&](int id)
      {
         const tinygltf::Node& node = model.nodes[id];
         osg::Matrixd local;
         if (node.rotation.size() == 4)
         {
            local = osg::Matrixd::rotate(osg::Quat(node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]));
         }
         if (node.translation.size() == 3)
         {
            local = local * osg::Matrixd::translate(node.translation[0], node.translation[1], node.translation[2]);
         }
         return parents.count(id) != 0 ? local * world(parents[id]) : local;
      };
      const tinygltf::Skin& skin = model.skins.at(0);
      const tinygltf::Accessor& accessor = model.accessors.at(skin.inverseBindMatrices);
      const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
      float* matrices = reinterpret_cast<float*>(model.buffers.at(view.buffer).data.data() + view.byteOffset +
                                                 accessor.byteOffset);
      for (std::size_t joint = 0; joint < skin.joints.size(); ++joint)
      {
         const osg::Matrixd inverse = osg::Matrixd::inverse(world(skin.joints[joint]));
         for (int element = 0; element < 16; ++element)
         {
            matrices[16 * joint + element] = static_cast<float>(inverse.ptr()[element]);
         }
      }
      return io.WriteGltfSceneToFile(&model, target, true, true, false, true) && std::filesystem::exists(target);
   }

   bool ExportFigure(dtAnim::Cal3DModelWrapper* model, float scale, const std::string& outDir,
                     const std::string& figure)
   {
      if (model == nullptr)
      {
         std::cerr << "Could not load the character for " << figure << std::endl;
         return false;
      }
      std::string message;
      if (!Morvex::GltfExporter::ExportModel(model, outDir + "/" + figure + ".glb", scale, message))
      {
         std::cerr << message << std::endl;
         return false;
      }
      SetTestPose(*model->GetCalModel()->getSkeleton()->getCoreSkeleton());
      return WritePose(*model, scale, outDir + "/" + figure + ".pose.json");
   }

   /// cally with her walk, exported with animations; the pose is the walk's at
   /// a time between two keys.
   bool ExportWalk(const std::string& character, const std::string& outDir)
   {
      ModelPtr model = Load(character);
      CalCoreModel* core = model.valid() ? model->GetCalCoreModel() : nullptr;
      const int walk = core != nullptr ? core->loadCoreAnimation(ZembrinTest::FixtureDir("cally") + "/cally_walk.caf",
                                                                 "walk")
                                       : -1;
      std::string message;
      if (walk < 0 || !Morvex::GltfExporter::ExportModel(model.get(), outDir + "/cally-walk.glb", 0.01f, message, true))
      {
         std::cerr << "Could not export cally with her walk: " << message << std::endl;
         return false;
      }
      const float time = 0.37f * core->getCoreAnimation(walk)->getDuration();
      SetAnimationPose(*model->GetCalModel()->getSkeleton()->getCoreSkeleton(), *core->getCoreAnimation(walk), time);
      return WritePose(*model, 0.01f, outDir + "/cally-walk.pose.json",
                       "\"animation\":{\"name\":\"walk\",\"time\":" + std::to_string(time) + "},\n");
   }

   /// A sample export converted, changed through the facade as the editor's
   /// Apply does: taller and heavier.
   ModelPtr AdaptedSample(const std::string& exportName, const std::string& folder)
   {
      ModelPtr model = Load(ZembrinTest::ConvertSample(exportName, folder));
      if (!model.valid())
      {
         return nullptr;
      }
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
      avatar->SetModel(model.get());
      avatar->SetAvatarHeight(avatar->GetAvatarHeight() * 1.08f);
      avatar->SetAvatarTotalVolume(0.1f);
      return model;
   }

   ModelPtr LargeFigure(const std::string& folder)
   {
      const int generated = Kelvo::RunProgram({std::string(ZEMBRIN_STAGE_DIR) + "/FigureGenerator", "--export", folder,
                                               "--name", "Large", "--detail", "10"});
      return generated == 0 ? Load(ZembrinTest::ConvertExport(folder + "/Large.exp", folder + "/converted", folder)) : nullptr;
   }
}

int main(int argc, char** argv)
{
   if (argc != 3)
   {
      std::cerr << "Usage: GltfTestFigures FIGURE OUTDIR" << std::endl;
      return 1;
   }
   const std::string figure = argv[1];
   const std::string outDir = argv[2];
   std::filesystem::create_directories(outDir);
   const ZembrinTest::TempDir work;
   bool written = false;
   if (figure == "cally")
   {
      const std::string glb = outDir + "/cally.glb";
      const std::string character = ZembrinTest::WriteFixtureCharacter("cally", work.Path());
      written = ExportFigure(Load(character).get(), 0.01f, outDir, figure) &&
                WriteUnconjugated(glb, outDir + "/cally-unconjugated.glb") && ExportWalk(character, outDir);
   }
   else if (figure == "Adult175" || figure == "Adult190")
   {
      written = ExportFigure(Load(ZembrinTest::ConvertSample(figure + ".exp", work.Path())).get(), 1.0f, outDir, figure);
   }
   else if (figure == "Adult175-adapted" || figure == "Adult190-adapted")
   {
      written = ExportFigure(AdaptedSample(figure.substr(0, 8) + ".exp", work.Path()).get(), 1.0f, outDir, figure);
   }
   else if (figure == "Large")
   {
      written = ExportFigure(LargeFigure(work.Path()).get(), 1.0f, outDir, figure);
   }
   else
   {
      std::cerr << "Unknown figure " << figure << std::endl;
   }
   std::cout << (written ? "Wrote " : "Could not write ") << outDir << "/" << figure << ".glb" << std::endl;
   return written ? 0 : 1;
}
