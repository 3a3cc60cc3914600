/*
 * Turns the program's argument list into the CommandLine fields and the adaptation pipeline
 * options, and picks the run mode. Parse walks the arguments once. Flags set booleans, valued
 * options look up a reader in a table that both checks the text and stores it, and any other word
 * is collected as an input file. After the walk the mode is chosen in a fixed order: row worker,
 * merge, population, table, then single figure. ParsePopulation makes the checks that belong only
 * to population runs, and each small reader above returns false on bad text so Parse can name the
 * option and what it expects.
 */
#include "CommandLine.h"

#include "RowWorker.h"

#include <Kelvo/StringUtils.h>

#include <Morvex/MeasureTargetSolver.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace
{
   // Usage returns this text unchanged. Options that Parse accepts but this text does not list are
   // --log, --status-file, --report, --json and the row-worker option.
   const char* const USAGE =
      "Usage:\n"
      "  zembrin-adapt INPUT [OPTIONS] -o OUTPUT.xml\n"
      "  zembrin-adapt --table PEOPLE.csv --out-dir DIR [-j N] [--resume] [--shard I/N]\n"
      "  zembrin-adapt --merge DIR\n"
      "  zembrin-adapt INPUT --population NAME (--percentiles P,... | --boundary N --key K,K\n"
      "      [--coverage C] | --sample N [--seed S]) [--out-dir DIR | -o TABLE.csv]\n"
      "\n"
      "Adapts a figure (a Cal3D character XML or a RAMSIS export .exp) and saves it as\n"
      "the editor does: the character XML, its skeleton, meshes, materials and the\n"
      "_ZembrinInfo.xml with weight, height and special points.\n"
      "\n"
      "Figure options (each applied only when given, in this order):\n"
      "  --convert              retarget a RAMSIS skeleton to the KORIMO skeleton\n"
      "  --height M             body height in metres; the figure is scaled as a whole\n"
      "  --total-volume F       body volume factor (1.10 = 10 % more volume)\n"
      "  --torso-volume F       torso volume factor\n"
      "  --torso-region R       upper, lower or whole (default whole)\n"
      "  --torso-axes AXES      the axes the torso grows along, letters of xyz (default xyz)\n"
      "  --cut BONE=M           new length of the bone's segment (from its parent's joint\n"
      "                         to its joint) in metres; a shorter one cuts the limb\n"
      "                         there; repeatable\n"
      "  --point NAME=X,Y,Z     new special-point position in metres; repeatable\n"
      "  --weight KG            body weight saved with the figure; without --total-volume\n"
      "                         the body volume also becomes the input's times KG over\n"
      "                         the input's weight, when that is known\n"
      "  --target KEY=V,...     body measures to reach, any of stature, crotch_height,\n"
      "                         span, shoulder_breadth, chest_circumference,\n"
      "                         waist_circumference, hip_circumference (metres) and\n"
      "                         mass (kg); repeatable. Measures not given keep the\n"
      "                         input's proportions, or with --population take their\n"
      "                         mean given the ones that are. Mass scales the input's\n"
      "                         weight (its mass data, or --weight) by the body volume\n"
      "  -o, --output FILE      the character XML to write; the other files go beside it\n"
      "  --gltf FILE            also write the result as binary glTF 2.0 (for Blender,\n"
      "                         three.js, game engines)\n"
      "  --format F             xml (default) or binary: the Cal3D skeleton, meshes and\n"
      "                         materials as .xsf/.xmf/.xrf or as .csf/.cmf/.crf; the\n"
      "                         character XML and the extra data are the same either way\n"
      "  --faces FILE           the face list of an export (default: the HSFaces.txt\n"
      "                         beside it, else the one in zembrin_data)\n"
      "\n"
      "Tables:\n"
      "  --table FILE           one figure per row; columns named like the long options\n"
      "                         (height, total-volume, torso-volume, torso-region,\n"
      "                         torso-axes, cut, point, weight, convert) plus id (the\n"
      "                         output folder's name) and input (relative to the table's\n"
      "                         folder); several cuts or points in one cell are separated\n"
      "                         by ';', convert is yes or no, an empty cell is not applied;\n"
      "                         columns named by measure keys (stature, mass, ...) are\n"
      "                         the row's --target\n"
      "  --out-dir DIR          DIR/ID/avatar.xml per row, DIR/summary.csv, DIR/logs/ID.txt\n"
      "  -j, --jobs N           rows adapted at once, by as many worker processes that\n"
      "                         read each input once (default: the number of processors)\n"
      "  --resume               skip rows whose output folder is complete\n"
      "  --shard I/N            only the rows whose index is I modulo N (0 <= I < N); the\n"
      "                         summary is DIR/summary-shard-I-of-N.csv. Without it, a\n"
      "                         Slurm array task takes SLURM_ARRAY_TASK_ID and\n"
      "                         SLURM_ARRAY_TASK_COUNT\n"
      "  --merge DIR            joins the shard summaries of DIR into DIR/summary.csv\n"
      "\n"
      "Populations (statistics in zembrin_data/population: ansur2-female, ansur2-male):\n"
      "  --population NAME      whose statistics fill in the measures not given\n"
      "  --percentiles P,...    one figure per percentile of stature, the other measures\n"
      "                         their mean given that stature\n"
      "  --boundary N           N boundary cases on the ellipse (ellipsoid) holding the\n"
      "                         coverage of the key measures, and one at its centre\n"
      "  --coverage C           the share of the population inside it (default 0.90)\n"
      "  --key K,K,...          the key measures of the boundary cases\n"
      "  --sample N             N persons drawn from the population\n"
      "  --seed S               the sample's seed: the same seed gives the same persons\n"
      "                         (default 1)\n"
      "  The figures are made from INPUT (with --convert when given). Their targets go\n"
      "  to a table with the columns id, input, convert and the measure keys: to -o FILE,\n"
      "  or else standard output; with --out-dir DIR to DIR/targets.csv, which is then\n"
      "  run as --table (-j, --resume and shards too) and described in DIR/report.html\n"
      "\n"
      "  -h, --help             this text\n"
      "  --version              the program's version\n"
      "\n"
      "Exit status: 0 done, 1 an input could not be adapted (nothing written for it),\n"
      "2 usage error.\n"
      "\n"
      "Examples:\n"
      "  zembrin-adapt Adult175.exp --convert --height 1.85 --weight 81.5 -o out/avatar.xml\n"
      "  zembrin-adapt avatar.xml --torso-volume 1.2 --torso-region upper --torso-axes xz \\\n"
      "      --cut LeftWrist_j=0.05 --point Mouth=0.1,-0.05,0.6 -o thin/avatar.xml\n"
      "  zembrin-adapt --table people.csv --out-dir adapted -j 4\n"
      "  zembrin-adapt --table people.csv --out-dir adapted --resume\n"
      "  zembrin-adapt Adult175.exp --convert --target stature=1.80,span=1.85,mass=82 -o out/avatar.xml\n"
      "  zembrin-adapt avatar.xml --population ansur2-male --target stature=1.90 -o tall/avatar.xml\n"
      "  zembrin-adapt avatar.xml --population ansur2-female --percentiles 5,50,95 --out-dir women\n"
      "  zembrin-adapt avatar.xml --population ansur2-male --boundary 8 --coverage 0.90 \\\n"
      "      --key stature,mass --out-dir boundary\n"
      "  zembrin-adapt avatar.xml --population ansur2-male --sample 100 --seed 7 -o people.csv\n";

   /// A positive number that stays finite as a float (1e300 does not).
   bool ReadPositive(const std::string& text, float& value)
   {
      double number = 0.0;
      // The float conversion is checked because the options hold floats. Text that ReadNumber
      // rejects, zero, a negative number or NaN leaves value untouched and returns false.
      if (!Kelvo::ReadNumber(text, number) || number <= 0.0 || !std::isfinite(float(number)))
      {
         return false;
      }
      value = float(number);
      return true;
   }

   /// A volume factor as the percentage the pipeline takes.
   bool ReadFactor(const std::string& text, float& percentage)
   {
      double factor = 0.0;
      // The product is checked as a float for the same reason as in ReadPositive; "1.10" becomes
      // 110 and "0.5" becomes 50.
      if (!Kelvo::ReadNumber(text, factor) || factor <= 0.0 || !std::isfinite(float(factor * 100.0)))
      {
         return false;
      }
      percentage = float(factor * 100.0);
      return true;
   }

   bool ReadInteger(const std::string& text, int& value)
   {
      char* end = nullptr;
      const long number = std::strtol(text.c_str(), &end, 10);
      // Empty text, trailing characters as in "12a", negatives and counts over a million are all
      // rejected, so the cast to int cannot overflow.
      if (text.empty() || *end != '\0' || number < 0 || number > 1000000)
      {
         return false;
      }
      value = int(number);
      return true;
   }

   bool SplitAssignment(const std::string& text, std::string& name, std::string& value)
   {
      // Splits at the first '=', so "a=b=c" gives name a and value b=c. A leading '=' leaves no
      // name and fails, while an empty value is left for the caller's reader to judge.
      const std::string::size_type equals = text.find('=');
      if (equals == std::string::npos || equals == 0)
      {
         return false;
      }
      name = text.substr(0, equals);
      value = text.substr(equals + 1);
      return true;
   }

   bool ReadPoint(const std::string& text, std::string& name, osg::Vec3f& position)
   {
      std::string coordinates;
      if (!SplitAssignment(text, name, coordinates))
      {
         return false;
      }
      double values[3];
      std::string::size_type start = 0;
      for (int i = 0; i < 3; ++i)
      {
         // The first two coordinates end at a comma and the last runs to the end of the text. So
         // "Mouth=0.1,-0.05,0.6" gives 0.1, -0.05 and 0.6, while "P=1,2" fails because the second
         // comma is missing.
         const std::string::size_type comma = i < 2 ? coordinates.find(',', start) : coordinates.size();
         if (comma == std::string::npos || !Kelvo::ReadNumber(coordinates.substr(start, comma - start), values[i]))
         {
            return false;
         }
         start = comma + 1;
      }
      // Nothing is written to position unless all three numbers were read.
      position.set(float(values[0]), float(values[1]), float(values[2]));
      return true;
   }

   bool ReadAxes(const std::string& text, Ostrel::ScaleDirection& direction)
   {
      // Starts from no axes so that only the letters given are set.
      direction = {false, false, false};
      for (char axis : text)
      {
         // Any letter other than x or y refers to z here, but the next test rejects it before the
         // flag is set. A repeated letter fails because its flag is already true, so "xz" sets x
         // and z while "xx" fails.
         bool& flag = axis == 'x' ? direction.x : axis == 'y' ? direction.y : direction.z;
         if ((axis != 'x' && axis != 'y' && axis != 'z') || flag)
         {
            return false;
         }
         flag = true;
      }
      // Empty text sets no axis and is rejected.
      return !text.empty();
   }

   bool ReadRegion(const std::string& text, Ostrel::TORSO_REGION& region)
   {
      // Matching is exact and case-sensitive, and the word whole selects TORSO_TOTAL.
      static const std::map<std::string, Ostrel::TORSO_REGION> regions = {
         {"upper", Ostrel::TORSO_UPPER}, {"lower", Ostrel::TORSO_LOWER}, {"whole", Ostrel::TORSO_TOTAL}};
      const auto found = regions.find(text);
      if (found == regions.end())
      {
         return false;
      }
      region = found->second;
      return true;
   }

   std::vector<std::string> SplitCommas(const std::string& text)
   {
      std::vector<std::string> items;
      std::string::size_type start = 0;
      // The loop runs while start can still equal the size, so empty pieces are kept. "a,,b" gives
      // a, "" and b; "a," gives a and ""; and "" gives one empty string. Each caller's reader must
      // then deal with those.
      while (start <= text.size())
      {
         // find returns npos after the last comma, and min turns that into the end of the text.
         const std::string::size_type comma = std::min(text.find(',', start), text.size());
         items.push_back(text.substr(start, comma - start));
         start = comma + 1;
      }
      return items;
   }

   /// KEY=VALUE,... of measures the solver reaches, each key once.
   bool ReadTargets(const std::string& text, std::map<std::string, double>& targets)
   {
      for (const std::string& item : SplitCommas(text))
      {
         std::string key, value;
         double number = 0.0;
         // !(number > 0.0) also rejects NaN. emplace fails for a key already in the map, which
         // also holds the targets from earlier --target options, so stature given in two --target
         // options is an error.
         if (!SplitAssignment(item, key, value) || !Morvex::MeasureTargetSolver::IsTargetKey(key) ||
             !Kelvo::ReadNumber(value, number) || !(number > 0.0) || !targets.emplace(key, number).second)
         {
            return false;
         }
      }
      return true;
   }

   bool ReadPercentiles(const std::string& text, std::vector<double>& percentiles)
   {
      for (const std::string& item : SplitCommas(text))
      {
         double percent = 0.0;
         // Both 0 and 100 are excluded. Values are appended, so repeated --percentiles options add
         // up: 5,50 followed by 95 gives three figures.
         if (!Kelvo::ReadNumber(item, percent) || !(percent > 0.0 && percent < 100.0))
         {
            return false;
         }
         percentiles.push_back(percent);
      }
      return true;
   }

   bool ReadKeys(const std::string& text, std::vector<std::string>& keys)
   {
      // Replaces any keys from an earlier --key instead of adding to them.
      keys = SplitCommas(text);
      for (std::size_t i = 0; i < keys.size(); ++i)
      {
         // Each key is compared only with the ones before it, so "stature,mass,stature" fails at
         // the third item.
         if (!Morvex::MeasureTargetSolver::IsTargetKey(keys[i]) ||
             std::find(keys.begin(), keys.begin() + i, keys[i]) != keys.begin() + i)
         {
            return false;
         }
      }
      return true;
   }

   bool ReadSeed(const std::string& text, std::uint64_t& seed)
   {
      char* end = nullptr;
      seed = std::strtoull(text.c_str(), &end, 10);
      // A leading '-' is refused because strtoull would accept it and negate the number into a
      // large unsigned value.
      return !text.empty() && text[0] != '-' && *end == '\0';
   }

   bool ReadFormat(const std::string& text, Cal3DIO::PartFormat& format)
   {
      if (text != "xml" && text != "binary")
      {
         return false;
      }
      format = text == "xml" ? Cal3DIO::PartFormat::XML : Cal3DIO::PartFormat::BINARY;
      return true;
   }

   bool ReadShard(const std::string& text, int& index, int& count)
   {
      const std::string::size_type slash = text.find('/');
      // "1/4" gives index 1 of 4, while "4/4" and "0/0" fail. ReadInteger has already refused
      // negatives, so 0 <= index < count holds on success.
      return slash != std::string::npos && ReadInteger(text.substr(0, slash), index) &&
             ReadInteger(text.substr(slash + 1), count) && count > 0 && index < count;
   }
}

