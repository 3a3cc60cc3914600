#include <Trandle/Converter.h>

#include <Trandle/ExportReader.h>
#include <Trandle/MeshBuilder.h>
#include <Trandle/OutputWriter.h>

#include <Kelvo/CommandRunner.h>
#include <Kelvo/Paths.h>
#include <dtUtil/fileutils.h>

#include <iostream>

namespace Trandle
{
   namespace
   {
      const int REJECTED = 1;
      const std::size_t PARAMETER_COUNT = 7;
      enum Parameter
      {
         EXPORT_FILE,
         SKELETON_FILE,
         MESH_DIRECTORY,
         SCRIPT_FILE,
         PYTHON_EXE,
         BONES_FILE,
         FACES_FILE
      };

      /// What is printed for each missing parameter, and whether it has a default.
      struct ParameterHelp
      {
         std::vector<std::string> lines;
         bool hasDefault;
      };

      const ParameterHelp HELP[PARAMETER_COUNT] = {
         {{"first parameter empty...", "the first parameter should be a path to the (.exp) file, RAMSIS export format.",
           "a default value has been provided.", ""},
          false},
         {{"second parameter empty...", "the second parameter should be a path to the skeleton output file (.xsf).",
           "a default value has been provided.", ""},
          true},
         {{"third parameter empty...", "the third parameter should be a path to the meshes output directory (.xmf).",
           "a default value has been provided.", ""},
          true},
         {{"forth parameter empty...", "the forth parameter should be a path to python script MainAppExt.py ",
           "a default value has been provided.", ""},
          false},
         {{"fifth parameter empty...", "the fifth parameter should be a path to python executable ", ""}, false},
         {{"sixth parameter empty...", "the sixth parameter should be a path to HSBonesDescriptionPath ", ""}, false},
         {{"7th parameter empty...", "the 7th parameter should be a path to HSFaceData ", ""}, false}};

      bool IsMissing(const std::vector<std::string>& parameters, std::size_t index)
      {
         return index >= parameters.size() || parameters[index].empty();
      }

      /// Reports every missing parameter and fills in the defaults; false when a
      /// parameter without default is missing.
      bool CompleteParameters(std::vector<std::string>& parameters)
      {
         parameters.resize(std::max(parameters.size(), PARAMETER_COUNT));
         bool complete = true;
         for (std::size_t i = 0; i < PARAMETER_COUNT; ++i)
         {
            if (!IsMissing(parameters, i))
            {
               continue;
            }
            for (const std::string& line : HELP[i].lines)
            {
               std::cout << line << std::endl;
            }
            complete = complete && HELP[i].hasDefault;
         }
         if (parameters[SKELETON_FILE].empty())
         {
            parameters[SKELETON_FILE] = Kelvo::GetConvertedAvatarPath() + "Skeleton.xsf";
         }
         if (parameters[MESH_DIRECTORY].empty())
         {
            parameters[MESH_DIRECTORY] = Kelvo::GetConvertedAvatarPath();
         }
         if (!complete)
         {
            std::cout << "Parameters 1, 4, 5, 6 and 7 are required: nothing was converted." << std::endl;
         }
         return complete;
      }

      bool ReadInputs(const std::vector<std::string>& parameters, RamsisExport& data)
      {
         if (!ReadExport(parameters[EXPORT_FILE], data) ||
             !ReadBones(parameters[BONES_FILE], data.joints, data.bones) ||
             !ReadFaces(parameters[FACES_FILE], data.faces))
         {
            return false;
         }
         ComputeRelativeTranslations(data.bones);
         return true;
      }

      /// Runs the skeleton script; the interpreter's exit status.
      int RunScript(const std::vector<std::string>& parameters)
      {
         const std::string commandLine =
            Kelvo::BuildCommandLine({parameters[PYTHON_EXE], parameters[SCRIPT_FILE], parameters[SKELETON_FILE]});
         return Kelvo::RunCommandLine(commandLine);
      }

      bool WriteCharacter(const std::vector<std::string>& parameters, RamsisExport& data)
      {
         ResolveFaces(data.faces, data.points);
         const std::vector<Mesh> meshes = BuildMeshes(data.bones, data.faces, data.points);
         const std::string& directory = parameters[MESH_DIRECTORY];
         for (const Mesh& mesh : meshes)
         {
            if (!WriteMesh(directory + mesh.name + ".xmf", mesh, data.points))
            {
               return false;
            }
         }
         return WriteCharacterFile(directory + "RamsisAvatar.xml", parameters[SKELETON_FILE], meshes);
      }
   }

   int Convert(const std::vector<std::string>& arguments)
   {
      std::vector<std::string> parameters = arguments;
      const bool usesDefaults = IsMissing(parameters, SKELETON_FILE) || IsMissing(parameters, MESH_DIRECTORY);
      RamsisExport data;
      if (!CompleteParameters(parameters) || !ReadInputs(parameters, data))
      {
         return REJECTED;
      }
      if (usesDefaults)
      {
         dtUtil::FileUtils::GetInstance().MakeDirectory(Kelvo::GetConvertedAvatarPath());
      }
      if (!WriteSkeletonScript(parameters[SCRIPT_FILE], data.bones))
      {
         return REJECTED;
      }
      const int status = RunScript(parameters);
      if (status != 0)
      {
         return status;
      }
      return WriteCharacter(parameters, data) ? 0 : REJECTED;
   }
}
