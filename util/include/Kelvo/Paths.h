#ifndef KELVO_PATHS_H
#define KELVO_PATHS_H

#include <string>
#include <vector>

namespace Kelvo
{
   /// Every path the system derives from its base directory.
   struct GlobalPaths
   {
      std::string base;
      std::string trandle;
      std::string convertedAvatar;
      std::string pythonConfig;
      std::string pythonScript;
      std::string targetModel;
      std::string jointBone;
      std::string ramsisBoneRegion;
      std::string korimoBoneRegion;
      std::string hsBonesDescription;
      std::string hsFacesData;
      /// Folder of the population statistics, one NAME.csv each.
      std::string populations;
   };

   /// Computes the paths for a working directory (no trailing separator) and a
   /// path separator. A directory containing "applications" is a development
   /// layout: the base ends behind the "Zembrin" directory and the converter lies
   /// in its bin directory; otherwise everything lies in the working directory.
   GlobalPaths ComputeGlobalPaths(const std::string& workingDirectory, char separator);

   /// Recomputes every path from the current working directory.
   void SetGlobalPaths();
   /// Recomputes every path as if the working directory were the given one
   /// (programs that find their data beside their executable).
   void SetGlobalPaths(const std::string& workingDirectory);

   const std::string& GetTrandlePath();
   const std::string& GetConvertedAvatarPath();
   const std::string& GetPythonScriptPath();
   const std::string& GetTargetModelPath();
   const std::string& GetJointBonePath();
   const std::string& GetHSBonesDescriptionPath();
   const std::string& GetHSFacesDataPath();
   const std::string& GetPopulationFolder();
   /// Path of the python configuration file ("pyton.exe=" line).
   const std::string& GetPythonConfigPath();

   /// These two compute all paths first when theirs is still empty: they are
   /// read by static initialisers before any program code runs.
   const std::string& GetRamsisBoneRegionPath();
   const std::string& GetKorimoBoneRegionPath();

   /// The converter's arguments, its path first, for one export: the Cal3D
   /// files go to the output folder (ending with a separator), the generated
   /// python script to the script file (matrixUtils.py must lie beside it).
   /// The face list is faceList, or FaceListFor(expFile) when it is empty.
   std::vector<std::string> ConverterArguments(const std::string& expFile, const std::string& outputFolder,
                                               const std::string& scriptFile, const std::string& python,
                                               const std::string& faceList = std::string());

   /// The face list of an export: an HSFaces.txt beside it (an export made
   /// from another body model comes with its own), else the shipped one.
   std::string FaceListFor(const std::string& expFile);

   /// Reads the python interpreter's path from the configuration file; true when
   /// a path was read and names an existing file.
   bool GetPythonEXEPath(std::string& path);
   /// Records the python interpreter's path in the configuration file.
   void SetPythonEXEPath(const std::string& path);
}

#endif
