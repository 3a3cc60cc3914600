#include <Trandle/Converter.h>

#include <Trandle/ExportReader.h>
#include <Trandle/MeshBuilder.h>
#include <Trandle/OutputWriter.h>

#include <Kelvo/CommandRunner.h>
#include <Kelvo/Paths.h>
#include <dtUtil/fileutils.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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

      /// Coordinates further from the origin than this (in millimetres, a thousand
      /// kilometres) are no figure; refusing them keeps every difference, normal and
      /// length the converter computes finite, so no "inf" reaches the written files.
      const float MAX_COORDINATE = 1.0e9f;

      bool IsInRange(const CalVector& v)
      {
         return std::fabs(v.x) <= MAX_COORDINATE && std::fabs(v.y) <= MAX_COORDINATE &&
                std::fabs(v.z) <= MAX_COORDINATE;
      }

      bool RefuseOutOfRange(const std::string& item, const CalVector& v)
      {
         std::cout << item << " lies out of range (" << v.x << ", " << v.y << ", " << v.z << " mm; at most "
                   << MAX_COORDINATE << " mm from the origin): nothing was converted." << std::endl;
         return false;
      }

      bool CoordinatesInRange(const RamsisExport& data)
      {
         for (const Bone& bone : data.bones)
         {
            if (!IsInRange(bone.position))
            {
               return RefuseOutOfRange("Bone " + bone.name, bone.position);
            }
         }
         for (const SkinPoint& point : data.points)
         {
            if (!IsInRange(point.position))
            {
               return RefuseOutOfRange("Skin point " + point.name, point.position);
            }
         }
         return true;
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
         return CoordinatesInRange(data);
      }

      /// Runs the skeleton script; the interpreter's exit status. "-B" keeps python
      /// from leaving byte code (__pycache__) beside the script in the user's folder.
      int RunScript(const std::vector<std::string>& parameters)
      {
         const std::string commandLine = Kelvo::BuildCommandLine(
            {parameters[PYTHON_EXE], "-B", parameters[SCRIPT_FILE], parameters[SKELETON_FILE]});
         return Kelvo::RunCommandLine(commandLine);
      }

      /// Removes what this run wrote into the output (the last file may be cut
      /// short), so that a failed run leaves no character that looks complete.
      /// Only files: a folder in a file's place was never written by the run.
      void RemoveWritten(const std::vector<std::string>& written)
      {
         for (const std::string& path : written)
         {
            std::error_code ignored;
            if (std::filesystem::is_regular_file(path, ignored))
            {
               std::filesystem::remove(path, ignored);
            }
         }
         std::cout << "The converted character could not be written completely: the files of this run were removed."
                   << std::endl;
      }

      /// A face list belongs to one body model: its faces join the skin points of
      /// the exports made from that model, nearly all of them. Another export
      /// would become a figure of a few scattered patches of its skin.
      const double MIN_SHARE_ON_FACES = 0.9;

      bool FaceListFits(const std::string& faceList, const RamsisExport& data)
      {
         std::vector<bool> onFace(data.points.size(), false);
         for (const Face& face : data.faces)
         {
            for (const int index : face.indices)
            {
               onFace[static_cast<std::size_t>(index)] = true;
            }
         }
         const std::size_t used = static_cast<std::size_t>(std::count(onFace.begin(), onFace.end(), true));
         if (used >= MIN_SHARE_ON_FACES * static_cast<double>(data.points.size()))
         {
            return true;
         }
         std::cout << "File " << faceList << ": its faces join " << used << " of the " << data.points.size()
                   << " skin points of the export, so it does not belong to this export (give the face list of its "
                      "body model): nothing was converted." << std::endl;
         return false;
      }

      /// The meshes of the faces that name skin points of the export; false, with
      /// a message, when the face list does not fit the export or gives no mesh:
      /// a character without mesh is not written.
      bool BuildCharacterMeshes(const std::vector<std::string>& parameters, RamsisExport& data,
                                std::vector<Mesh>& meshes)
      {
         ResolveFaces(data.faces, data.points);
         if (!FaceListFits(parameters[FACES_FILE], data))
         {
            return false;
         }
         meshes = BuildMeshes(data.bones, data.faces, data.points);
         if (meshes.empty())
         {
            std::cout << "File " << parameters[FACES_FILE]
                      << ": no face names skin points of the export: nothing was converted." << std::endl;
            return false;
         }
         return true;
      }

      bool WriteCharacter(const std::vector<std::string>& parameters, const std::vector<Mesh>& meshes,
                          RamsisExport& data)
      {
         const std::string& directory = parameters[MESH_DIRECTORY];
         // The skeleton file was written by the script of this run.
         std::vector<std::string> written = {parameters[SKELETON_FILE]};
         for (const Mesh& mesh : meshes)
         {
            written.push_back(directory + mesh.name + ".xmf");
            if (!WriteMesh(written.back(), mesh, data.points))
            {
               RemoveWritten(written);
               return false;
            }
         }
         written.push_back(directory + "RamsisAvatar.xml");
         if (!WriteCharacterFile(written.back(), parameters[SKELETON_FILE], meshes))
         {
            RemoveWritten(written);
            return false;
         }
         return true;
      }
   }

   int Convert(const std::vector<std::string>& arguments)
   {
      std::vector<std::string> parameters = arguments;
      const bool usesDefaults = IsMissing(parameters, SKELETON_FILE) || IsMissing(parameters, MESH_DIRECTORY);
      RamsisExport data;
      std::vector<Mesh> meshes;
      if (!CompleteParameters(parameters) || !ReadInputs(parameters, data) ||
          !BuildCharacterMeshes(parameters, data, meshes))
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
      return WriteCharacter(parameters, meshes, data) ? 0 : REJECTED;
   }
}