const char* CommandLine::Usage()
{
   return USAGE;
}

bool CommandLine::Parse(const std::vector<std::string>& arguments, std::string& error)
{
   // o is an alias so that the reader lambdas below can write straight into the pipeline options.
   Morvex::AdaptationPipeline::Options& o = options;
   typedef std::function<bool(const std::string&)> Reader;
   // Each option with a value, and what makes that value valid.
   const std::map<std::string, std::pair<Reader, const char*>> valued = {
      {"--height", {[&](const std::string& v) { return ReadPositive(v, o.height); }, "a height in metres"}},
      {"--weight", {[&](const std::string& v) { return ReadPositive(v, o.weight); }, "a weight in kilograms"}},
      {"--total-volume", {[&](const std::string& v) { return ReadFactor(v, o.totalVolume); }, "a factor such as 1.10"}},
      {"--torso-volume", {[&](const std::string& v) { return ReadFactor(v, o.torsoVolume); }, "a factor such as 1.20"}},
      {"--torso-region", {[&](const std::string& v) { return ReadRegion(v, o.torsoRegion); }, "upper, lower or whole"}},
      {"--torso-axes", {[&](const std::string& v) { return ReadAxes(v, o.direction); }, "letters of xyz, such as xz"}},
      {"--cut",
       {[&](const std::string& v) {
           std::string bone, text;
           float length = 0.0f;
           // The length goes through ReadPositive, so it must be positive and finite as a float. A
           // repeated bone fails because emplace does not replace an existing entry.
           return SplitAssignment(v, bone, text) && ReadPositive(text, length) &&
                  o.boneLengths.emplace(bone, length).second;
        },
        "BONE=LENGTH in metres, each bone once"}},
      {"--point",
       {[&](const std::string& v) {
           std::string name;
           osg::Vec3f position;
           // As with --cut, each point name is accepted only once.
           return ReadPoint(v, name, position) && o.pointMoves.emplace(name, position).second;
        },
        "NAME=X,Y,Z in metres, each point once"}},
      {"-o", {[&](const std::string& v) { output = v; return !v.empty(); }, "a file name"}},
      {"--output", {[&](const std::string& v) { output = v; return !v.empty(); }, "a file name"}},
      {"--gltf", {[&](const std::string& v) { gltf = v; return !v.empty(); }, "a file name"}},
      {"--format", {[&](const std::string& v) { return ReadFormat(v, format); }, "xml or binary"}},
      {"--faces", {[&](const std::string& v) { faces = v; return !v.empty(); }, "a face list file"}},
      {"--table", {[&](const std::string& v) { table = v; return !v.empty(); }, "a CSV file"}},
      {"--out-dir", {[&](const std::string& v) { outDir = v; return !v.empty(); }, "a folder"}},
      {"-j", {[&](const std::string& v) { return ReadInteger(v, jobs) && jobs > 0; }, "a number of processes"}},
      {"--jobs", {[&](const std::string& v) { return ReadInteger(v, jobs) && jobs > 0; }, "a number of processes"}},
      {"--shard", {[&](const std::string& v) { return ReadShard(v, shardIndex, shardCount); }, "I/N with 0 <= I < N"}},
      {"--merge", {[&](const std::string& v) { mergeDir = v; return !v.empty(); }, "a folder"}},
      {"--log", {[&](const std::string& v) { logFile = v; return !v.empty(); }, "a file name"}},
      {"--status-file", {[&](const std::string& v) { statusFile = v; return !v.empty(); }, "a file name"}},
      {"--target",
       {[&](const std::string& v) { return ReadTargets(v, o.targets); },
        "KEY=VALUE,... with keys of stature, crotch_height, span, shoulder_breadth, chest_circumference, "
        "waist_circumference, hip_circumference, mass (each once) and positive values"}},
      {"--population", {[&](const std::string& v) { population = v; return !v.empty(); }, "a population name"}},
      {"--percentiles", {[&](const std::string& v) { return ReadPercentiles(v, percentiles); },
                         "percentages between 0 and 100, such as 5,50,95"}},
      {"--boundary", {[&](const std::string& v) { return ReadInteger(v, boundary) && boundary > 0; },
                      "a number of boundary cases"}},
      {"--coverage", {[&](const std::string& v) { return Kelvo::ReadNumber(v, coverage) && coverage > 0.0 &&
                                                          coverage < 1.0; }, "a share between 0 and 1, such as 0.90"}},
      {"--key", {[&](const std::string& v) { return ReadKeys(v, keys); }, "measure keys such as stature,mass"}},
      {"--sample", {[&](const std::string& v) { return ReadInteger(v, sample) && sample > 0; }, "a number of persons"}},
      {"--seed", {[&](const std::string& v) { return ReadSeed(v, seed); }, "a whole number"}},
   };
   // Flags take no value. The row-worker flag's spelling comes from RowWorker::OPTION.
   const std::map<std::string, bool*> flags = {
      {"--convert", &convert}, {"--resume", &resume}, {"--report", &report}, {"--json", &json},
      {RowWorker::OPTION, &rowWorker}};

   std::vector<std::string> inputs;
   for (std::size_t i = 0; i < arguments.size(); ++i)
   {
      std::string name = arguments[i];
      // Help and version take effect at once, even over later arguments that would fail, because
      // the loop returns before reading them.
      if (name == "-h" || name == "--help" || name == "--version")
      {
         mode = name == "--version" ? VERSION : HELP;
         return true;
      }
      // An empty argument, one without a leading '-', and "-" alone are all taken as input names.
      if (name.empty() || name[0] != '-' || name == "-")
      {
         inputs.push_back(name);
         continue;
      }
      std::string value;
      bool inlineValue = false;
      const std::string::size_type equals = name.find('=');
      // Only long options take the --name=value form. "--height=1.8" splits into --height and 1.8,
      // while "-o=x" stays whole and is reported as unknown.
      if (name.compare(0, 2, "--") == 0 && equals != std::string::npos)
      {
         value = name.substr(equals + 1);
         name = name.substr(0, equals);
         inlineValue = true;
      }
      const auto flag = flags.find(name);
      // A flag written with a value, such as --convert=yes, is not treated as a flag. It falls
      // through to the valued table, is not found there and is reported as unknown.
      if (flag != flags.end() && !inlineValue)
      {
         *flag->second = true;
         continue;
      }
      const auto option = valued.find(name);
      if (option == valued.end())
      {
         error = "unknown option " + arguments[i];
         return false;
      }
      if (!inlineValue)
      {
         if (i + 1 >= arguments.size())
         {
            error = name + " needs " + option->second.second;
            return false;
         }
         // The next argument is the value whatever it looks like. In "--height -1", "-1" reaches
         // ReadPositive and fails there instead of being read as an option.
         value = arguments[++i];
      }
      // A failing reader ends the parse with an error that names the option, the value given and
      // the form expected.
      if (!option->second.first(value))
      {
         error = name + " " + value + ": expected " + option->second.second;
         return false;
      }
   }

   // Row-worker mode comes first and skips every later check, then --merge; neither needs an input
   // or an output.
   if (rowWorker)
   {
      mode = ROW_WORKER;
      return true;
   }
   if (!mergeDir.empty())
   {
      mode = MERGE;
      return true;
   }
   // Counts the population forms that were given; ParsePopulation rejects more than one.
   const int forms = int(!percentiles.empty()) + int(boundary > 0) + int(sample > 0);
   if (forms > 0)
   {
      return ParsePopulation(forms, inputs, error);
   }
   // Outside a population form, --key alone is an error. --population is accepted only when
   // --target gives it measures to fill in, and that case goes on as a table or single-figure run.
   if ((!keys.empty() && boundary == 0) || (!population.empty() && options.targets.empty()))
   {
      error = !keys.empty() ? "--key belongs to --boundary" : "--population needs --target, --percentiles, --boundary or --sample";
      return false;
   }
   // Either --table or --out-dir alone selects a table run, which then fails unless both are given
   // and no input file is.
   if (!table.empty() || !outDir.empty())
   {
      mode = ADAPT_TABLE;
      if (table.empty() || outDir.empty() || !inputs.empty())
      {
         error = "a table run needs --table and --out-dir and no input file";
         return false;
      }
      return true;
   }
   // Anything else is one figure, which needs exactly one input and an output file.
   mode = ADAPT_ONE;
   if (inputs.size() != 1)
   {
      error = inputs.empty() ? "no input file given" : "more than one input file given";
      return false;
   }
   input = inputs.front();
   if (output.empty())
   {
      error = "no output given (-o FILE.xml)";
      return false;
   }
   return true;
}

bool CommandLine::ParsePopulation(int forms, const std::vector<std::string>& inputs, std::string& error)
{
   // The mode is set first, so it reads POPULATION even when the checks below fail.
   mode = POPULATION;
   if (forms > 1 || population.empty())
   {
      error = forms > 1 ? "give one of --percentiles, --boundary and --sample"
                        : "--percentiles, --boundary and --sample need --population";
      return false;
   }
   // --boundary and --key must come together, so --boundary 8 without keys and keys without
   // --boundary both fail.
   if ((boundary > 0) != !keys.empty())
   {
      error = boundary > 0 ? "--boundary needs the key measures (--key stature,mass)" : "--key belongs to --boundary";
      return false;
   }
   // A population run takes exactly one input figure and refuses --table and --target. When both
   // the input count and another option are wrong, the error reports the input count.
   if (inputs.size() != 1 || !table.empty() || !options.targets.empty())
   {
      error = inputs.size() != 1 ? "a population run needs one input figure"
                                 : "a population run takes no --table or --target";
      return false;
   }
   input = inputs.front();
   return true;
}
