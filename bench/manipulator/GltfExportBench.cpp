// Exporting a converted figure of over 200,000 vertices (FigureGenerator
// --detail 10, converted by Trandle) as binary glTF, beside loading the same
// figure from its Cal3D XML files. Goal: the export is no slower than the load.
#include <Kelvo/CommandRunner.h>
#include <Morvex/GltfExporter.h>
#include <dtAnim/cal3ddatabase.h>

#include <ConvertedSample.h>
#include <TestFiles.h>

#include <benchmark/benchmark.h>

namespace
{
   /// The generated figure converted into a private folder, removed at exit.
   struct LargeFigure
   {
      LargeFigure()
      {
         const int generated = Kelvo::RunProgram({std::string(ZEMBRIN_STAGE_DIR) + "/FigureGenerator", "--export",
                                                  folder.Path(), "--name", "Large", "--detail", "10"});
         if (generated == 0)
         {
            character = ZembrinTest::ConvertExport(folder.File("Large.exp"), folder.File("converted"), folder.Path());
         }
      }

      ZembrinTest::TempDir folder;
      std::string character; ///< empty when generating or converting failed
   };

   const LargeFigure& Large()
   {
      static const LargeFigure large;
      return large;
   }

   void LoadCal3DFiles(benchmark::State& state)
   {
      if (Large().character.empty())
      {
         state.SkipWithError("the figure could not be generated and converted");
         return;
      }
      for (auto _ : state)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(Large().character);
         benchmark::DoNotOptimize(model.get());
      }
   }
   BENCHMARK(LoadCal3DFiles)->Unit(benchmark::kMillisecond);

   void ExportGltf(benchmark::State& state)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model =
         Large().character.empty() ? nullptr : dtAnim::Cal3DDatabase::GetInstance().Load(Large().character);
      if (!model.valid())
      {
         state.SkipWithError("the figure could not be generated, converted and loaded");
         return;
      }
      const std::string path = Large().folder.File("Large.glb");
      std::string message;
      for (auto _ : state)
      {
         if (!Morvex::GltfExporter::ExportModel(model.get(), path, 1.0f, message))
         {
            state.SkipWithError(message.c_str());
            return;
         }
      }
   }
   BENCHMARK(ExportGltf)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
