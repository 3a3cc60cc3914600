/*
 * Creates the output directories on demand and fills them through the writers. One call writes a
 * single export with its bone description and face list into a directory. The other writes the
 * whole data set: the exports of both samples, the description files and target character built
 * from the first sample, and a Python path configuration file.
 */
#include <Figure/DataWriter.h>

#include "OutputFile.h"

#include <filesystem>

namespace Figure
{
   const Sample DATA_SET_SAMPLES[2] = {{"Adult175", 1750.0, 75.0}, {"Adult190", 1900.0, 95.0}};

   namespace
   {
      std::string Directory(const std::string& root, const std::string& name)
      {
         const std::string path = root + "/" + name;
         std::filesystem::create_directories(path);
         return path;
      }
   }

   void WriteExportWithSupportFiles(const FigureParameters& parameters, const std::string& manikin,
                                    const std::string& directory)
   {
      std::filesystem::create_directories(directory);
      const HumanFigure figure(parameters);
      WriteExport(figure, manikin, directory + "/" + manikin + ".exp");
      WriteBoneDescription(directory + "/HSBonesDescription.txt");
      WriteFaceList(figure, directory + "/HSFaces.txt");
   }

   void WriteDataSet(const std::string& root)
   {
      const std::string exports = Directory(root, "ramsis_exp");
      for (const Sample& sample : DATA_SET_SAMPLES)
      {
         // Girth 0.0 makes the figure derive it from height and mass; Adult175's 1750 mm and 75 kg
         // give exactly the reference girth 1, at detail 1.
         WriteExportWithSupportFiles(FigureParameters{sample.height, sample.mass, 0.0, 1}, sample.name, exports);
      }
      const HumanFigure adult(FigureParameters{DATA_SET_SAMPLES[0].height, DATA_SET_SAMPLES[0].mass, 0.0, 1});
      WriteDescriptionFiles(adult, Directory(root, "model_description"));
      WriteTargetCharacter(adult, Directory(root, "retarget_model"));

      const std::string config = Directory(root, "python_source") + "/python_exe_path.config";
      std::ofstream file = OpenDataFile(config);
      file << "pyton.exe=/usr/bin/python3\n";
      CloseDataFile(file, config);
   }
}
