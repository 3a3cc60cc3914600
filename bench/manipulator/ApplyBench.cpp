// A whole Apply as the editor makes it, from the character kept in memory: a
// deep copy, the facade on it (colours, special points), height, total and
// torso volume, and the special points read back. Beside it one bare pass over
// every vertex position, the unit the Apply figures are compared with.

#include <Morvex/CoreModelCopy.h>
#include <Morvex/IntelligentAvatar.h>

#include "BarePass.h"
#include "ScalerFixtures.h"

#include <Kelvo/Paths.h>
#include <Ostrel/JointBoneLookup.h>
#include <Ostrel/SkeletonValidator.h>

#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
   /// Rings of 16, 48 and 96 points: about 5,000, 50,000 and 200,000 vertices.
   const int SYNTHETIC_SIZES[][2] = {{16, 14}, {48, 45}, {96, 91}};

   void ApplyFromMemory(CalCoreModel& pristine, benchmark::State& state)
   {
      int iteration = 0;
      for (auto _ : state)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model =
            dtAnim::Cal3DDatabase::CreateModel(Morvex::CopyCoreModel(pristine));
         dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
         avatar->SetModel(model.get());
         avatar->DoColor();
         avatar->SetAvatarHeight(iteration++ % 2 == 0 ? 1.8f : 1.7f);
         avatar->SetAvatarTotalVolume(0.1f);
         avatar->SetAvatarTorsoVolume(0.2f, {true, true, true}, Ostrel::TORSO_UPPER);
         float sum = 0.0f;
         for (auto& point : avatar->GetPOIMap())
         {
            sum += point.second->GetPosition().x();
         }
         benchmark::DoNotOptimize(sum);
      }
   }

   /// One read of every vertex position: the least any whole-figure step costs.
   void BarePass(CalCoreModel& model, benchmark::State& state)
   {
      for (auto _ : state)
      {
         benchmark::DoNotOptimize(ZembrinBench::BarePass(model));
      }
   }

   template <void (*Run)(CalCoreModel&, benchmark::State&)>
   void OnSyntheticFigure(benchmark::State& state)
   {
      const int* size = SYNTHETIC_SIZES[state.range(0)];
      ZembrinTest::SyntheticFigureScope figure(size[0], size[1]);
      if (!figure.IsValid())
      {
         state.SkipWithError("the generated figure's skeleton did not validate");
         return;
      }
      const std::shared_ptr<CalCoreModel> pristine = Morvex::CopyCoreModel(*figure.Figure().GetCalCoreModel());
      Run(*pristine, state);
   }

   /// The shipped KORIMO character, the editor's usual figure.
   template <void (*Run)(CalCoreModel&, benchmark::State&)>
   void OnShippedCharacter(benchmark::State& state)
   {
      Kelvo::SetGlobalPaths();
      Ostrel::JointBoneLookup::GetInstance()->LoadJointBoneMatches(Kelvo::GetJointBonePath());
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model =
         dtAnim::Cal3DDatabase::GetInstance().Load(ZEMBRIN_SOURCE_DIR "/zembrin_data/retarget_model/avatar.xml");
      if (!model.valid() ||
          !Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(model->GetCalCoreModel()->getCoreSkeleton()))
      {
         state.SkipWithError("the shipped character could not be loaded and recognised");
         return;
      }
      const std::shared_ptr<CalCoreModel> pristine = Morvex::CopyCoreModel(*model->GetCalCoreModel());
      Run(*pristine, state);
   }
}

BENCHMARK_TEMPLATE(OnShippedCharacter, ApplyFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(OnShippedCharacter, BarePass)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(OnSyntheticFigure, ApplyFromMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(OnSyntheticFigure, BarePass)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
