// Total- and torso-volume scaling, and the seam gathering they start with, on
// generated figures. The exhaustive gathering (every vertex against every
// vertex) is timed beside the indexed one to show what the index saves.

#include <Morvex/BodyScaler.h>
#include <Morvex/OverlappedVertexIndex.h>
#include <Morvex/TorsoScaler.h>

#include "ExhaustiveOverlap.h"
#include "ScalerFixtures.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
   /// Rings of 16, 48 and 96 points: about 5,000, 50,000 and 200,000 vertices.
   struct FigureSize
   {
      int pointsPerRing;
      int ringsPerSegment;
   };
   const FigureSize SIZES[] = {{16, 14}, {48, 45}, {96, 91}};

   std::unique_ptr<ZembrinTest::SyntheticFigureScope> MakeFigure(benchmark::State& state)
   {
      const FigureSize size = SIZES[state.range(0)];
      auto figure = std::make_unique<ZembrinTest::SyntheticFigureScope>(size.pointsPerRing, size.ringsPerSegment);
      if (!figure->IsValid())
      {
         state.SkipWithError("the generated figure's skeleton did not validate");
      }
      int vertices = 0;
      for (const auto& mesh : ZembrinTest::AllPositions(figure->Figure()))
      {
         vertices += static_cast<int>(mesh.second.size());
      }
      state.counters["vertices"] = vertices;
      return figure;
   }

   /// Alternating factors keep the figure's size steady over many iterations.
   float NextFactor(int& iteration)
   {
      return (iteration++ % 2 == 0) ? 0.01f : -0.0099f;
   }

   void TotalVolume(benchmark::State& state)
   {
      std::unique_ptr<ZembrinTest::SyntheticFigureScope> figure = MakeFigure(state);
      int iteration = 0;
      for (auto _ : state)
      {
         dtCore::RefPtr<Morvex::BodyScaler> scaler = new Morvex::BodyScaler(&figure->Figure());
         scaler->SetTotalWeight(NextFactor(iteration));
      }
   }

   void TorsoVolume(benchmark::State& state)
   {
      std::unique_ptr<ZembrinTest::SyntheticFigureScope> figure = MakeFigure(state);
      int iteration = 0;
      for (auto _ : state)
      {
         dtCore::RefPtr<Morvex::TorsoScaler> scaler = new Morvex::TorsoScaler(&figure->Figure());
         scaler->SetTorsoWeight(NextFactor(iteration), Ostrel::TORSO_UPPER, {true, true, true});
      }
   }

   void IndexedGathering(benchmark::State& state)
   {
      std::unique_ptr<ZembrinTest::SyntheticFigureScope> figure = MakeFigure(state);
      CalCoreModel& model = *figure->Figure().GetCalCoreModel();
      for (auto _ : state)
      {
         const Morvex::OverlappedVertexIndex index(model, ZembrinTest::BodySeamTolerance);
         std::vector<Morvex::OverlappedVertexPair> pairs;
         for (int id = 0; id < model.getCoreMeshCount(); ++id)
         {
            index.AppendPairs(*model.getCoreMesh(id), pairs);
         }
         state.counters["pairs"] = static_cast<double>(pairs.size());
      }
   }

   void ExhaustiveGathering(benchmark::State& state)
   {
      std::unique_ptr<ZembrinTest::SyntheticFigureScope> figure = MakeFigure(state);
      for (auto _ : state)
      {
         const std::vector<Morvex::OverlappedVertexPair> pairs =
            ZembrinTest::ExhaustiveAllPairs(*figure->Figure().GetCalCoreModel(), ZembrinTest::BodySeamTolerance);
         state.counters["pairs"] = static_cast<double>(pairs.size());
      }
   }
}

BENCHMARK(TotalVolume)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(TorsoVolume)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexedGathering)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// One pass is enough to see the quadratic cost (about a minute at the largest size).
BENCHMARK(ExhaustiveGathering)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
