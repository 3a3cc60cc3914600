// The measure-target solver on the converted samples: people drawn from both
// populations are reached measure by measure, the figure checked by Cal3D's
// own skinning (stature, seams, volume) and by the body measures; targets that
// contradict each other or exceed what a figure can become are refused by
// name and leave the figure as it was.

#include <Morvex/CoreModelCopy.h>
#include <Morvex/FigureMeasurement.h>
#include <Morvex/MeasureTargetSolver.h>

#include "CalSkinnedFigure.h"
#include "ConvertedFigure.h"

#include <Ostrel/Population.h>
#include <Ostrel/SkeletonValidator.h>
#include <Ostrel/SurveyMeasure.h>

#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/mesh.h>
#include <cal3d/model.h>
#include <cal3d/physique.h>
#include <cal3d/skeleton.h>
#include <cal3d/submesh.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
   // Weight handed to every solver that may get a mass target. The first test reads a solved
   // figure's mass as this weight times its skinned volume over the unsolved sample's, so a target
   // of 82.5 kg asks for 1.1 times the sample's volume.
   const double WEIGHT = 75.0;

   // Each solve gets a model wrapper built from what Morvex::CopyCoreModel returns for the given
   // core model. Results are then compared with the wrapper that was loaded.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> Copy(dtAnim::Cal3DModelWrapper& model)
   {
      return dtAnim::Cal3DDatabase::CreateModel(Morvex::CopyCoreModel(*model.GetCalCoreModel()));
   }

   /// What Cal3D's own skinning makes of a figure: its stature (vertical
   /// extent including z = 0), the volume its faces enclose, and the largest
   /// distance between posed vertices that one bind-pose point of the
   /// reference became.
   struct Skinned
   {
      double stature = 0.0;
      double volume = 0.0;
      double seamGap = 0.0;
   };

   // Vertex v of mesh m, submesh s is paired with vertex v of the same mesh and submesh of
   // reference. So reference must have the same meshes and submeshes, with at least as many
   // vertices in each. A model passed as its own reference is measured as it is.
   Skinned Skin(dtAnim::Cal3DModelWrapper& model, dtAnim::Cal3DModelWrapper& reference)
   {
      CalModel* instance = model.GetCalModel();
      // Bone states are computed first so that calculateVertices skins the skeleton as it stands
      // now, not with the transforms the bones last held.
      instance->getSkeleton()->calculateState();
      Skinned skinned;
      // Both bounds start at 0, so the plane z = 0 always lies inside the extent. Posed z from
      // 0.02 to 1.80 gives a stature of 1.80, not 1.78.
      double bottom = 0.0, top = 0.0;
      std::map<std::array<float, 3>, CalVector> seams;
      CalCoreModel& before = *reference.GetCalCoreModel();
      for (std::size_t m = 0; m < instance->getVectorMesh().size(); ++m)
      {
         CalMesh* mesh = instance->getVectorMesh()[m];
         for (std::size_t s = 0; s < mesh->getVectorSubmesh().size(); ++s)
         {
            CalSubmesh* submesh = mesh->getVectorSubmesh()[s];
            std::vector<float> p(3 * submesh->getVertexCount());
            instance->getPhysique()->calculateVertices(submesh, p.data());
            const std::vector<CalCoreSubmesh::Vertex>& bind =
               before.getCoreMesh(int(m))->getCoreSubmesh(int(s))->getVectorVertex();
            for (std::size_t v = 0; 3 * v + 2 < p.size(); ++v)
            {
               bottom = std::min(bottom, double(p[3 * v + 2]));
               top = std::max(top, double(p[3 * v + 2]));
               const CalVector posed(p[3 * v], p[3 * v + 1], p[3 * v + 2]);
               const std::array<float, 3> key = {bind[v].position.x, bind[v].position.y, bind[v].position.z};
               // emplace keeps the posed position first stored for a bind point and only returns
               // the existing entry for later ones. Each vertex is therefore measured against the
               // first that shared its bind point. The first vertex itself gives 0, and two
               // vertices bound at one point but posed 0.0002 apart raise seamGap to 0.0002.
               const auto first = seams.emplace(key, posed);
               skinned.seamGap = std::max(skinned.seamGap, double((first.first->second - posed).length()));
            }
         }
      }
      skinned.stature = top - bottom;
      // Only the ratio of this volume to the pristine sample's is used, so its unit cancels.
      skinned.volume = ZembrinTest::CalSkinnedFigure(*model.GetCalCoreModel()).Litres(CalVector(0.0f, 0.0f, 0.0f));
      return skinned;
   }

   /// People of the population within 2.5 SD of every mean, as targets.
   std::vector<std::map<std::string, double>> People(const std::string& population, std::size_t count)
   {
      Ostrel::Population statistics;
      std::string error;
      EXPECT_TRUE(statistics.Load(Ostrel::Population::GetPath(population), error)) << error;
      std::vector<std::size_t> measures;
      for (const std::string& key : Morvex::MeasureTargetSolver::GetTargetKeys())
      {
         // For each target key, finds the population measure that carries that key's survey name.
         // This keeps measures[k] aligned with GetTargetKeys()[k], so person[k] below is the value
         // for key k.
         measures.push_back(std::size_t(statistics.FindMeasure(Ostrel::FindSurveyMeasure(key)->survey)));
      }
      std::vector<std::map<std::string, double>> people;
      // Draws four times the number wanted, with the fixed seed 2023, because people outside the
      // band are dropped. Asking for 50 people means drawing 200.
      for (const auto& person : statistics.Draw(measures, 4 * count, 2023))
      {
         std::map<std::string, double> targets;
         bool inside = true;
         for (std::size_t k = 0; k < measures.size(); ++k)
         {
            const Ostrel::Population::Statistics& s = statistics.GetStatistics(measures[k]);
            // One measure outside mean ± 2.5 SD rejects the person. With mean 1.75 and SD 0.07 the
            // band is 1.575 to 1.925, so a stature of 1.95 drops that person.
            inside = inside && std::fabs(person[k] - s.mean) <= 2.5 * s.sd;
            targets[Morvex::MeasureTargetSolver::GetTargetKeys()[k]] = person[k];
         }
         // Keeps the first count people inside the band, in draw order, and ignores the rest of
         // the draw.
         if (inside && people.size() < count)
         {
            people.push_back(targets);
         }
      }
      EXPECT_EQ(count, people.size());
      return people;
   }

   class MeasureTargetSolverTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ZEMBRIN_REQUIRE_SAMPLES();
      }
      void TearDown() override { Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(nullptr); }
   };

   TEST_F(MeasureTargetSolverTest, ReachesFiftyPeopleOfEachPopulationOnBothSamples)
   {
      const std::vector<Morvex::FigureMeasurement::Measure> lengths = {
         Morvex::FigureMeasurement::STATURE, Morvex::FigureMeasurement::CROTCH_HEIGHT,
         Morvex::FigureMeasurement::SPAN, Morvex::FigureMeasurement::SHOULDER_BREADTH};
      const std::vector<Morvex::FigureMeasurement::Measure> girths = {
         Morvex::FigureMeasurement::CHEST_CIRCUMFERENCE, Morvex::FigureMeasurement::WAIST_CIRCUMFERENCE,
         Morvex::FigureMeasurement::HIP_CIRCUMFERENCE};
      for (const std::string& sample : ZembrinTest::SampleExports())
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> pristine = ZembrinTest::LoadKorimoSample(sample);
         ASSERT_TRUE(pristine.valid()) << sample;
         // The pristine figure skinned against itself gives the volume from which every solved
         // figure's mass is scaled.
         const double volume = Skin(*pristine, *pristine).volume;
         for (const std::string population : {"ansur2-female", "ansur2-male"})
         {
            int person = 0;
            for (const auto& targets : People(population, 50))
            {
               SCOPED_TRACE(sample + " " + population + " person " + std::to_string(++person));
               dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Copy(*pristine);
               Morvex::MeasureTargetSolver solver(model.get(), WEIGHT);
               ASSERT_TRUE(solver.Solve(targets)) << solver.GetProblem();
               // Skinned against the pristine bind pose, so seamGap catches vertices that shared a
               // point before solving and were pulled apart by it.
               const Skinned skinned = Skin(*model, *pristine);
               EXPECT_NEAR(targets.at("stature"), skinned.stature, 0.001);
               // The mass must land within 0.5 % of the target: a target of 80 kg allows 79.6 to
               // 80.4 kg.
               EXPECT_NEAR(targets.at("mass"), WEIGHT * skinned.volume / volume, 0.005 * targets.at("mass"));
               EXPECT_LT(skinned.seamGap, 0.0001);
               const Morvex::FigureMeasurement measured(model.get());
               for (Morvex::FigureMeasurement::Measure m : lengths)
               {
                  const char* key = Morvex::FigureMeasurement::GetKey(m);
                  EXPECT_NEAR(targets.at(key), measured.Get(m), 0.001) << key;
               }
               for (Morvex::FigureMeasurement::Measure m : girths)
               {
                  const char* key = Morvex::FigureMeasurement::GetKey(m);
                  EXPECT_NEAR(targets.at(key), measured.Get(m), 0.005 * targets.at(key)) << key;
               }
            }
         }
      }
   }

   TEST_F(MeasureTargetSolverTest, SubsetsKeepTheOtherProportions)
   {
      const std::string sample = ZembrinTest::SampleExports().front();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> pristine = ZembrinTest::LoadKorimoSample(sample);
      ASSERT_TRUE(pristine.valid());
      const std::vector<double> before = Morvex::FigureMeasurement(pristine.get()).GetAll();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Copy(*pristine);
      // A weight of -1.0 leaves the figure's weight unknown. That is enough here because no mass
      // is asked; the refusal test shows that a mass target is then refused.
      Morvex::MeasureTargetSolver solver(model.get(), -1.0);
      const double stature = 1.1 * before[Morvex::FigureMeasurement::STATURE];
      ASSERT_TRUE(solver.Solve({{"stature", stature}})) << solver.GetProblem();
      const std::vector<double> after = Morvex::FigureMeasurement(model.get()).GetAll();
      // Stature alone scales the figure: every length and girth by 1.1.
      for (int m = 0; m < Morvex::FigureMeasurement::SEAM_GAP; ++m)
      {
         if (std::isfinite(before[m]))
         {
            EXPECT_NEAR(1.1, after[m] / before[m], 0.001)
               << Morvex::FigureMeasurement::GetKey(Morvex::FigureMeasurement::Measure(m));
         }
      }
      EXPECT_LE(solver.GetPasses(), 40);

      // The crotch alone moves at constant stature; the span alone leaves the height.
      for (const auto& target : std::map<std::string, double>{
              {"crotch_height", before[Morvex::FigureMeasurement::CROTCH_HEIGHT] + 0.03},
              {"span", before[Morvex::FigureMeasurement::SPAN] - 0.05}})
      {
         SCOPED_TRACE(target.first);
         // Each single target starts again from a fresh copy, so the crotch and span targets are
         // judged apart and not on top of each other.
         model = Copy(*pristine);
         Morvex::MeasureTargetSolver only(model.get(), -1.0);
         ASSERT_TRUE(only.Solve({target})) << only.GetProblem();
         const Morvex::FigureMeasurement measured(model.get());
         // Stature must stay within 0.5 mm of the pristine value while the one target moves by 3
         // or 5 cm.
         EXPECT_NEAR(before[Morvex::FigureMeasurement::STATURE], measured.Get(Morvex::FigureMeasurement::STATURE),
                     0.0005);
         EXPECT_NEAR(target.second, only.GetReached().at(target.first), 0.001);
      }
   }

   TEST_F(MeasureTargetSolverTest, RefusesConflictingAndUnreachableTargetsByNameAndChangesNothing)
   {
      const std::string sample = ZembrinTest::SampleExports().front();
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> pristine = ZembrinTest::LoadKorimoSample(sample);
      ASSERT_TRUE(pristine.valid());
      struct Case
      {
         std::map<std::string, double> targets;
         double weight;
         std::vector<std::string> named;
      };
      // Crotch above stature and shoulders wider than span contradict each other. Stature 9 m, and
      // crotch 1.60 at stature 1.75, are refused as outside what the figure can become;
      // chest_circumference 0.1 m is refused by name only. Mass fails without a weight, and height
      // is not a target key. Numbers appear printed as 1.7 and 9.
      const std::vector<Case> cases = {
         {{{"stature", 1.70}, {"crotch_height", 1.75}}, WEIGHT,
          {"crotch_height 1.75 m and stature 1.7 m are in conflict"}},
         {{{"span", 1.70}, {"shoulder_breadth", 1.80}}, WEIGHT, {"shoulder_breadth 1.8 m and span 1.7 m"}},
         {{{"stature", 9.0}}, WEIGHT, {"outside what the figure can become", "stature 9 m"}},
         {{{"stature", 1.75}, {"crotch_height", 1.60}}, WEIGHT, {"outside what the figure can become", "crotch_height 1.6 m"}},
         {{{"chest_circumference", 0.1}}, WEIGHT, {"chest_circumference 0.1 m"}},
         {{{"mass", 80.0}}, -1.0, {"mass 80 kg: the figure's weight is unknown"}},
         {{{"height", 1.8}}, WEIGHT, {"height 1.8 : not a measure that can be asked"}},
      };
      for (const Case& c : cases)
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Copy(*pristine);
         Morvex::MeasureTargetSolver solver(model.get(), c.weight);
         EXPECT_FALSE(solver.Solve(c.targets));
         for (const std::string& name : c.named)
         {
            // A substring search, so the message may carry other text around each fragment.
            EXPECT_NE(std::string::npos, solver.GetProblem().find(name)) << solver.GetProblem();
         }
         // Every measure as it was (those the figure lacks stay not a number).
         const std::vector<double> was = Morvex::FigureMeasurement(pristine.get()).GetAll();
         const std::vector<double> is = Morvex::FigureMeasurement(model.get()).GetAll();
         for (std::size_t m = 0; m < was.size(); ++m)
         {
            // Compared exactly, without tolerance: a refused solve must leave every measure as it
            // was. NaN never equals itself, so it counts as unchanged only when it was NaN before
            // as well.
            EXPECT_TRUE(was[m] == is[m] || (std::isnan(was[m]) && std::isnan(is[m])))
               << Morvex::FigureMeasurement::GetKey(Morvex::FigureMeasurement::Measure(m)) << ": " << solver.GetProblem();
         }
      }
   }
}
