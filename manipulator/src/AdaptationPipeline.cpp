/*
 * Runs the adaptation of an avatar in a fixed order. It first does the optional RAMSIS skeleton
 * conversion and checks the bone and special-point names the options use. Then come height, total
 * or weight-driven volume, torso volume, measure targets, bone cutting, point moves and finally
 * the stored weight. Each step runs only when its option is set; a refused height, unreached
 * targets or an unknown name stops the run and leaves the reason in the returned Outcome. Body
 * volumes are measured before the height changes, so weight and mass follow the input figure's
 * volume, and an optional stream gets one line per step.
 */
#include <Morvex/AdaptationPipeline.h>

#include <Morvex/FigureMeasurement.h>
#include <Morvex/IntelligentAvatar.h>
#include <Morvex/MeasureTargetSolver.h>
#include <Morvex/SpecialPoint.h>

#include <Ostrel/DescriptionFiles.h>
#include <Ostrel/SkeletonValidator.h>

#include <dtAnim/cal3dmodelwrapper.h>

#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <ostream>
#include <set>

namespace Morvex
{
   namespace
   {
      // Core skeleton of the model's instance skeleton; it expects a model whose CalModel has a
      // skeleton, as no pointer is checked here.
      CalCoreSkeleton* SkeletonOf(dtAnim::Cal3DModelWrapper* model)
      {
         return model->GetCalModel()->getSkeleton()->getCoreSkeleton();
      }

      // Names among the requested bone lengths that the current skeleton does not know (bone id
      // below zero), in the map's key order.
      std::vector<std::string> UnknownBones(IntelligentAvatar& avatar, const std::map<std::string, float>& lengths)
      {
         std::vector<std::string> unknown;
         CalCoreSkeleton* skeleton = SkeletonOf(avatar.GetModel());
         for (const auto& length : lengths)
         {
            if (skeleton->getCoreBoneId(length.first) < 0)
            {
               unknown.push_back(length.first);
            }
         }
         return unknown;
      }

      // Names of requested point moves that no special point of the avatar carries; the avatar's
      // names go into a set first, so each move is one lookup instead of a scan of the POI map.
      std::vector<std::string> UnknownPoints(IntelligentAvatar& avatar, const std::map<std::string, osg::Vec3f>& moves)
      {
         std::set<std::string> names;
         for (const auto& point : avatar.GetPOIMap())
         {
            names.insert(point.second->GetName());
         }
         std::vector<std::string> unknown;
         for (const auto& move : moves)
         {
            if (names.count(move.first) == 0)
            {
               unknown.push_back(move.first);
            }
         }
         return unknown;
      }

      double BodyVolume(IntelligentAvatar& avatar)
      {
         return FigureMeasurement::MeasureBodyVolume(*avatar.GetModel()->GetCalCoreModel());
      }

      // Joins with ", " and puts no separator before the first name; an empty list gives an empty
      // string.
      std::string JoinNames(const std::vector<std::string>& names)
      {
         std::string joined;
         for (const std::string& name : names)
         {
            joined += (joined.empty() ? "" : ", ") + name;
         }
         return joined;
      }
   }

   // Complete when no conversion was asked or it succeeded, and no unknown name or refusal was
   // recorded.
   bool AdaptationPipeline::Outcome::Complete() const
   {
      return (conversion == NOT_REQUESTED || conversion == CONVERTED) && unknownBones.empty() && unknownPoints.empty() &&
             heightRefusal.empty() && targetRefusal.empty();
   }

   std::string AdaptationPipeline::Outcome::DescribeProblems() const
   {
      // The two refusal texts are joined as they are; each name problem is then added as a
      // sentence, after a blank once some text exists.
      std::string text = heightRefusal + targetRefusal;
      if (!unknownBones.empty())
      {
         text += (text.empty() ? "" : " ") + std::string("The skeleton has no bone named ") + JoinNames(unknownBones) + ".";
      }
      if (!unknownPoints.empty())
      {
         text += (text.empty() ? "" : " ") + std::string("The figure has no special point named ") +
                 JoinNames(unknownPoints) + ".";
      }
      return text;
   }

   AdaptationPipeline::AdaptationPipeline(std::ostream* progress)
      : mProgress(progress)
   {
   }

   void AdaptationPipeline::Note(const char* step) const
   {
      // Writes the step and a newline with a flush; without a stream nothing is written.
      if (mProgress != nullptr)
      {
         *mProgress << step << std::endl;
      }
   }

