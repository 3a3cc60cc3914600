// The measure-target solver on the converted samples at their shipped
// resolution, all eight measures asked (the example of zembrin-adapt --help).
// Counters: "passes", the measuring passes one solve takes (goal: at most 40),
// and "measurements", its time over that of one measurement of the figure.
// The time per figure is the benchmark's own (goal: at most 0.3 s).
// Run from the stage folder (the conversion reads the python configuration
// there): cd build/stage && ./MeasureTargetBench

#include <Morvex/CoreModelCopy.h>
#include <Morvex/FigureMeasurement.h>
#include <Morvex/MeasureTargetSolver.h>

#include "ConvertedFigure.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
   const std::map<std::string, double> TARGETS = {
      {"stature", 1.80},           {"crotch_height", 0.84},        {"span", 1.85},
      {"shoulder_breadth", 0.41},  {"chest_circumference", 1.02},  {"waist_circumference", 0.88},
      {"hip_circumference", 1.00}, {"mass", 82.0}};

   void SolveTargets(benchmark::State& state)
   {
      const std::vector<std::string> samples = ZembrinTest::SampleExports();
      if (samples.size() <= std::size_t(state.range(0)))
      {
         state.SkipWithError("no such sample export");
         return;
      }
      const std::string sample = samples[std::size_t(state.range(0))];
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> pristine = ZembrinTest::LoadKorimoSample(sample);
      if (!pristine.valid())
      {
         state.SkipWithError("the sample could not be converted to the KORIMO skeleton");
         return;
      }
      double measurement = 1e9;
      for (int i = 0; i < 20; ++i)
      {
         const auto start = std::chrono::steady_clock::now();
         benchmark::DoNotOptimize(Morvex::FigureMeasurement(pristine.get()).Get(Morvex::FigureMeasurement::STATURE));
         measurement = std::min(measurement, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      int passes = 0;
      double seconds = 0.0;
      for (auto _ : state)
      {
         state.PauseTiming();
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model =
            dtAnim::Cal3DDatabase::CreateModel(Morvex::CopyCoreModel(*pristine->GetCalCoreModel()));
         state.ResumeTiming();
         const auto start = std::chrono::steady_clock::now();
         Morvex::MeasureTargetSolver solver(model.get(), 75.0);
         if (!solver.Solve(TARGETS))
         {
            state.SkipWithError(solver.GetProblem().c_str());
            return;
         }
         seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
         passes = solver.GetPasses();
      }
      state.SetLabel(sample);
      state.counters["passes"] = passes;
      state.counters["measurements"] = seconds / double(state.iterations()) / measurement;
   }
}

BENCHMARK(SolveTargets)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
