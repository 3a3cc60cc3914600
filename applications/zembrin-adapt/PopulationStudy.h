#ifndef ZEMBRIN_ADAPT_POPULATIONSTUDY_H
#define ZEMBRIN_ADAPT_POPULATIONSTUDY_H

#include "CommandLine.h"

/// A population run: the figures' targets from the population's statistics
/// as a table; with an output folder the table is run as --table would run it
/// and described in report.html.
class PopulationStudy
{
public:
   explicit PopulationStudy(const CommandLine& line);

   /// 0 when the table was written (and every figure adapted), 1 when a
   /// figure failed or a file could not be written, 2 for a population or
   /// a choice of figures that makes no sense.
   int Run();

private:
   const CommandLine& mLine;
};

#endif