   AdaptationPipeline::Outcome AdaptationPipeline::Run(IntelligentAvatar& avatar, const Options& options) const
   {
      Outcome outcome;
      // Without a model nothing runs and the default Outcome is returned.
      if (avatar.GetModel() == nullptr)
      {
         return outcome;
      }
      if (options.convert)
      {
         Note("Convert avatar... ");
         Convert(avatar, outcome);
      }
      // Bone names are those of the skeleton after the conversion.
      outcome.unknownBones = UnknownBones(avatar, options.boneLengths);
      outcome.unknownPoints = UnknownPoints(avatar, options.pointMoves);
      // Unknown names stop the run before any shape changes, so the figure stays as the conversion
      // left it.
      if (!outcome.unknownBones.empty() || !outcome.unknownPoints.empty())
      {
         return outcome;
      }
      // A weight asked without a total volume shapes the body: its volume
      // becomes the input's times the weight over the input's weight, whatever
      // the height, so the figure's estimated mass is that weight. The mass of
      // a target is likewise the input's weight scaled by the body volume.
      const float inputWeight = avatar.GetAvatarWeight();
      const bool weightShapes = options.totalVolume <= 0.0f && options.weight > 0.0f && inputWeight > 0.0f;
      // The input volume is measured only for weight shaping or a mass target, and always before
      // the height changes; otherwise 0 marks it as unmeasured, which ReachTargets turns into a
      // weight of -1.
      const double inputVolume = weightShapes || options.targets.count("mass") != 0 ? BodyVolume(avatar) : 0.0;
      if (options.height > 0.0f)
      {
         Note("Set avatar height ...");
         if (!avatar.SetAvatarHeight(options.height, &outcome.heightRefusal))
         {
            return outcome;
         }
      }
      if (options.totalVolume > 0.0f)
      {
         Note("Scale total body ...");
         avatar.SetAvatarTotalVolume(RelativeChange(options.totalVolume));
      }
      else if (weightShapes)
      {
         Note("Scale total body to the weight ...");
         // Example: an input volume of 0.070 at 70 kg and a wanted 80 kg give 0.080; if the height
         // step left 0.075, the change passed is 0.080 / 0.075 - 1, about 0.067.
         const double wanted = inputVolume * options.weight / inputWeight;
         avatar.SetAvatarTotalVolume(static_cast<float>(wanted / BodyVolume(avatar) - 1.0));
      }
      if (options.torsoVolume > 0.0f)
      {
         Note("Scale torso ...");
         avatar.SetAvatarTorsoVolume(RelativeChange(options.torsoVolume), options.direction, options.torsoRegion);
      }
      if (!options.targets.empty() && !ReachTargets(avatar, options, inputVolume, outcome))
      {
         return outcome;
      }
      if (!options.boneLengths.empty())
      {
         Note("Cut bones ...");
         // CutBones takes a modifiable map, so it gets a copy of the options' lengths; its
         // returned notes go into the outcome.
         std::map<std::string, float> lengths = options.boneLengths;
         outcome.notes = avatar.CutBones(lengths);
      }
      Note("Set special points fix... ");
      for (const auto& move : options.pointMoves)
      {
         avatar.SetPOIPosition(move.first, move.second);
      }
      // A mass target decides the stored weight ahead of a plain weight option.
      const auto mass = options.targets.find("mass");
      if (mass != options.targets.end())
      {
         avatar.SetAvatarWeight(float(mass->second));
      }
      else if (options.weight > 0.0f)
      {
         avatar.SetAvatarWeight(options.weight);
      }
      return outcome;
   }

   bool AdaptationPipeline::ReachTargets(IntelligentAvatar& avatar, const Options& options, double inputVolume,
                                         Outcome& outcome) const
   {
      Note("Reach measure targets ...");
      // The input's weight: its mass data's, or else the one given.
      const float known = avatar.GetAvatarWeight();
      const double inputWeight = known > 0.0f ? known : options.weight;
      // Example: 70 kg and a body now 10 % larger in volume than the input give an estimated 77 kg
      // for the solver.
      const double weight =
         inputVolume > 0.0
            ? inputWeight * BodyVolume(avatar) / inputVolume
            : -1.0;
      MeasureTargetSolver solver(avatar.GetModel(), weight);
      const bool reached = solver.Solve(options.targets);
      outcome.targetPasses = solver.GetPasses();
      if (!reached)
      {
         outcome.targetRefusal = "The measures cannot be reached: " + solver.GetProblem() + ".";
      }
      return reached;
   }

   void AdaptationPipeline::Convert(IntelligentAvatar& avatar, Outcome& outcome) const
   {
      // The validator is one shared instance whose skeleton type comes from the last validation,
      // so the type is read right after validating this skeleton.
      Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
      if (!validator->ValidateSkeletonModel(SkeletonOf(avatar.GetModel())) ||
          validator->GetSkeletonType() != Ostrel::SKELETON_RAMSIS)
      {
         outcome.conversion = NOT_RAMSIS;
         return;
      }
      // Only a valid RAMSIS skeleton reaches the retargeting; its success alone decides CONVERTED
      // or CONVERSION_FAILED.
      outcome.conversion = Retarget(avatar) ? CONVERTED : CONVERSION_FAILED;
   }

   bool AdaptationPipeline::TakeModel(IntelligentAvatar& avatar, dtAnim::Cal3DModelWrapper* model)
   {
      // A null model, or one whose skeleton does not validate, is refused without touching the
      // avatar.
      if (model == nullptr || !Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(SkeletonOf(model)))
      {
         return false;
      }
      avatar.SetModel(model);
      avatar.DoColor();
      return true;
   }

   bool AdaptationPipeline::Retarget(IntelligentAvatar& avatar)
   {
      const bool converted = avatar.RetargetSkeleton();
      if (avatar.GetModel() != nullptr)
      {
         // Validates the converted skeleton so the shared validator's state describes it; the
         // result of this check is not used.
         Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(SkeletonOf(avatar.GetModel()));
      }
      return converted;
   }

   float AdaptationPipeline::RelativeChange(float percentage)
   {
      // Turns a percentage of the current value into a relative change: 120 gives 0.2, 100 gives 0
      // (unchanged), 50 gives -0.5.
      return percentage / 100.0f - 1.0f;
   }
}
