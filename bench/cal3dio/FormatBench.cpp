// Reading and writing Cal3D files at scale, each measure beside its yardstick
// and taken in the same run, so that a busy machine slows both alike:
// - the checked load of a generated figure of about 216,000 vertices against
//   Cal3D's own load of the same files (goal: at most 1.25 times);
// - our XML writer against Cal3D's XML saver on the same model (at most 0.15);
// - zembrin-adapt on that figure's export (conversion by Trandle, height,
//   volume, save) against Cal3D's own load of the result (at most 2);
// - a table of 1,000 rows over one export of the default size with -j 2 (at
//   least 25 figures per second);
// - the peak memory of the checked load against Cal3D's load (at most 2).
// Each time is the best of three; the memory is that of a process doing one load.
#include <Cal3DIO/PartSaver.h>
#include <Kelvo/CommandRunner.h>
#include <Kelvo/ScratchFolder.h>

#include <dtAnim/cal3ddatabase.h>
#include <dtAnim/characterfilehandler.h>

#include <cal3d/cal3d.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
   const int REPEATS = 3;
   const std::string STAGE = ZEMBRIN_STAGE_DIR;

   /// The best of REPEATS runs, in seconds.
   double Seconds(const std::function<void()>& run)
   {
      double best = 1e30;
      for (int i = 0; i < REPEATS; ++i)
      {
         const auto start = std::chrono::steady_clock::now();
         run();
         best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      return best;
   }

   /// Peak resident memory in kilobytes of a process of its own that runs only this.
   long PeakKilobytes(const std::function<void()>& run)
   {
      std::cout.flush();
      const pid_t child = fork();
      if (child == 0)
      {
         run();
         _exit(0);
      }
      int status = 0;
      rusage usage{};
      wait4(child, &status, 0, &usage);
      return usage.ru_maxrss;
   }

   void Require(bool condition, const std::string& what)
   {
      if (!condition)
      {
         std::cerr << "FormatBench: " << what << std::endl;
         std::exit(1);
      }
   }

   /// The part files a character names, with their folder.
   struct Character
   {
      std::string skeleton;
      std::vector<std::string> meshes;
      std::vector<std::string> materials;
   };

   Character ReadCharacter(const std::string& path)
   {
      dtAnim::CharacterFileHandler handler;
      std::string error;
      Require(dtUtil::ReadXmlFile(path, dtAnim::CharacterFileHandler::MAX_FILE_BYTES, handler, error),
              path + ": " + error);
      const std::string folder = path.substr(0, path.find_last_of('/') + 1);
      Character character;
      character.skeleton = folder + handler.mSkeletonFile;
      for (const auto& mesh : handler.mMeshes)
      {
         character.meshes.push_back(folder + mesh.fileName);
      }
      for (const auto& material : handler.mMaterials)
      {
         character.materials.push_back(folder + material.fileName);
      }
      return character;
   }

   /// Cal3D's own load: its loaders, no checks.
   std::unique_ptr<CalCoreModel> LoadWithCal3D(const Character& character)
   {
      auto core = std::make_unique<CalCoreModel>("bench");
      bool loaded = core->loadCoreSkeleton(character.skeleton);
      for (const std::string& mesh : character.meshes)
      {
         loaded = loaded && core->loadCoreMesh(mesh) >= 0;
      }
      for (const std::string& material : character.materials)
      {
         loaded = loaded && core->loadCoreMaterial(material) >= 0;
      }
      Require(loaded, "Cal3D could not load " + character.skeleton + " and its parts");
      return core;
   }

   void LoadChecked(const std::string& character)
   {
      Require(dtAnim::Cal3DDatabase::GetInstance().Load(character).valid(), "the checked load refused " + character);
   }

   /// Saves every part of the model into the folder as XML, with one saver.
   void SaveAll(CalCoreModel& core, const std::string& folder, bool ours)
   {
      std::string error;
      bool saved = ours ? Cal3DIO::SaveCoreSkeleton(folder + "/s.xsf", *core.getCoreSkeleton(), error)
                        : CalSaver::saveCoreSkeleton(folder + "/s.xsf", core.getCoreSkeleton());
      for (int id = 0; id < core.getCoreMeshCount(); ++id)
      {
         const std::string path = folder + "/m" + std::to_string(id) + ".xmf";
         saved = saved && (ours ? Cal3DIO::SaveCoreMesh(path, *core.getCoreMesh(id), error)
                                : CalSaver::saveCoreMesh(path, core.getCoreMesh(id)));
      }
      for (int id = 0; id < core.getCoreMaterialCount(); ++id)
      {
         const std::string path = folder + "/r" + std::to_string(id) + ".xrf";
         saved = saved && (ours ? Cal3DIO::SaveCoreMaterial(path, *core.getCoreMaterial(id), error)
                                : CalSaver::saveCoreMaterial(path, core.getCoreMaterial(id)));
      }
      Require(saved, "a save into " + folder + " failed " + error);
   }

   int VertexCount(CalCoreModel& core)
   {
      int vertices = 0;
      for (int id = 0; id < core.getCoreMeshCount(); ++id)
      {
         for (CalCoreSubmesh* submesh : core.getCoreMesh(id)->getVectorCoreSubmesh())
         {
            vertices += submesh->getVertexCount();
         }
      }
      return vertices;
   }

   void Generate(const std::string& folder, const std::string& name, const std::string& detail)
   {
      Require(Kelvo::RunProgram({STAGE + "/FigureGenerator", "--export", folder, "--name", name, "--detail", detail}) == 0,
              "the figure generator failed");
   }

   /// A working folder for zembrin-adapt whose zembrin_data is the staged one
   /// but for the RAMSIS support files, which are those of the generated
   /// export in folder: the converter takes them from there.
   std::string HomeFor(const std::string& folder)
   {
      namespace fs = std::filesystem;
      const std::string home = folder + "/home";
      const fs::path data = fs::path(STAGE) / "zembrin_data";
      fs::create_directories(home + "/zembrin_data/ramsis_exp");
      fs::create_symlink(fs::path(STAGE) / "Trandle", home + "/Trandle");
      for (const fs::directory_entry& entry : fs::directory_iterator(data))
      {
         if (entry.path().filename() != "ramsis_exp")
         {
            fs::create_symlink(entry.path(), home + "/zembrin_data/" + entry.path().filename().string());
         }
      }
      for (const char* support : {"HSBonesDescription.txt", "HSFaces.txt"})
      {
         fs::copy_file(folder + "/" + support, home + "/zembrin_data/ramsis_exp/" + support);
      }
      return home;
   }

   /// Runs the program with the working folder given; its exit status.
   int RunIn(const std::string& folder, const std::vector<std::string>& arguments)
   {
      const std::filesystem::path before = std::filesystem::current_path();
      std::filesystem::current_path(folder);
      const int status = Kelvo::RunProgram(arguments);
      std::filesystem::current_path(before);
      return status;
   }

   struct Result
   {
      std::string measure;
      double ours;
      double yardstick;
      std::string unit;
      double goal;        ///< the ratio asked for
      bool atMost = true; ///< whether the ratio must stay at or below the goal
   };

   void Print(const std::vector<Result>& results)
   {
      std::printf("\n%-52s %12s %12s %8s %8s\n", "measure (ours / yardstick)", "ours", "yardstick", "ratio", "goal");
      for (const Result& r : results)
      {
         const double ratio = r.ours / r.yardstick;
         const bool holds = r.atMost ? ratio <= r.goal : ratio >= r.goal;
         std::printf("%-52s %10.3f %-2s %9.3f %-2s %7.3f %s%-6.2f %s\n", r.measure.c_str(), r.ours, r.unit.c_str(),
                     r.yardstick, r.unit.c_str(), ratio, r.atMost ? "<=" : ">=", r.goal, holds ? "holds" : "MISSED");
      }
   }
}

