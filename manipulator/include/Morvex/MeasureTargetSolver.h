#ifndef MORVEX_MEASURETARGETSOLVER_H
#define MORVEX_MEASURETARGETSOLVER_H

#include <map>
#include <string>
#include <vector>

namespace Morvex
{
   /// Changes a figure until it measures what was asked: stature, crotch
   /// height, span, shoulder breadth, chest, waist and hip circumference and
   /// mass, any subset, in metres and kilograms.
   class MeasureTargetSolver
   {
   public:
      /// The measures it reaches, by key (those of FigureMeasurement::GetKey).
      static const std::vector<std::string>& GetTargetKeys();
      static bool IsTargetKey(const std::string& key);
   };
}

#endif
