/*
 * Pairs each of our measure keys with a body survey's column name and a note on how the survey
 * measures it differently; the note is empty where they agree. FindSurveyMeasure looks a key up in
 * this fixed table.
 */
#include <Ostrel/SurveyMeasure.h>

namespace Ostrel
{
   const std::vector<SurveyMeasure>& GetSurveyMeasures()
   {
      // Built once, on the first call; every later call returns the same table.
      static const std::vector<SurveyMeasure> table = {
         {"stature", "stature", ""},
         {"mass", "weightkg", "weighed; ours is estimated from the body volume"},
         {"shoulder_height", "acromialheight", ""},
         {"crotch_height", "crotchheight", ""},
         {"knee_height", "kneeheightmidpatella", "to the middle of the kneecap; ours to the knee joint"},
         {"span", "span", ""},
         {"shoulder_breadth", "biacromialbreadth", "between the acromions; ours between the shoulder joints"},
         {"hip_breadth", "hipbreadth", "standing; ours at the hip joints"},
         {"chest_circumference", "chestcircumference", ""},
         {"waist_circumference", "waistcircumference", "at the navel (omphalion); ours at the natural waist"},
         {"hip_circumference", "buttockcircumference", "at the buttocks' greatest protrusion; ours at the hip joints"},
      };
      return table;
   }

   // Linear search; returns nullptr for an unknown key. The pointer stays valid for the rest of
   // the program because the table is a function static.
   const SurveyMeasure* FindSurveyMeasure(const std::string& key)
   {
      for (const SurveyMeasure& measure : GetSurveyMeasures())
      {
         if (measure.key == key)
         {
            return &measure;
         }
      }
      return nullptr;
   }
}
