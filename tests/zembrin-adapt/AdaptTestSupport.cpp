/*
 * Helpers for the zembrin-adapt tests: they run the staged program, optionally with its standard
 * output and error sent to a file, and check what it saves. Saved characters are loaded through
 * the Cal3D database, both to measure stature from skinned vertices and to check the skeleton
 * type. Saved folders are compared file by file after ZembrinTest::WithoutSaveTime, and CSV tables
 * are compared as lines with one column blanked. Paths come from ZEMBRIN_STAGE_DIR, so the program
 * and the sample exports must already be staged there.
 */
#include "AdaptTestSupport.h"

#include "Csv.h"
#include "TestFiles.h"

#include <Kelvo/CommandRunner.h>
#include <Ostrel/SkeletonValidator.h>

#include <dtAnim/cal3ddatabase.h>

#include <cal3d/mesh.h>
#include <cal3d/model.h>
#include <cal3d/physique.h>
#include <cal3d/skeleton.h>
#include <cal3d/submesh.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace AdaptTest
{
   double SkinnedStature(const std::string& character)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> wrapper = dtAnim::Cal3DDatabase::GetInstance().Load(character);
      EXPECT_TRUE(wrapper.valid()) << character;
      if (!wrapper.valid())
      {
         return 0.0;
      }
      CalModel* model = wrapper->GetCalModel();
      // The skeleton's state is calculated first so that calculateVertices skins the vertices with
      // the loaded pose of the bones.
      model->getSkeleton()->calculateState();
      // low starts at 0, so the floor counts as z = 0 unless some vertex lies below it; vertices
      // from z = 0.02 to 1.80 give a stature of 1.80.
      float low = 0.0f;
      float high = -1e9f;
      for (CalMesh* mesh : model->getVectorMesh())
      {
         for (CalSubmesh* submesh : mesh->getVectorSubmesh())
         {
            // calculateVertices writes x, y and z for each vertex into this buffer, so it needs
            // three floats per vertex.
            std::vector<float> vertices(3 * submesh->getVertexCount());
            model->getPhysique()->calculateVertices(submesh, vertices.data());
            // Starting at index 2 and stepping by 3 visits only the z coordinates.
            for (std::size_t i = 2; i < vertices.size(); i += 3)
            {
               low = std::min(low, vertices[i]);
               high = std::max(high, vertices[i]);
            }
         }
      }
      return high - low;
   }

   std::string ProgramPath()
   {
      return std::string(ZEMBRIN_STAGE_DIR) + "/zembrin-adapt";
   }

   int RunAdapt(const std::vector<std::string>& arguments, const std::string& outputFile)
   {
      std::vector<std::string> command = {ProgramPath()};
      command.insert(command.end(), arguments.begin(), arguments.end());
      if (outputFile.empty())
      {
         return Kelvo::RunProgram(command);
      }
      // The program's messages are what some tests check.
      fflush(nullptr);
      // Duplicates of the original descriptors keep the original streams reachable while 1 and 2
      // point at the file; they are copied back and closed after the run.
      const int saved[2] = {dup(STDOUT_FILENO), dup(STDERR_FILENO)};
      const int file = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(file, STDOUT_FILENO);
      dup2(file, STDERR_FILENO);
      // The file's own descriptor can be closed once it is duplicated onto both streams, because
      // the file stays open through them.
      close(file);
      const int status = Kelvo::RunProgram(command);
      fflush(nullptr);
      dup2(saved[0], STDOUT_FILENO);
      dup2(saved[1], STDERR_FILENO);
      close(saved[0]);
      close(saved[1]);
      return status;
   }

   std::vector<std::string> SampleExports()
   {
      std::vector<std::string> exports;
      for (const auto& entry : std::filesystem::directory_iterator(std::string(ZEMBRIN_STAGE_DIR) + "/zembrin_data/ramsis_exp"))
      {
         if (entry.path().extension() == ".exp")
         {
            exports.push_back(entry.path().string());
         }
      }
      // directory_iterator gives no fixed order, so sorting makes the list, and the first export
      // the tests pick, the same on every run.
      std::sort(exports.begin(), exports.end());
      return exports;
   }

   std::map<std::string, std::string> FigureFiles(const std::string& folder)
   {
      std::map<std::string, std::string> files;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
      {
         // A table row's record holds the time the row took.
         if (entry.path().filename() == "adaptation.csv")
         {
            continue;
         }
         // Files are keyed by file name alone, so folders at different paths compare by their
         // contents.
         files[entry.path().filename().string()] =
            ZembrinTest::WithoutSaveTime(ZembrinTest::ReadText(entry.path().string()));
      }
      return files;
   }

   void ExpectSameFigureFiles(const std::string& expectedFolder, const std::string& actualFolder)
   {
      const std::map<std::string, std::string> expected = FigureFiles(expectedFolder);
      const std::map<std::string, std::string> actual = FigureFiles(actualFolder);
      // An empty expected folder would otherwise let the comparison pass with nothing checked.
      ASSERT_FALSE(expected.empty());
      std::vector<std::string> expectedNames, actualNames;
      for (const auto& file : expected)
      {
         expectedNames.push_back(file.first);
      }
      for (const auto& file : actual)
      {
         actualNames.push_back(file.first);
      }
      // Both maps iterate in name order, so equal name lists mean the same set of files, and
      // actual.at below cannot throw.
      ASSERT_EQ(expectedNames, actualNames);
      for (const auto& file : expected)
      {
         EXPECT_TRUE(file.second == actual.at(file.first)) << file.first << " differs";
      }
   }

   void ExpectKorimo(const std::string& character)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(character);
      ASSERT_TRUE(model.valid()) << character;
      Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
      ASSERT_TRUE(validator->ValidateSkeletonModel(model->GetCalModel()->getSkeleton()->getCoreSkeleton()));
      // The failure message treats skeleton type 1 as KORIMO.
      EXPECT_EQ(validator->GetSkeletonType(), 1) << character << " is not a KORIMO figure";
   }

   std::vector<std::string> CsvLinesWithout(const std::string& path, const std::string& column)
   {
      std::ifstream in(path);
      std::vector<Csv::Record> records;
      std::string error;
      EXPECT_TRUE(in.is_open() && Csv::Read(in, records, error)) << path << " " << error;
      std::vector<std::string> lines;
      if (records.empty())
      {
         return lines;
      }
      // Row 0 is the header; if the column is missing, index equals the header's width and rows of
      // that width stay unchanged. For a header id,time,x and the column time, index is 1, and the
      // second field of every row is emptied, the header's own name included.
      const std::size_t index = std::find(records[0].begin(), records[0].end(), column) - records[0].begin();
      for (Csv::Record& record : records)
      {
         if (index < record.size())
         {
            record[index].clear();
         }
         lines.push_back(Csv::Format(record));
      }
      return lines;
   }
}
