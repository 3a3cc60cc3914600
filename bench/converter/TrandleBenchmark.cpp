// Converts a generated RAMSIS export of over 200,000 skin points: the whole run
// of the converter (python's skeleton script included) and the two phases that
// look skin points up by name, resolving the faces and building the meshes.
#include <Trandle/Converter.h>
#include <Trandle/ExportReader.h>
#include <Trandle/MeshBuilder.h>

#include <Kelvo/CommandRunner.h>
#include <Kelvo/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>

namespace
{
   namespace fs = std::filesystem;

   /// The generated export with its support files in a private folder, and an
   /// output folder beside it; removed at exit.
   class LargeExport
   {
   public:
      // Runs once per process, through Large(). Members are initialised in declaration order, so
      // mFolder reads the scratch folder's path only after mScratch exists, and mOutput builds on
      // mFolder; reordering the fields would break this.
      LargeExport()
         : mScratch("trandle-bench")
         , mFolder(mScratch.Path())
         , mOutput(mFolder + "/out/")
      {
         fs::create_directories(mOutput);
         fs::copy_file(std::string(ZEMBRIN_SOURCE_DIR) + "/zembrin_data/python_source/matrixUtils.py",
                       mOutput + "matrixUtils.py");
         // mGenerated becomes true only when the generator exits with 0; the benchmarks check it
         // before using any file.
         mGenerated = Kelvo::RunProgram({std::string(ZEMBRIN_STAGE_DIR) + "/FigureGenerator", "--export", mFolder,
                                         "--name", "Large", "--detail", "10"}) == 0;
      }

      bool IsGenerated() const { return mGenerated; }

      // The same fixed list on every call, so each timed Convert gets the identical paths: the
      // export and both description files in the folder, and the outputs, the script path and the
      // interpreter under out/.
      std::vector<std::string> Parameters() const
      {
         return {File("Large.exp"), mOutput + "Skeleton.xsf", mOutput, mOutput + "MainAppExt.py", "/usr/bin/python3",
                 File("HSBonesDescription.txt"), File("HSFaces.txt")};
      }

      std::string File(const std::string& name) const { return mFolder + "/" + name; }

   private:
      const Kelvo::ScratchFolder mScratch;
      const std::string mFolder;
      const std::string mOutput;
      bool mGenerated = false;
   };

   // A function-local static, built on the first call and destroyed at exit. The export is
   // therefore generated once, shared by both benchmarks, and removed with the scratch folder.
   const LargeExport& Large()
   {
      static const LargeExport large;
      return large;
   }

   void ConvertLargeExport(benchmark::State& state)
   {
      if (!Large().IsGenerated())
      {
         state.SkipWithError("FigureGenerator could not write the export");
         return;
      }
      // Each iteration times the whole conversion; a failing run stops the benchmark instead of
      // timing a partial one.
      for (auto _ : state)
      {
         if (Trandle::Convert(Large().Parameters()) != 0)
         {
            state.SkipWithError("the conversion failed");
            return;
         }
      }
   }
   // A fixed three iterations instead of the count the library would pick.
   BENCHMARK(ConvertLargeExport)->Unit(benchmark::kMillisecond)->Iterations(3);

   void ResolveFacesAndBuildMeshes(benchmark::State& state)
   {
      Trandle::RamsisExport data;
      // Reading happens once, outside the timing; the || stops at the first reader that fails.
      if (!Large().IsGenerated() || !Trandle::ReadExport(Large().File("Large.exp"), data) ||
          !Trandle::ReadBones(Large().File("HSBonesDescription.txt"), data.joints, data.bones) ||
          !Trandle::ReadFaces(Large().File("HSFaces.txt"), data.faces))
      {
         state.SkipWithError("the generated export could not be read");
         return;
      }
      std::size_t meshes = 0;
      for (auto _ : state)
      {
         // A fresh copy of the faces as read is handed to ResolveFaces on every iteration, and the
         // copy's cost counts in the timing.
         std::vector<Trandle::Face> faces = data.faces;
         Trandle::ResolveFaces(faces, data.points);
         // Only the last iteration's mesh count is kept for the counter.
         meshes = Trandle::BuildMeshes(data.bones, faces, data.points).size();
      }
      state.counters["skin points"] = static_cast<double>(data.points.size());
      state.counters["faces"] = static_cast<double>(data.faces.size());
      state.counters["meshes"] = static_cast<double>(meshes);
   }
   BENCHMARK(ResolveFacesAndBuildMeshes)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_MAIN();
