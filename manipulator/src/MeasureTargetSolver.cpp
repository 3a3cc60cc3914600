#include <Morvex/MeasureTargetSolver.h>

#include <algorithm>

namespace Morvex
{
   const std::vector<std::string>& MeasureTargetSolver::GetTargetKeys()
   {
      static const std::vector<std::string> keys = {"stature",
                                                    "crotch_height",
                                                    "span",
                                                    "shoulder_breadth",
                                                    "chest_circumference",
                                                    "waist_circumference",
                                                    "hip_circumference",
                                                    "mass"};
      return keys;
   }

   bool MeasureTargetSolver::IsTargetKey(const std::string& key)
   {
      const std::vector<std::string>& keys = GetTargetKeys();
      return std::find(keys.begin(), keys.end(), key) != keys.end();
   }
}
