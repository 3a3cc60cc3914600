/*
 * Builds a set of file and folder locations from a working directory and keeps it in one
 * function-local static that every getter reads. SetGlobalPaths computes the set from a given
 * directory or from the process's current directory, and replaces the stored copy whole. Getters
 * return references into that copy, so a later SetGlobalPaths changes what earlier references
 * show. The two bone region getters compute the set on first use if it is still empty, while the
 * other getters return whatever was last stored. The python config helpers read and write a
 * key=value line in the config file the set names.
 */
#include <Kelvo/Paths.h>

#include <dtUtil/fileutils.h>

#include <fstream>
#include <iostream>

namespace Kelvo
{
   namespace
   {
      const char PATH_SEPARATOR = '/';
      const std::string CONVERTER_NAME = "Trandle";
      const std::string PYTHON_KEY = "pyton.exe=";

      // A function-local static, so the set exists from the first call and every field starts
      // empty until SetGlobalPaths runs.
      GlobalPaths& Paths()
      {
         static GlobalPaths paths;
         return paths;
      }

      // The separator goes only between names, so a trailing empty name yields a trailing
      // separator: {"temp", "RamsisAvatar", ""} with '/' gives "temp/RamsisAvatar/".
      std::string Join(const std::initializer_list<std::string>& names, char separator)
      {
         std::string joined;
         for (const std::string& name : names)
         {
            if (!joined.empty())
            {
               joined += separator;
            }
            joined += name;
         }
         return joined;
      }

      void PrintCannotOpen(const std::string& path)
      {
         std::cout << "Error: " << path << " file could not be opened." << std::endl;
      }
   }

   GlobalPaths ComputeGlobalPaths(const std::string& workingDirectory, char separator)
   {
      GlobalPaths paths;
      std::string base = workingDirectory;
      const std::string::size_type zembrin = base.find("Zembrin");
      // When the directory contains both "applications" and "Zembrin", base is cut back to the
      // Zembrin folder and the converter is looked for in its bin folder; otherwise the working
      // directory itself is the base.
      if (base.find("applications") != std::string::npos && zembrin != std::string::npos)
      {
         // Keeps "Zembrin" (7 characters) plus one more character: for "/x/Zembrin/applications/a"
         // with zembrin at 3, substr(0, 11) gives "/x/Zembrin/".
         base = base.substr(0, zembrin + 7 + 1);
         if (base.back() != separator)
         {
            base += separator; // the working directory is the Zembrin directory itself
         }
         paths.trandle = base + "bin" + separator + CONVERTER_NAME;
      }
      else
      {
         base += separator;
         paths.trandle = base + CONVERTER_NAME;
      }
      // Every data path below hangs off the zembrin_data folder under base.
      const std::string data = base + "zembrin_data" + separator;
      paths.base = base;
      paths.convertedAvatar = data + Join({"temp", "RamsisAvatar", ""}, separator);
      paths.pythonConfig = data + Join({"python_source", "python_exe_path.config"}, separator);
      paths.pythonScript = data + Join({"python_source", "MainAppExt.py"}, separator);
      paths.targetModel = data + Join({"retarget_model", "avatar.xml"}, separator);
      paths.jointBone = data + Join({"model_description", "joint_bone.dat"}, separator);
      paths.ramsisBoneRegion = data + Join({"model_description", "ramsis.dat"}, separator);
      paths.korimoBoneRegion = data + Join({"model_description", "korimo.dat"}, separator);
      paths.hsBonesDescription = data + Join({"ramsis_exp", "HSBonesDescription.txt"}, separator);
      paths.hsFacesData = data + Join({"ramsis_exp", "HSFaces.txt"}, separator);
      paths.populations = data + Join({"population", ""}, separator);
      return paths;
   }

   void SetGlobalPaths()
   {
      SetGlobalPaths(dtUtil::FileUtils::GetInstance().CurrentDirectory());
   }

   void SetGlobalPaths(const std::string& workingDirectory)
   {
      Paths() = ComputeGlobalPaths(workingDirectory, PATH_SEPARATOR);
   }

