#include "CommandLine.h"

#include "RowWorker.h"

#include <Kelvo/StringUtils.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace
{
   const char* const USAGE =
      "Usage:\n"
      "  zembrin-adapt INPUT [OPTIONS] -o OUTPUT.xml\n"
      "  zembrin-adapt --table PEOPLE.csv --out-dir DIR [-j N] [--resume] [--shard I/N]\n"
      "  zembrin-adapt --merge DIR\n"
      "\n"
      "Adapts a figure (a Cal3D character XML or a RAMSIS export .exp) and saves it as\n"
      "the editor does: the character XML, its skeleton, meshes, materials and the\n"
      "_ZembrinInfo.xml with weight, height and special points.\n"
      "\n"
      "Figure options (each applied only when given, in this order):\n"
      "  --convert              retarget a RAMSIS skeleton to the KORIMO skeleton\n"
      "  --height M             body height in metres\n"
      "  --total-volume F       whole-body volume factor (1.10 = 10 % more)\n"
      "  --torso-volume F       torso volume factor\n"
      "  --torso-region R       upper, lower or whole (default whole)\n"
      "  --torso-axes AXES      the axes the torso grows along, letters of xyz (default xyz)\n"
      "  --cut BONE=M           new bone length in metres; repeatable\n"
      "  --point NAME=X,Y,Z     new special-point position in metres; repeatable\n"
      "  --weight KG            body weight saved with the figure\n"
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
      "                         by ';', convert is yes or no, an empty cell is not applied\n"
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
      "  zembrin-adapt --table people.csv --out-dir adapted --resume\n";

   /// A positive number that stays finite as a float (1e300 does not).
   bool ReadPositive(const std::string& text, float& value)
   {
      double number = 0.0;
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
      if (text.empty() || *end != '\0' || number < 0 || number > 1000000)
      {
         return false;
      }
      value = int(number);
      return true;
   }

   bool SplitAssignment(const std::string& text, std::string& name, std::string& value)
   {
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
         const std::string::size_type comma = i < 2 ? coordinates.find(',', start) : coordinates.size();
         if (comma == std::string::npos || !Kelvo::ReadNumber(coordinates.substr(start, comma - start), values[i]))
         {
            return false;
         }
         start = comma + 1;
      }
      position.set(float(values[0]), float(values[1]), float(values[2]));
      return true;
   }

   bool ReadAxes(const std::string& text, Ostrel::ScaleDirection& direction)
   {
      direction = {false, false, false};
      for (char axis : text)
      {
         bool& flag = axis == 'x' ? direction.x : axis == 'y' ? direction.y : direction.z;
         if ((axis != 'x' && axis != 'y' && axis != 'z') || flag)
         {
            return false;
         }
         flag = true;
      }
      return !text.empty();
   }

   bool ReadRegion(const std::string& text, Ostrel::TORSO_REGION& region)
   {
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
           return SplitAssignment(v, bone, text) && ReadPositive(text, length) &&
                  o.boneLengths.emplace(bone, length).second;
        },
        "BONE=LENGTH in metres, each bone once"}},
      {"--point",
       {[&](const std::string& v) {
           std::string name;
           osg::Vec3f position;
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
   };
   const std::map<std::string, bool*> flags = {
      {"--convert", &convert}, {"--resume", &resume}, {"--report", &report}, {"--json", &json},
      {RowWorker::OPTION, &rowWorker}};

   std::vector<std::string> inputs;
   for (std::size_t i = 0; i < arguments.size(); ++i)
   {
      std::string name = arguments[i];
      if (name == "-h" || name == "--help" || name == "--version")
      {
         mode = name == "--version" ? VERSION : HELP;
         return true;
      }
      if (name.empty() || name[0] != '-' || name == "-")
      {
         inputs.push_back(name);
         continue;
      }
      std::string value;
      bool inlineValue = false;
      const std::string::size_type equals = name.find('=');
      if (name.compare(0, 2, "--") == 0 && equals != std::string::npos)
      {
         value = name.substr(equals + 1);
         name = name.substr(0, equals);
         inlineValue = true;
      }
      const auto flag = flags.find(name);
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
         value = arguments[++i];
      }
      if (!option->second.first(value))
      {
         error = name + " " + value + ": expected " + option->second.second;
         return false;
      }
   }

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
