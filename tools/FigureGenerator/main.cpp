// FigureGenerator: writes RAMSIS body exports of a generated adult, their
// support files, and the whole shipped data set.

#include <Figure/DataWriter.h>
#include <Kelvo/StringUtils.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace
{
   // Printed to stdout by --help and after every error by Fail; the ranges it states are the ones
   // CheckParameters and the --detail test below enforce.
   const char* const USAGE =
      "Usage:\n"
      "  FigureGenerator --data-set DIR\n"
      "      Writes the shipped data set under DIR (normally zembrin_data): model_description\n"
      "      (ramsis.dat, korimo.dat, joint_bone.dat), retarget_model (avatar.xml and its\n"
      "      Cal3D files), ramsis_exp (HSBonesDescription.txt, HSFaces.txt, Adult175.exp of\n"
      "      1750 mm and 75 kg, Adult190.exp of 1900 mm and 95 kg) and python_source.\n"
      "  FigureGenerator --export DIR [--name NAME] [--height MM] [--mass KG] [--girth G] [--detail N]\n"
      "      Writes DIR/NAME.exp with its own HSBonesDescription.txt and HSFaces.txt.\n"
      "      --name    export file name without .exp (default Figure)\n"
      "      --height  body height in mm, 1000 to 2300 (default 1750)\n"
      "      --mass    body mass in kg, 30 to 200 (default 75)\n"
      "      --girth   factor on the cross-sections, 0.7 to 1.4; by default derived from\n"
      "                height and mass (1 at the body-mass index of 75 kg at 1.75 m)\n"
      "      --detail  mesh resolution 1 to 12 (default 1: 2,527 skin points); the point\n"
      "                count grows with its square: --detail 10 gives 210,427 skin points\n"
      "                for benchmarks\n"
      "  FigureGenerator --help\n"
      "The exports are in millimetres, z up, origin between the hip joints, the figure facing -x\n"
      "with its left side toward -y.\n";

   // Reports a command-line problem and returns 2, which main hands back as the exit status;
   // failures while writing files return 1 instead.
   int Fail(const std::string& message)
   {
      std::cerr << "FigureGenerator: " << message << "\n" << USAGE;
      return 2;
   }
}

int main(int argc, char** argv)
{
   std::string dataSet;
   std::string exportDirectory;
   std::string name = "Figure";
   Figure::FigureParameters parameters;
   // Arguments are read as option-value pairs; --help needs no value and ends the program at once
   // wherever it stands, and a repeated option keeps its last value.
   for (int i = 1; i < argc; ++i)
   {
      const std::string option = argv[i];
      if (option == "--help")
      {
         std::cout << USAGE;
         return 0;
      }
      // An option given last with no value, such as a trailing --mass, is refused here before
      // argv[++i] would read past the end of argv.
      if (i + 1 >= argc)
      {
         return Fail("missing value after " + option);
      }
      const std::string value = argv[++i];
      double number = 0.0;
      if (option == "--data-set")
      {
         dataSet = value;
      }
      else if (option == "--export")
      {
         exportDirectory = value;
      }
      else if (option == "--name")
      {
         // The name becomes the file DIR/NAME.exp, so an empty name or one containing a slash is
         // refused.
         if (value.empty() || value.find('/') != std::string::npos)
         {
            return Fail("--name needs a file name without a folder, not \"" + value + "\"");
         }
         name = value;
      }
      else if ((option == "--height" || option == "--mass" || option == "--girth" || option == "--detail") &&
               !Kelvo::ReadNumber(value, number))
      {
         // The four numeric options are parsed once in the condition above; only a failed parse
         // lands here, while a successful one falls through to the branch below that stores
         // number.
         return Fail(option + " needs a number, not \"" + value + "\"");
      }
      else if (option == "--height")
      {
         parameters.height = number;
      }
      else if (option == "--mass")
      {
         parameters.mass = number;
      }
      else if (option == "--girth")
      {
         parameters.girth = number;
      }
      else if (option == "--detail")
      {
         // Refuses 2.5 through the floor test and 0 or 13 through the range test; the negated form
         // also refuses NaN.
         if (!(number >= 1.0 && number <= 12.0) || number != std::floor(number))
         {
            return Fail("--detail needs a whole number from 1 to 12, not \"" + value + "\"");
         }
         parameters.detail = static_cast<int>(number);
      }
      else
      {
         return Fail("unknown option " + option);
      }
   }
   // Both empty or both given is an error: exactly one of the two modes must be chosen.
   if (dataSet.empty() == exportDirectory.empty())
   {
      return Fail("give either --data-set or --export");
   }
   // Checked before any directory is created, so out-of-range values leave no partial output; an
   // empty string means no problem.
   const std::string problem = Figure::CheckParameters(parameters);
   if (!problem.empty())
   {
      return Fail(problem);
   }
   // Errors thrown while building the figure or writing files end with status 1 and no usage text.
   try
   {
      if (!dataSet.empty())
      {
         Figure::WriteDataSet(dataSet);
      }
      else
      {
         Figure::WriteExportWithSupportFiles(parameters, name, exportDirectory);
      }
   }
   catch (const std::exception& error)
   {
      std::cerr << "FigureGenerator: " << error.what() << "\n";
      return 1;
   }
   return 0;
}
