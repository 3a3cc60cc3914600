#ifndef OSTREL_SURVEYMEASURE_H
#define OSTREL_SURVEYMEASURE_H

#include <string>
#include <vector>

namespace Ostrel
{
   /// One of our body measures (its key as ZembrinInfo --measure --json names
   /// it) and the survey measure of the population files that stands for it.
   struct SurveyMeasure
   {
      std::string key;
      std::string survey;
      /// How the survey takes it where that differs from how we measure.
      std::string note;
   };

   /// The one table from our measure keys to the ANSUR II measures.
   const std::vector<SurveyMeasure>& GetSurveyMeasures();
   /// The entry of a measure key, or null.
   const SurveyMeasure* FindSurveyMeasure(const std::string& key);
}

#endif
