#ifndef ZEMBRIN_ADAPT_COMMANDLINE_H
#define ZEMBRIN_ADAPT_COMMANDLINE_H

#include <Cal3DIO/PartSaver.h>
#include <Morvex/AdaptationPipeline.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// Everything the program was asked to do, read from its arguments.
struct CommandLine
{
   enum Mode
   {
      ADAPT_ONE,
      ADAPT_TABLE,
      MERGE,
      /// Adapt the rows a table run sends on standard input (RowWorker).
      ROW_WORKER,
      HELP,
      VERSION,
      /// Figures of a population (percentiles, boundary cases or a sample):
      /// their targets as a table, run when an output folder is given.
      POPULATION
   };

   Mode mode = ADAPT_ONE;

   // One figure.
   std::string input;
   std::string output;
   /// Retarget to the KORIMO skeleton: a RAMSIS export right after its
   /// conversion (as the editor asks when opening one), a RAMSIS character
   /// XML in the pipeline's conversion step.
   bool convert = false;
   Morvex::AdaptationPipeline::Options options;
   bool report = false;
   bool json = false;
   /// Also write the result as binary glTF here (empty: no export).
   std::string gltf;
   /// The format of the saved Cal3D parts (a table run's rows take the run's).
   Cal3DIO::PartFormat format = Cal3DIO::PartFormat::XML;
   /// The face list of an export (empty: HSFaces.txt beside it, else the shipped one).
   std::string faces;

   // A table of figures.
   std::string table;
   std::string outDir;
   int jobs = 0;
   bool resume = false;
   /// Shard index and count; count 0 means the whole table.
   int shardIndex = 0;
   int shardCount = 0;

   std::string mergeDir;

   // The population whose statistics fill in the measures --target leaves
   // open (options.targets), or make the figures of a population run.
   std::string population;
   std::vector<double> percentiles;
   int boundary = 0;
   double coverage = 0.90;
   std::vector<std::string> keys;
   int sample = 0;
   std::uint64_t seed = 1;

   /// Set by a table run for the process of one row: where its output and
   /// its result record go.
   std::string logFile;
   std::string statusFile;
   bool rowWorker = false;

   /// Reads the arguments (without the program name). False, with the reason
   /// in error, for a usage error.
   bool Parse(const std::vector<std::string>& arguments, std::string& error);

   /// The help text, with examples.
   static const char* Usage();

private:
   bool ParsePopulation(int forms, const std::vector<std::string>& inputs, std::string& error);
};

#endif
