// Measuring a figure of about 200,000 vertices (every measure, body and torso
// volume included), against the time of one bare pass over its vertices
// (reading every stored position once). The target is under 5 bare passes;
// the counter "passes" gives the ratio.

#include <Morvex/FigureMeasurement.h>

#include "BarePass.h"
#include "ScalerFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
   double BarePassSeconds(dtAnim::Cal3DModelWrapper& model)
   {
      double best = 1e9;
      for (int i = 0; i < 50; ++i)
      {
         const auto start = std::chrono::steady_clock::now();
         benchmark::DoNotOptimize(ZembrinBench::BarePass(*model.GetCalCoreModel()));
         best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      return best;
   }

   /// range(0): 0 measures the figure alone, 1 with itself as the reference
   /// for the seam gap.
   void MeasureFigure(benchmark::State& state)
   {
      ZembrinTest::SyntheticFigureScope figure(96, 91);
      if (!figure.IsValid())
      {
         state.SkipWithError("the generated figure's skeleton did not validate");
         return;
      }
      dtAnim::Cal3DModelWrapper* reference = state.range(0) == 1 ? &figure.Figure() : nullptr;
      const double bare = BarePassSeconds(figure.Figure());
      double best = 1e9;
      for (auto _ : state)
      {
         const auto start = std::chrono::steady_clock::now();
         const Morvex::FigureMeasurement measured(&figure.Figure(), reference);
         benchmark::DoNotOptimize(measured.Get(Morvex::FigureMeasurement::STATURE));
         best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      int vertices = 0;
      for (const auto& mesh : ZembrinTest::AllPositions(figure.Figure()))
      {
         vertices += static_cast<int>(mesh.second.size());
      }
      state.counters["vertices"] = vertices;
      state.counters["passes"] = best / bare;
   }
}

BENCHMARK(MeasureFigure)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
