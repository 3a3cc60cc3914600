#ifndef MORVEX_MEASURETARGETSOLVER_H
#define MORVEX_MEASURETARGETSOLVER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   /// Changes a figure until it measures what was asked: stature, crotch
   /// height, span, shoulder breadth, chest, waist and hip circumference and
   /// mass, any subset, in metres and kilograms.
   ///
   /// Each asked measure has a control of the figure that acts mainly on it:
   /// overall scale (stature), the legs against trunk and head at constant
   /// stature (crotch height), the arms beyond the shoulder joints (span), the
   /// shoulders moved out or in above the armpits (shoulder breadth), the
   /// torso's cross-sections as a smooth profile along its axis through chest,
   /// waist and hip level (the three girths) and the body's depth (mass, as
   /// weight times volume over the input's volume). Every control is a smooth
   /// deformation of the posed figure, joints and vertices alike, so vertices
   /// that lie on one point stay on it: seams stay closed. Controls of
   /// measures not asked stay as they are, so those keep the input's
   /// proportions. Gauss-Newton steps on the measured posed figure (a
   /// finite-difference Jacobian, then Broyden updates), each pass measured on
   /// a copy deformed from the pristine figure.
   class MeasureTargetSolver
   {
   public:
      /// The measures it reaches, by key (those of FigureMeasurement::GetKey).
      static const std::vector<std::string>& GetTargetKeys();
      static bool IsTargetKey(const std::string& key);

      /// weight: the figure's weight in kilograms as it is now; not positive
      /// when unknown, and then no mass can be asked. Mass is that weight
      /// times the body volume over the figure's (FigureMeasurement's).
      MeasureTargetSolver(dtAnim::Cal3DModelWrapper* model, double weight);
      ~MeasureTargetSolver();

      /// Changes the model to the targets (keys of GetTargetKeys), each
      /// within 1 mm (lengths) or 0.5 % (girths, mass), seams under 0.1 mm.
      /// False, with the reason naming the measures, when they cannot be
      /// reached together; the model is then left as it was.
      bool Solve(const std::map<std::string, double>& targets);
      const std::string& GetProblem() const { return mProblem; }
      /// Measuring passes of the last Solve.
      int GetPasses() const { return mPasses; }
      /// What the figure measures after the last Solve, by key (seam_gap too).
      const std::map<std::string, double>& GetReached() const { return mReached; }

   private:
      class Body;

      bool Fail(const std::string& problem);
      /// Targets that contradict each other whatever the figure, as a message.
      static std::string Conflicts(const std::map<std::string, double>& targets);
      /// Newton steps from x until the values meet the goals; x and values
      /// end as the last pass left them.
      template <class Measure>
      bool Iterate(const std::vector<int>& active, const std::vector<double>& goal, double* x,
                   std::vector<double>& values, Measure measure);

      dtAnim::Cal3DModelWrapper* mModel;
      double mWeight;
      std::string mProblem;
      int mPasses;
      std::map<std::string, double> mReached;
   };
}

#endif
