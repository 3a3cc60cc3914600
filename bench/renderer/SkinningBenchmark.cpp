// Per-frame skinning update of a character node: Cal3D's CPU skinning of every
// submesh into the OSG arrays, as the renderer does once per frame. Characters:
// cally, the converted RAMSIS sample Adult175 (run from the stage folder, as it
// is converted with the staged Trandle), and a generated figure.
//
//   RendererBenchmark [--write-figure=DIR] [benchmark options]
// --write-figure saves the generated figure as Cal3D files with a character XML
// (figure.xml) in DIR, for measuring whole frames with ZembrinViewer --measure.
#include <dtAnim/cal3ddatabase.h>
#include <dtAnim/skinningupdater.h>

#include <ConvertedSample.h>
#include <TestFiles.h>

#include <cal3d/cal3d.h>

#include <osg/Geode>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
   const int BONE_COUNT = 16;
   const float BONE_LENGTH = 0.1f;
   const int SUBMESH_COUNT = 8;
   // 8 submeshes × 250 rings × 100 vertices gives 200,000 vertices.
   const int RINGS_PER_SUBMESH = 250;
   const int VERTICES_PER_RING = 100;

   // Builds a straight chain along z: bone id has parent id - 1 (the root gets -1) and sits 0.1
   // above its parent, so bone 5 is at z = 0.5. Its bone-space translation of -0.1 × id (−0.5 for
   // bone 5) undoes that rest position. The caller takes ownership through setCoreModel's
   // setCoreSkeleton.
   CalCoreSkeleton* MakeSpine()
   {
      CalCoreSkeleton* skeleton = new CalCoreSkeleton;
      for (int id = 0; id < BONE_COUNT; ++id)
      {
         CalCoreBone* bone = new CalCoreBone("Bone" + std::to_string(id));
         bone->setCoreSkeleton(skeleton);
         bone->setParentId(id - 1);
         bone->setTranslation(CalVector(0.0f, 0.0f, id == 0 ? 0.0f : BONE_LENGTH));
         bone->setRotation(CalQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
         bone->setTranslationBoneSpace(CalVector(0.0f, 0.0f, -BONE_LENGTH * id));
         bone->setRotationBoneSpace(CalQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
         skeleton->addCoreBone(bone);
         skeleton->mapCoreBoneName(id, bone->getName());
         if (id > 0)
         {
            // The parent was added in the previous pass, so it already exists when its child id is
            // attached.
            skeleton->getCoreBone(id - 1)->addChildId(id);
         }
      }
      // Computes the absolute rest transforms from the relative ones, which needs every bone and
      // child link in place first.
      skeleton->calculateState();
      return skeleton;
   }

   /// A tube along the spine; every vertex blends the two nearest bones.
   CalCoreSubmesh* MakeTube(int index)
   {
      CalCoreSubmesh* submesh = new CalCoreSubmesh;
      const int vertexCount = RINGS_PER_SUBMESH * VERTICES_PER_RING;
      // 249 quads between neighbouring rings × 100 × 2 triangles = 49,800 faces, the exact count
      // the loop below fills.
      const int faceCount = (RINGS_PER_SUBMESH - 1) * VERTICES_PER_RING * 2;
      // The vertices and faces are set by index afterwards, so the storage must be sized first.
      submesh->reserve(vertexCount, 0, faceCount, 0);
      submesh->setCoreMaterialThreadId(0);
      // 0.1 × 15 = 1.5: the tubes run from the root to the last bone.
      const float height = BONE_LENGTH * (BONE_COUNT - 1);
      for (int ring = 0; ring < RINGS_PER_SUBMESH; ++ring)
      {
         const float z = height * ring / (RINGS_PER_SUBMESH - 1);
         // Each submesh gets a wider tube, from 0.05 for index 0 to 0.19 for index 7.
         const float radius = 0.05f + 0.02f * index;
         const float bonePosition = z / BONE_LENGTH;
         // Clamped to 14 so that lower + 1 stays a valid bone. At the top ring, z = 1.5 gives
         // bonePosition 15, lower 14 and full weight on bone 15. At z = 0.73, bone 7 gets 0.7 and
         // bone 8 gets 0.3; the two weights always sum to 1.
         const int lower = std::min(static_cast<int>(bonePosition), BONE_COUNT - 2);
         const float upperWeight = bonePosition - lower;
         for (int step = 0; step < VERTICES_PER_RING; ++step)
         {
            const float angle = 2.0f * static_cast<float>(M_PI) * step / VERTICES_PER_RING;
            CalCoreSubmesh::Vertex vertex;
            vertex.normal = CalVector(std::cos(angle), std::sin(angle), 0.0f);
            // The unit radial normal scaled by the radius places the vertex on the ring.
            vertex.position = CalVector(radius * vertex.normal.x, radius * vertex.normal.y, z);
            vertex.vectorInfluence = {{lower, 1.0f - upperWeight}, {lower + 1, upperWeight}};
            vertex.collapseId = -1;
            vertex.faceCollapseCount = 0;
            submesh->setVertex(ring * VERTICES_PER_RING + step, vertex);
         }
      }
      int face = 0;
      for (int ring = 0; ring + 1 < RINGS_PER_SUBMESH; ++ring)
      {
         for (int step = 0; step < VERTICES_PER_RING; ++step)
         {
            const CalIndex a = ring * VERTICES_PER_RING + step;
            // The modulo closes the ring: step 99 joins step 0.
            const CalIndex b = ring * VERTICES_PER_RING + (step + 1) % VERTICES_PER_RING;
            const CalIndex c = a + VERTICES_PER_RING;
            const CalIndex d = b + VERTICES_PER_RING;
            // Each quad a-b-d-c between this ring and the next is split into two triangles.
            submesh->setFace(face++, CalCoreSubmesh::Face{{a, b, d}});
            submesh->setFace(face++, CalCoreSubmesh::Face{{a, d, c}});
         }
      }
      return submesh;
   }

   /// About 200,000 vertices in eight submeshes on a 16-bone spine, with one material.
   std::shared_ptr<CalCoreModel> MakeFigure()
   {
      auto core = std::make_shared<CalCoreModel>("figure");
      core->setCoreSkeleton(MakeSpine());
      CalCoreMesh* mesh = new CalCoreMesh;
      for (int index = 0; index < SUBMESH_COUNT; ++index)
      {
         mesh->addCoreSubmesh(MakeTube(index));
      }
      core->addCoreMesh(mesh);
      CalCoreMaterial* material = new CalCoreMaterial;
      material->setDiffuseColor(CalCoreMaterial::Color{200, 150, 120, 255});
      // The material's own id serves as its thread id. This matches the thread 0 given to every
      // submesh only while it is the first material added, with id 0.
      const int materialId = core->addCoreMaterial(material);
      core->createCoreMaterialThread(materialId);
      core->setCoreMaterialId(materialId, 0, materialId);
      return core;
   }

   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> Instantiate(const std::shared_ptr<CalCoreModel>& core)
   {
      // The wrapper receives the shared core, keeping it alive as long as the CalModel that points
      // into it. Every mesh is attached so that the renderer skins all of them.
      CalModel* model = new CalModel(core.get());
      for (int id = 0; id < core->getCoreMeshCount(); ++id)
      {
         model->attachMesh(id);
      }
      model->setMaterialSet(0);
      return new dtAnim::Cal3DModelWrapper(model, core);
   }

   int VertexCount(dtAnim::Cal3DModelWrapper& wrapper)
   {
      CalRenderer* renderer = wrapper.GetCalModel()->getRenderer();
      int count = 0;
      // getVertexCount reads the submesh chosen by selectMeshSubmesh, so both calls must happen
      // between begin and end of rendering.
      renderer->beginRendering();
      for (int mesh = 0; mesh < renderer->getMeshCount(); ++mesh)
      {
         for (int submesh = 0; submesh < renderer->getSubmeshCount(mesh); ++submesh)
         {
            renderer->selectMeshSubmesh(mesh, submesh);
            count += renderer->getVertexCount();
         }
      }
      renderer->endRendering();
      return count;
   }

   void RunSkinning(benchmark::State& state, dtAnim::Cal3DModelWrapper* wrapper)
   {
      if (wrapper == nullptr)
      {
         state.SkipWithError("character not available");
         return;
      }
      dtCore::RefPtr<dtAnim::SkinningUpdater> updater = new dtAnim::SkinningUpdater(wrapper);
      dtCore::RefPtr<osg::Geode> geode = new osg::Geode;
      // One untimed update before the loop, so the timed frames start from an updater that has
      // already run once.
      updater->Update(*geode, 0.0);
      // Bend the spine a little every frame, so that every frame skins anew.
      CalCoreBone* bone = wrapper->GetCalCoreModel()->getCoreSkeleton()->getCoreBone(1);
      float angle = 0.0f;
      for (auto _ : state)
      {
         angle += 0.01f;
         // A rotation about x by half-angle quaternion; the angle grows by 0.01 per frame, about 1
         // radian after 100 frames. The change stays in the core skeleton.
         bone->setRotation(CalQuaternion(std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f)));
         updater->Update(*geode, 1.0 / 30.0);
         benchmark::DoNotOptimize(geode->getBound());
      }
      state.counters["vertices"] = VertexCount(*wrapper);
      // kIsRate divides the iteration count by the elapsed time, turning it into frames per
      // second.
      state.counters["frames_per_second"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
   }

   void BM_SkinningCally(benchmark::State& state)
   {
      // Statics: the character is written and loaded once per process, and its folder lives until
      // exit. A failed load leaves a null wrapper, which RunSkinning reports as a skip.
      static ZembrinTest::TempDir folder;
      static dtCore::RefPtr<dtAnim::Cal3DModelWrapper> cally =
         dtAnim::Cal3DDatabase::GetInstance().Load(ZembrinTest::WriteFixtureCharacter("cally", folder.Path()));
      RunSkinning(state, cally.get());
   }
   BENCHMARK(BM_SkinningCally)->Unit(benchmark::kMillisecond);

   void BM_SkinningConvertedSample(benchmark::State& state)
   {
      static ZembrinTest::TempDir folder;
      static dtCore::RefPtr<dtAnim::Cal3DModelWrapper> sample =
         dtAnim::Cal3DDatabase::GetInstance().Load(ZembrinTest::ConvertSample("Adult175.exp", folder.Path()));
      RunSkinning(state, sample.get());
   }
   BENCHMARK(BM_SkinningConvertedSample)->Unit(benchmark::kMillisecond);

   void BM_SkinningGeneratedFigure(benchmark::State& state)
   {
      // Built in memory, with no files involved.
      static dtCore::RefPtr<dtAnim::Cal3DModelWrapper> figure = Instantiate(MakeFigure());
      RunSkinning(state, figure.get());
   }
   // Runs iterations for at least two seconds.
   BENCHMARK(BM_SkinningGeneratedFigure)->Unit(benchmark::kMillisecond)->MinTime(2.0);

   bool WriteFigure(const std::string& folder)
   {
      const std::shared_ptr<CalCoreModel> core = MakeFigure();
      const bool saved = CalSaver::saveCoreSkeleton(folder + "/figure.csf", core->getCoreSkeleton()) &&
                         CalSaver::saveCoreMesh(folder + "/figure.cmf", core->getCoreMesh(0)) &&
                         CalSaver::saveCoreMaterial(folder + "/figure.xrf", core->getCoreMaterial(0));
      // figure.xml names the three files relatively, so it is only usable from the same folder. It
      // is written even when saving failed, but the result is true only if all three saves
      // succeeded and the stream is good.
      std::ofstream xml(folder + "/figure.xml");
      xml << "<character name=\"figure\">\n<skeleton fileName=\"figure.csf\"/>\n"
          << "<mesh fileName=\"figure.cmf\"/>\n<material fileName=\"figure.xrf\"/>\n</character>\n";
      return saved && xml.good();
   }
}

int main(int argc, char** argv)
{
   const char* const option = "--write-figure=";
   // Only argv[1] is checked. The text after the prefix is taken as the folder, and the program
   // exits without running any benchmark.
   if (argc > 1 && std::strncmp(argv[1], option, std::strlen(option)) == 0)
   {
      const bool written = WriteFigure(argv[1] + std::strlen(option));
      std::printf("%s\n", written ? "figure written" : "could not write the figure");
      return written ? 0 : 1;
   }
   // Without the option, every argument goes to the benchmark library.
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
