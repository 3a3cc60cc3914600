// A population run: 100 generated RAMSIS exports of the default size (heights
// and masses spread over the adult range), each converted to KORIMO, given a
// new height and weight and saved, by zembrin-adapt with -j 1 and -j 2. The
// figures per second are the counter "figures/s"; their ratio is the speed-up.
#include <Kelvo/CommandRunner.h>
#include <Kelvo/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace
{
   namespace fs = std::filesystem;

   const int FIGURES = 100;

   /// The exports and their table in a private folder; removed at exit.
   class Population
   {
   public:
      Population()
         : mScratch("adapt-bench")
         , mFolder(mScratch.Path())
      {
         std::ofstream table(mFolder + "/people.csv");
         table << "id,input,height,weight,convert\n";
         for (int i = 0; i < FIGURES; ++i)
         {
            const std::string name = "f" + std::to_string(i);
            const int height = 1550 + (i * 7) % 400;
            const int mass = 50 + (i * 13) % 50;
            if (Kelvo::RunProgram({std::string(ZEMBRIN_STAGE_DIR) + "/FigureGenerator", "--export", mFolder + "/" + name,
                                   "--name", name, "--height", std::to_string(height), "--mass",
                                   std::to_string(mass)}) != 0)
            {
               mReady = false;
            }
            table << name << "," << name << "/" << name << ".exp," << (height + 50) / 1000.0 << "," << mass + 5
                  << ",yes\n";
         }
      }

      bool Ready() const { return mReady; }
      std::string Table() const { return mFolder + "/people.csv"; }
      std::string Output() const { return mFolder + "/adapted"; }

   private:
      const Kelvo::ScratchFolder mScratch;
      const std::string mFolder;
      bool mReady = true;
   };

   Population& SharedPopulation()
   {
      static Population population;
      return population;
   }

   void AdaptTable(benchmark::State& state)
   {
      Population& population = SharedPopulation();
      if (!population.Ready())
      {
         state.SkipWithError("the figure generator failed");
         return;
      }
      for (auto _ : state)
      {
         std::error_code ignored;
         fs::remove_all(population.Output(), ignored);
         const int status = Kelvo::RunProgram({std::string(ZEMBRIN_STAGE_DIR) + "/zembrin-adapt", "--table",
                                               population.Table(), "--out-dir", population.Output(), "-j",
                                               std::to_string(state.range(0))});
         if (status != 0)
         {
            state.SkipWithError("zembrin-adapt failed");
            return;
         }
      }
      state.counters["figures/s"] = benchmark::Counter(double(FIGURES), benchmark::Counter::kIsIterationInvariantRate);
   }
}

BENCHMARK(AdaptTable)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
