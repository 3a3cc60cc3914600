/*
 * Makes figures from a loaded population, each an id with a value for every target key of the
 * solver. A figure fixes stature at given percentiles, or fixes the chosen keys at the points
 * BoundaryManikins places, or is a random draw. For the first two, Conditional fills every key
 * with the conditional means given the fixed ones. Load must succeed first: it checks that each
 * target key has a survey measure in the population, which Index relies on. WriteTable writes the
 * figures as a table that PopulationRun can run.
 */
#include "PopulationTargets.h"

#include "Csv.h"

#include <Morvex/MeasureTargetSolver.h>
#include <Ostrel/BoundaryManikins.h>
#include <Ostrel/SurveyMeasure.h>

#include <cstdio>
#include <filesystem>
#include <ostream>

namespace
{
   // A value wider than the 32-byte buffer is cut short by snprintf.
   std::string Number(double value, const char* format)
   {
      char text[32];
      std::snprintf(text, sizeof text, format, value);
      return text;
   }

   /// "p5", "p2.5": the shortest text of a percentage.
   std::string PercentileId(double percent)
   {
      // %g drops trailing zeros: 2.5 gives "p2.5", 50 gives "p50".
      return "p" + Number(percent, "%g");
   }

   // Pads number to as many digits as last has: ("s", 7, 120) gives "s007", so the ids sort in
   // order.
   std::string Numbered(const char* prefix, std::size_t number, std::size_t last)
   {
      const std::string digits = std::to_string(last);
      std::string text = std::to_string(number);
      return prefix + std::string(digits.size() - text.size(), '0') + text;
   }
}

// On failure the message lists the available populations. Every target key must then map to a
// survey measure the population holds.
bool PopulationTargets::Load(const std::string& name, std::string& error)
{
   std::string problem;
   if (!mPopulation.Load(Ostrel::Population::GetPath(name), problem))
   {
      std::string names;
      for (const std::string& available : Ostrel::Population::GetAvailable())
      {
         names += (names.empty() ? "" : ", ") + available;
      }
      error = "no population " + name + " (" + problem + "); the populations are " +
              (names.empty() ? std::string("none") : names);
      return false;
   }
   for (const std::string& key : Morvex::MeasureTargetSolver::GetTargetKeys())
   {
      const Ostrel::SurveyMeasure* measure = Ostrel::FindSurveyMeasure(key);
      if (measure == nullptr || mPopulation.FindMeasure(measure->survey) < 0)
      {
         error = "the population " + name + " has no measure for " + key;
         return false;
      }
   }
   return true;
}

// Dereferences and casts without testing; Load's check of every target key is what makes that hold
// for those keys.
std::size_t PopulationTargets::Index(const std::string& key) const
{
   return std::size_t(mPopulation.FindMeasure(Ostrel::FindSurveyMeasure(key)->survey));
}

// Appends one figure holding the conditional mean of every target key given the fixed measures,
// keyed by population index. It fails, adding nothing, when the means cannot be computed.
bool PopulationTargets::Conditional(const std::string& id, const std::map<std::size_t, double>& given,
                                    std::vector<Figure>& figures, std::string& error) const
{
   const std::vector<std::string>& keys = Morvex::MeasureTargetSolver::GetTargetKeys();
   std::vector<std::size_t> wanted;
   for (const std::string& key : keys)
   {
      wanted.push_back(Index(key));
   }
   std::vector<double> means;
   if (!mPopulation.GetConditionalMeans(given, wanted, means))
   {
      error = "the given measures' correlations are singular";
      return false;
   }
   Figure figure;
   figure.id = id;
   for (std::size_t k = 0; k < keys.size(); ++k)
   {
      figure.targets[keys[k]] = means[k];
   }
   figures.push_back(figure);
   return true;
}

bool PopulationTargets::Complete(std::map<std::string, double>& targets, std::string& error) const
{
   std::map<std::size_t, double> given;
   for (const auto& target : targets)
   {
      given[Index(target.first)] = target.second;
   }
   std::vector<Figure> figures;
   if (!Conditional("", given, figures, error))
   {
      return false;
   }
   targets = figures.front().targets;
   return true;
}

