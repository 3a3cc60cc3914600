#ifndef ZEMBRIN_ADAPT_POPULATIONTARGETS_H
#define ZEMBRIN_ADAPT_POPULATIONTARGETS_H

#include "CommandLine.h"

#include <Ostrel/Population.h>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

/// The measures figures are to reach, made from a population's statistics:
/// percentile figures, boundary cases and random persons for a population run,
/// and the measures a single figure's targets leave open.
class PopulationTargets
{
public:
   struct Figure
   {
      std::string id;
      /// Measure key to value, for every key the solver reaches.
      std::map<std::string, double> targets;
   };

   /// Reads the named population; false, with the reason, when there is none.
   bool Load(const std::string& name, std::string& error);
   const Ostrel::Population& GetPopulation() const { return mPopulation; }

   /// The population run's figures as the command line asks for them.
   bool MakeFigures(const CommandLine& line, std::vector<Figure>& figures, std::string& error) const;

   /// Fills in every target key not given with its mean given those that are.
   bool Complete(std::map<std::string, double>& targets, std::string& error) const;

   /// The population index of a measure key.
   std::size_t Index(const std::string& key) const;

   /// The figures as a table that --table reads: id, input, convert, one
   /// column per target key, and weight when the command line gives the
   /// input's weight (for an input without mass data).
   static void WriteTable(const std::vector<Figure>& figures, const CommandLine& line, std::ostream& out);

private:
   bool MakePercentiles(const CommandLine& line, std::vector<Figure>& figures, std::string& error) const;
   bool MakeBoundary(const CommandLine& line, std::vector<Figure>& figures, std::string& error) const;
   void MakeSample(const CommandLine& line, std::vector<Figure>& figures) const;
   /// A figure whose given measures are fixed and the other targets are
   /// their conditional means.
   bool Conditional(const std::string& id, const std::map<std::size_t, double>& given, std::vector<Figure>& figures,
                    std::string& error) const;

   Ostrel::Population mPopulation;
};

#endif
