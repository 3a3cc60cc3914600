#ifndef ZEMBRIN_ADAPT_POPULATIONREPORT_H
#define ZEMBRIN_ADAPT_POPULATIONREPORT_H

#include "CommandLine.h"
#include "PopulationTargets.h"

#include <map>
#include <string>
#include <vector>

/// report.html of a population run: one self-contained page (the 3D viewer,
/// three.js included, and every figure's glTF are inside it) that opens
/// without a network. It shows the population's stature and mass with the
/// coverage ellipse and every figure on it, per figure the target and the
/// reached value of every measure, and a 3D view of each figure.
class PopulationReport
{
public:
   PopulationReport(const CommandLine& line, const PopulationTargets& targets);

   /// Reads each adapted figure of the output folder back, measures it,
   /// exports it as DIR/ID/avatar.glb and writes DIR/report.html. False,
   /// with the reason, when the page cannot be written.
   bool Write(const std::vector<PopulationTargets::Figure>& figures, std::string& error);

   /// The page's file name in the output folder.
   static const char* FileName();

private:
   struct Reached
   {
      bool adapted = false;
      std::string problem;
      /// By target key; mass is the weight the figure was saved with.
      std::map<std::string, double> measures;
      std::string glb;
   };

   Reached Measure(const std::string& id) const;
   std::string Scatter(const std::vector<PopulationTargets::Figure>& figures,
                       const std::vector<Reached>& reached) const;
   std::string FigureSection(const PopulationTargets::Figure& figure, const Reached& reached) const;
   std::string Title() const;

   const CommandLine& mLine;
   const PopulationTargets& mTargets;
};

#endif