// Percentiles win over --boundary, which wins over a random sample.
bool PopulationTargets::MakeFigures(const CommandLine& line, std::vector<Figure>& figures, std::string& error) const
{
   figures.clear();
   if (!line.percentiles.empty())
   {
      return MakePercentiles(line, figures, error);
   }
   if (line.boundary > 0)
   {
      return MakeBoundary(line, figures, error);
   }
   MakeSample(line, figures);
   return true;
}

// Each percentile fixes only stature, at that percentile of the population; the other keys follow
// from it.
bool PopulationTargets::MakePercentiles(const CommandLine& line, std::vector<Figure>& figures,
                                        std::string& error) const
{
   const std::size_t stature = Index("stature");
   for (double percent : line.percentiles)
   {
      if (!Conditional(PercentileId(percent), {{stature, mPopulation.GetPercentile(stature, percent)}}, figures, error))
      {
         return false;
      }
   }
   return true;
}

// Each point gives values for line.keys in order. Point 0 is named centre and the rest b1 onward:
// nine points give centre and b1 to b8, padded to the width of 8.
bool PopulationTargets::MakeBoundary(const CommandLine& line, std::vector<Figure>& figures, std::string& error) const
{
   std::vector<std::size_t> keys;
   for (const std::string& key : line.keys)
   {
      keys.push_back(Index(key));
   }
   std::vector<std::vector<double>> points;
   if (!Ostrel::BoundaryManikins::Make(mPopulation, keys, std::size_t(line.boundary), line.coverage, points, error))
   {
      return false;
   }
   for (std::size_t p = 0; p < points.size(); ++p)
   {
      std::map<std::size_t, double> given;
      for (std::size_t k = 0; k < keys.size(); ++k)
      {
         given[keys[k]] = points[p][k];
      }
      if (!Conditional(p == 0 ? std::string("centre") : Numbered("b", p, points.size() - 1), given, figures, error))
      {
         return false;
      }
   }
   return true;
}

// Draws line.sample persons with line.seed; each person's values follow the target keys' order.
// Ids are padded to the count: 120 persons give s001 to s120.
void PopulationTargets::MakeSample(const CommandLine& line, std::vector<Figure>& figures) const
{
   const std::vector<std::string>& keys = Morvex::MeasureTargetSolver::GetTargetKeys();
   std::vector<std::size_t> measures;
   for (const std::string& key : keys)
   {
      measures.push_back(Index(key));
   }
   const auto persons = mPopulation.Draw(measures, std::size_t(line.sample), line.seed);
   for (std::size_t p = 0; p < persons.size(); ++p)
   {
      Figure figure;
      figure.id = Numbered("s", p + 1, persons.size());
      for (std::size_t k = 0; k < keys.size(); ++k)
      {
         figure.targets[keys[k]] = persons[p][k];
      }
      figures.push_back(figure);
   }
}

void PopulationTargets::WriteTable(const std::vector<Figure>& figures, const CommandLine& line, std::ostream& out)
{
   const std::vector<std::string>& keys = Morvex::MeasureTargetSolver::GetTargetKeys();
   Csv::Record header = {"id", "input", "convert"};
   header.insert(header.end(), keys.begin(), keys.end());
   // A weight given is the input's, from which mass follows its volume.
   const bool weighed = line.options.weight > 0.0f;
   if (weighed)
   {
      header.push_back("weight");
   }
   out << Csv::Format(header) << "\n";
   std::error_code ignored;
   // The input is made absolute, so PopulationRun's resolution against the table's folder leaves
   // it as it is.
   const std::string input = std::filesystem::absolute(line.input, ignored).lexically_normal().string();
   for (const Figure& figure : figures)
   {
      // Every figure shares the same input and convert choice. at() relies on each figure holding
      // every target key, which each way of making figures here ensures.
      Csv::Record record = {figure.id, input, line.convert ? "yes" : "no"};
      for (const std::string& key : keys)
      {
         // Micrometres and milligrams: the table's rounding stays far inside
         // the solver's tolerances.
         record.push_back(Number(figure.targets.at(key), "%.6f"));
      }
      if (weighed)
      {
         record.push_back(Number(line.options.weight, "%g"));
      }
      out << Csv::Format(record) << "\n";
   }
}