   std::vector<std::string> ConverterArguments(const std::string& expFile, const std::string& outputFolder,
                                               const std::string& scriptFile, const std::string& python,
                                               const std::string& faceList)
   {
      // Argument order is converter, input file, skeleton file, output folder, script, python,
      // bones description, face list. outputFolder is concatenated directly, so it must already
      // end in a separator. An empty faceList falls back to FaceListFor.
      return {GetTrandlePath(),   expFile, outputFolder + "Skeleton.xsf", outputFolder, scriptFile, python,
              GetHSBonesDescriptionPath(), faceList.empty() ? FaceListFor(expFile) : faceList};
   }

   std::string FaceListFor(const std::string& expFile)
   {
      // Prefers an HSFaces.txt beside the input file: "/in/a.exp" checks "/in/HSFaces.txt", and a
      // name with no separator checks "HSFaces.txt" relative to the current directory. If that
      // file is missing, the configured face data path is used.
      const std::string::size_type slash = expFile.find_last_of(PATH_SEPARATOR);
      const std::string beside = (slash == std::string::npos ? std::string() : expFile.substr(0, slash + 1)) + "HSFaces.txt";
      return dtUtil::FileUtils::GetInstance().FileExists(beside) ? beside : GetHSFacesDataPath();
   }

   const std::string& GetTrandlePath() { return Paths().trandle; }
   const std::string& GetConvertedAvatarPath() { return Paths().convertedAvatar; }
   const std::string& GetPythonScriptPath() { return Paths().pythonScript; }
   const std::string& GetTargetModelPath() { return Paths().targetModel; }
   const std::string& GetJointBonePath() { return Paths().jointBone; }
   const std::string& GetHSBonesDescriptionPath() { return Paths().hsBonesDescription; }
   const std::string& GetHSFacesDataPath() { return Paths().hsFacesData; }
   const std::string& GetPopulationFolder() { return Paths().populations; }
   const std::string& GetPythonConfigPath() { return Paths().pythonConfig; }

   const std::string& GetRamsisBoneRegionPath()
   {
      // An empty region path means the paths were never set, so they are computed from the current
      // directory first.
      if (Paths().ramsisBoneRegion.empty())
      {
         SetGlobalPaths();
      }
      return Paths().ramsisBoneRegion;
   }

   const std::string& GetKorimoBoneRegionPath()
   {
      if (Paths().korimoBoneRegion.empty())
      {
         SetGlobalPaths();
      }
      return Paths().korimoBoneRegion;
   }

   // Returns true only when the extracted path names an existing file; path keeps its incoming
   // value when the chosen line has no '='.
   bool GetPythonEXEPath(std::string& path)
   {
      const std::string& configPath = Paths().pythonConfig;
      std::ifstream config(configPath);
      if (!config.is_open())
      {
         PrintCannotOpen(configPath);
         return false;
      }
      // The last line read counts even when it lacks the key.
      std::string line;
      std::string next;
      // Stops at the first line that begins with the key, or at end of file; line starts empty, so
      // the first getline always runs.
      while (line.compare(0, PYTHON_KEY.size(), PYTHON_KEY) != 0 && std::getline(config, next))
      {
         line = next;
      }
      config.close();

      // A file edited on Windows ends its lines with a carriage return.
      if (!line.empty() && line.back() == '\r')
      {
         line.pop_back();
      }
      // Takes everything after the first '=': "pyton.exe=C:/py/python.exe" gives
      // "C:/py/python.exe".
      const std::string::size_type equals = line.find('=');
      if (equals != std::string::npos)
      {
         path = line.substr(equals + 1);
      }
      // Checks whatever path holds, including the caller's value when no '=' was found.
      if (dtUtil::FileUtils::GetInstance().FileExists(path))
      {
         return true;
      }
      std::cout << "File " << path << " cannot be found." << std::endl;
      return false;
   }

   void SetPythonEXEPath(const std::string& path)
   {
      const std::string& configPath = Paths().pythonConfig;
      // Update in place without truncating; a missing file is created, otherwise
      // the user's answer would be lost.
      std::fstream config(configPath, std::ios::in | std::ios::out | std::ios::binary);
      if (!config.is_open())
      {
         config.open(configPath, std::ios::out | std::ios::binary);
      }
      if (!config.is_open())
      {
         PrintCannotOpen(configPath);
         return;
      }
      // Writes the key line at the start of the file; any bytes after the new line stay in place.
      config.seekp(0);
      config << PYTHON_KEY << path << '\n';
   }
}