int main(int argc, char** argv)
{
   int rows = 1000;
   std::string detail = "10";
   for (int i = 1; i + 1 < argc; i += 2)
   {
      const std::string option = argv[i];
      if (option == "--rows")
      {
         rows = std::atoi(argv[i + 1]);
      }
      else if (option == "--detail")
      {
         detail = argv[i + 1];
      }
   }
   const Kelvo::ScratchFolder scratch("format-bench");
   Require(scratch.Valid(), "no scratch folder");
   const std::string folder = scratch.Path();
   std::vector<Result> results;

   // zembrin-adapt on the large export, end to end; its result is the figure
   // every other measure reads.
   Generate(folder, "Large", detail);
   const std::string adapted = folder + "/adapted/avatar.xml";
   const std::vector<std::string> adapt = {STAGE + "/zembrin-adapt", folder + "/Large.exp", "--height", "1.80",
                                           "--total-volume", "1.05", "-o", adapted};
   const std::string home = HomeFor(folder);
   const double adaptSeconds = Seconds([&] { Require(RunIn(home, adapt) == 0, "zembrin-adapt failed"); });
   const Character character = ReadCharacter(adapted);

   // Memory first, while this process is small: each load in a fresh process.
   const long cal3dMemory = PeakKilobytes([&] { LoadWithCal3D(character); });
   const long checkedMemory = PeakKilobytes([&] { LoadChecked(adapted); });

   std::unique_ptr<CalCoreModel> core = LoadWithCal3D(character);
   std::printf("figure: %d vertices in %d meshes (%s)\n", VertexCount(*core), core->getCoreMeshCount(), adapted.c_str());
   const double cal3dLoad = Seconds([&] { LoadWithCal3D(character); });
   const double checkedLoad = Seconds([&] { LoadChecked(adapted); });
   results.push_back({"checked load / Cal3D's load", checkedLoad, cal3dLoad, "s", 1.25});
   results.push_back({"peak memory: checked load / Cal3D's load", checkedMemory / 1024.0, cal3dMemory / 1024.0, "MB", 2.0});

   std::filesystem::create_directories(folder + "/ours");
   std::filesystem::create_directories(folder + "/cal3d");
   const double ourSave = Seconds([&] { SaveAll(*core, folder + "/ours", true); });
   const double cal3dSave = Seconds([&] { SaveAll(*core, folder + "/cal3d", false); });
   results.push_back({"our XML save / Cal3D's XML saver", ourSave, cal3dSave, "s", 0.15});
   results.push_back({"zembrin-adapt end to end / Cal3D's load of result", adaptSeconds, cal3dLoad, "s", 2.0});

   // A table over one export of the default size.
   Generate(folder, "Small", "1");
   {
      std::ofstream table(folder + "/people.csv");
      table << "id,input,height,weight,convert\n";
      for (int i = 0; i < rows; ++i)
      {
         table << "p" << i << ",Small.exp," << 1.55 + 0.0004 * (i % 1000) << "," << 50 + i % 50 << ",yes\n";
      }
   }
   const auto start = std::chrono::steady_clock::now();
   Require(Kelvo::RunProgram({STAGE + "/zembrin-adapt", "--table", folder + "/people.csv", "--out-dir",
                              folder + "/population", "-j", "2"}) == 0,
           "the table run failed");
   const double tableSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   results.push_back({"table of " + std::to_string(rows) + " rows, -j 2 / 25 figures per second", rows / tableSeconds,
                      25.0, "/s", 1.0, false});
   Print(results);
   return 0;
}
