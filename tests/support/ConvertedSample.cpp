/*
 * Turns RAMSIS exports into a character folder for tests by running the staged Trandle converter
 * as a child process. ConvertExport prepares the target folder and resolves the python interpreter
 * from the editor's configuration. It then builds and runs the command line and returns the path
 * of the character XML, or an empty string on any failure. RamsisDataPath and ConvertSample only
 * resolve file names inside the shipped data folder.
 */
#include "ConvertedSample.h"

#include <Kelvo/CommandRunner.h>
#include <Kelvo/Paths.h>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace ZembrinTest
{
   namespace
   {
      const std::string DATA_DIR = std::string(ZEMBRIN_SOURCE_DIR) + "/zembrin_data/";

      /// The python interpreter of the configuration file that the editor reads.
      bool ConfiguredPython(std::string& python)
      {
         // The global paths are set only while the python configuration path is still empty.
         if (Kelvo::GetPythonConfigPath().empty())
         {
            Kelvo::SetGlobalPaths();
         }
         return Kelvo::GetPythonEXEPath(python);
      }
   }

   std::string RamsisDataPath(const std::string& name)
   {
      return DATA_DIR + "ramsis_exp/" + name;
   }

   std::string ConvertExport(const std::string& exportPath, const std::string& directory,
                             const std::string& supportDirectory)
   {
      namespace fs = std::filesystem;
      const std::string folder = directory + "/";
      std::error_code error;
      // A failure here is not checked by itself: if the folder is missing, the copy fails and sets
      // the same error_code, which copy_file clears on success.
      fs::create_directories(directory, error);
      fs::copy_file(DATA_DIR + "python_source/matrixUtils.py", folder + "matrixUtils.py",
                    fs::copy_options::overwrite_existing, error);
      if (error)
      {
         std::cout << "Cannot prepare " << folder << " for the conversion: " << error.message() << std::endl;
         return std::string();
      }
      // Without a supportDirectory the shipped bone description and face list are used.
      const auto SupportFile = [&](const std::string& name)
      { return supportDirectory.empty() ? RamsisDataPath(name) : supportDirectory + "/" + name; };
      std::string python;
      if (!ConfiguredPython(python))
      {
         return std::string();
      }
      const std::string commandLine = Kelvo::BuildCommandLine(
         {std::string(ZEMBRIN_STAGE_DIR) + "/Trandle", exportPath, folder + "Skeleton.xsf", folder,
          folder + "MainAppExt.py", python, SupportFile("HSBonesDescription.txt"), SupportFile("HSFaces.txt")});
      // The separators are doubled over the whole command line before it runs; any nonzero exit
      // status counts as failure.
      if (Kelvo::RunCommandLine(Kelvo::DoubleSeparators(commandLine)) != 0)
      {
         return std::string();
      }
      return folder + "RamsisAvatar.xml";
   }

   std::string ConvertSample(const std::string& exportName, const std::string& directory)
   {
      return ConvertExport(RamsisDataPath(exportName), directory);
   }
}
