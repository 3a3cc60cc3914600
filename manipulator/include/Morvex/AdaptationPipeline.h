#ifndef MORVEX_ADAPTATIONPIPELINE_H
#define MORVEX_ADAPTATIONPIPELINE_H

#include <Ostrel/ScaleDirection.h>
#include <Ostrel/TORSO_REGION.h>

#include <osg/Vec3f>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   class IntelligentAvatar;

   /// The adaptation of one character, in the order that keeps the steps
   /// independent of each other: conversion to the KORIMO skeleton, height,
   /// total volume, torso volume, bone lengths, special-point moves, weight.
   /// The editor's Apply and the console program both run it, so a figure
   /// adapted either way is the same figure.
   class AdaptationPipeline
   {
   public:
      /// What to change. Heights, weights and volumes not greater than 0 are
      /// left as they are; volumes are percentages of the current volume (after
      /// the height change). A weight W makes the body volume the input's times
      /// W over the input's own weight, whatever the height, when that weight
      /// is known and no total volume is asked; it is saved either way.
      struct Options
      {
         bool convert = false;
         float height = -1.0f;
         float weight = -1.0f;
         float totalVolume = -1.0f;
         float torsoVolume = -1.0f;
         Ostrel::TORSO_REGION torsoRegion = Ostrel::TORSO_TOTAL;
         Ostrel::ScaleDirection direction = {true, true, true};
         /// Bone name to new length in metres.
         std::map<std::string, float> boneLengths;
         /// Special-point name to new position.
         std::map<std::string, osg::Vec3f> pointMoves;
         /// Body measures to reach, by key (MeasureTargetSolver), after the
         /// volumes; a mass asked for is also the weight saved.
         std::map<std::string, double> targets;
      };

      enum Conversion
      {
         NOT_REQUESTED,
         CONVERTED,
         /// Only a RAMSIS skeleton can be retargeted; the figure was kept.
         NOT_RAMSIS,
         CONVERSION_FAILED
      };

      /// What happened. Names the figure lacks are listed, and then no step
      /// after the conversion was run, so that a mistyped name never gives a
      /// half-adapted figure.
      struct Outcome
      {
         Conversion conversion = NOT_REQUESTED;
         std::vector<std::string> unknownBones;
         std::vector<std::string> unknownPoints;
         /// Why the height was not set; empty when it was or none was asked.
         std::string heightRefusal;
         /// Why the measure targets were not reached (the figure was left as
         /// the steps before made it, and no step after ran); empty otherwise.
         std::string targetRefusal;
         /// Measuring passes the targets took.
         int targetPasses = 0;
         /// What a step left as it was, or dropped, and why (bones asked no
         /// shorter than they are, special points on cut-off parts).
         std::vector<std::string> notes;

         bool Complete() const;
         /// The refused height and the names the figure lacks, as a message;
         /// empty when there are none.
         std::string DescribeProblems() const;
      };

      /// Progress lines ("Set avatar height ...") go to the stream when given.
      explicit AdaptationPipeline(std::ostream* progress = nullptr);

      Outcome Run(IntelligentAvatar& avatar, const Options& options) const;

      /// Gives a model to the avatar when its skeleton is RAMSIS or KORIMO and
      /// paints its body regions; false (nothing given) otherwise. The shared
      /// skeleton validator describes the model afterwards.
      static bool TakeModel(IntelligentAvatar& avatar, dtAnim::Cal3DModelWrapper* model);
      /// Retargets to the KORIMO skeleton; the validator then describes the
      /// skeleton the avatar holds, whether or not it succeeded.
      static bool Retarget(IntelligentAvatar& avatar);
      /// A percentage as the relative change the scalers take (120 gives 0.2).
      static float RelativeChange(float percentage);

   private:
      void Convert(IntelligentAvatar& avatar, Outcome& outcome) const;
      /// inputVolume: the body volume before any step (0 when no mass is asked).
      bool ReachTargets(IntelligentAvatar& avatar, const Options& options, double inputVolume,
                        Outcome& outcome) const;
      void Note(const char* step) const;

      std::ostream* mProgress;
   };
}

#endif
