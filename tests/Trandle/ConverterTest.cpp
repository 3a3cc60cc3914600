// The staged Trandle program, started as the editor starts it.
#include "ConvertedSample.h"
#include "SmallFigure.h"

#include <Trandle/ExportReader.h>

#include <Kelvo/CommandRunner.h>
#include <Ostrel/SkeletonValidator.h>
#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
   namespace fs = std::filesystem;
   using testing::HasSubstr;
   using testing::internal::CaptureStdout;
   using testing::internal::GetCapturedStdout;

   // The staged converter binary that each test starts as a child program.
   const std::string TRANDLE = std::string(ZEMBRIN_STAGE_DIR) + "/Trandle";

   /// Runs Trandle as the editor does: one quoted line, separators doubled.
   int RunTrandle(const std::vector<std::string>& parameters, std::string& output)
   {
      // The program path is the first field, followed by the parameters in fixed order: export,
      // skeleton file, mesh folder, script, python, bones file and face list.
      std::vector<std::string> fields = {TRANDLE};
      fields.insert(fields.end(), parameters.begin(), parameters.end());
      const std::string line = Kelvo::BuildCommandLine(fields);
      CaptureStdout();
      // Standard output is captured around the whole run, so the returned text holds what reached
      // it while the child ran, including the line reporting a failed program.
      const int status = Kelvo::RunCommandLine(Kelvo::DoubleSeparators(line));
      output = GetCapturedStdout();
      return status;
   }

   std::vector<std::string> FilesIn(const std::string& folder)
   {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder))
      {
         names.push_back(entry.path().filename().string());
      }
      // Sorted so the expected lists do not depend on directory iteration order.
      std::sort(names.begin(), names.end());
      return names;
   }

   /// Checks a converted character against its export: every bone at its joint
   /// (in metres, within 0.1 mm) and every vertex bound to its mesh's bone
   /// alone, with weight 1. Returns the loaded core model's mesh count.
   int ExpectFaithfulCharacter(const std::string& characterFile, const std::string& exportFile,
                               const std::string& bonesFile)
   {
      Trandle::RamsisExport data;
      // The readers' messages are captured and dropped, since only their result matters here.
      testing::internal::CaptureStdout();
      // Bones are read against the export's joints, so the export must be read first.
      const bool read = Trandle::ReadExport(exportFile, data) && Trandle::ReadBones(bonesFile, data.joints, data.bones);
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(read);

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(characterFile);
      EXPECT_TRUE(model.valid()) << characterFile;
      // Without a model there is nothing to compare, and returning 0 meshes makes the callers'
      // count checks fail.
      if (!model.valid())
      {
         return 0;
      }
      CalCoreModel* core = model->GetCalCoreModel();
      CalCoreSkeleton* skeleton = core->getCoreSkeleton();
      // The bone counts must agree first, because the per-bone checks only look from the export's
      // side.
      EXPECT_EQ(skeleton->getVectorCoreBone().size(), data.bones.size());
      for (const Trandle::Bone& bone : data.bones)
      {
         const int id = skeleton->getCoreBoneId(bone.name);
         // Cal3D ids must follow the line order of the bones file, which is what bone.id holds.
         EXPECT_EQ(id, bone.id) << bone.name;
         if (id >= 0)
         {
            const CalVector position = skeleton->getCoreBone(id)->getTranslationAbsolute();
            // The export is in millimetres and the character in metres, so a joint at 130 mm must
            // sit at 0.13.
            EXPECT_NEAR((position - bone.position / 1000.0f).length(), 0.0f, 1e-4f) << bone.name;
         }
      }
      for (int m = 0; m < core->getCoreMeshCount(); ++m)
      {
         CalCoreMesh* mesh = core->getCoreMesh(m);
         // Each mesh is named after the bone it belongs to.
         const int boneId = skeleton->getCoreBoneId(mesh->getName());
         EXPECT_GE(boneId, 0) << mesh->getName();
         // Only the first submesh of each mesh is checked.
         for (CalCoreSubmesh::Vertex& vertex : mesh->getCoreSubmesh(0)->getVectorVertex())
         {
            EXPECT_EQ(vertex.vectorInfluence.size(), 1u) << mesh->getName();
            for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
            {
               EXPECT_EQ(influence.boneId, boneId) << mesh->getName();
               EXPECT_EQ(influence.weight, 1.0f) << mesh->getName();
            }
         }
      }
      return core->getCoreMeshCount();
   }

   TEST(ConverterTest, WithoutParametersPrintsEveryMissingParameterAndStops)
   {
      std::string output;
      // Any nonzero status passes here; the printed text below ends by reporting status 1.
      EXPECT_NE(RunTrandle({}, output), 0);
      // Each missing parameter is reported before the run stops. Parameters 2 and 3 get defaults;
      // the rest are required.
      EXPECT_EQ(output, "first parameter empty...\n"
                        "the first parameter should be a path to the (.exp) file, RAMSIS export format.\n"
                        "a default value has been provided.\n\n"
                        "second parameter empty...\n"
                        "the second parameter should be a path to the skeleton output file (.xsf).\n"
                        "a default value has been provided.\n\n"
                        "third parameter empty...\n"
                        "the third parameter should be a path to the meshes output directory (.xmf).\n"
                        "a default value has been provided.\n\n"
                        "forth parameter empty...\n"
                        "the forth parameter should be a path to python script MainAppExt.py \n"
                        "a default value has been provided.\n\n"
                        "fifth parameter empty...\n"
                        "the fifth parameter should be a path to python executable \n\n"
                        "sixth parameter empty...\n"
                        "the sixth parameter should be a path to HSBonesDescriptionPath \n\n"
                        "7th parameter empty...\n"
                        "the 7th parameter should be a path to HSFaceData \n\n"
                        "Parameters 1, 4, 5, 6 and 7 are required: nothing was converted.\n"
                        "Program " + TRANDLE + " failed (exit status 1).\n");
   }

   TEST(ConverterTest, ConvertsAFigureInAFolderWhoseNameLooksLikeCommands)
   {
      ZembrinTest::TempDir dir;
      // The figure's folder name holds command substitutions, quotes, a variable and an ampersand,
      // which must reach Trandle and its python run as plain text.
      const std::string folder = dir.File("my dir;$(touch injected)`touch injected` \"q\" $HOME&x");
      const TrandleTest::SmallFigure figure(folder);
      std::string output;
      // On failure the output is shown to explain the status.
      ASSERT_EQ(RunTrandle(figure.Parameters(), output), 0) << output;
      // A face naming an unknown vertex is reported and dropped without failing the run.
      EXPECT_THAT(output, HasSubstr("the face 4 has empty vertices\nvertex1 KO_f\nvertex1 KO_g\nvertex1 missing\n"));
      // The run writes three meshes, the skeleton, the character file and MainAppExt.py;
      // matrixUtils.py was already there.
      EXPECT_EQ(FilesIn(figure.outputDir), (std::vector<std::string>{"BEC.xmf", "KO.xmf", "MainAppExt.py", "OLW.xmf",
                                                                     "RamsisAvatar.xml", "Skeleton.xsf",
                                                                     "matrixUtils.py"}));
      // No touch command in the folder name ran in the working directory.
      EXPECT_FALSE(fs::exists("injected"));
      // The character loads with faithful bones and weights and holds the three meshes.
      EXPECT_EQ(ExpectFaithfulCharacter(figure.outputDir + "RamsisAvatar.xml", figure.exportFile, figure.bonesFile), 3);
      // BEC.xmf's header gives its 5 vertices and 3 faces.
      EXPECT_THAT(ZembrinTest::ReadText(figure.outputDir + "BEC.xmf"),
                  HasSubstr("NUMVERTICES=\"5\" NUMFACES=\"3\""));
   }

   TEST(ConverterTest, AFailingSkeletonScriptEndsTheRunWithTheInterpretersStatus)
   {
      ZembrinTest::TempDir dir;
      const TrandleTest::SmallFigure figure(dir.Path());
      const std::string fakePython = dir.File("python");
      // This interpreter script ignores its arguments and exits with status 3, which Trandle must
      // return as its own status.
      ZembrinTest::WriteText(fakePython, "#!/bin/sh\nexit 3\n");
      // Owner read, write and execute, so the child can run it.
      fs::permissions(fakePython, fs::perms::owner_all);
      std::vector<std::string> parameters = figure.Parameters();
      // Index 4 is the fifth parameter, the python executable.
      parameters[4] = fakePython;
      std::string output;
      EXPECT_EQ(RunTrandle(parameters, output), 3) << output;

      // Once matrixUtils.py is removed, the script run by the real interpreter fails with status
      // 1, which Trandle reports and returns.
      fs::remove(figure.outputDir + "matrixUtils.py");
      EXPECT_EQ(RunTrandle(figure.Parameters(), output), 1);
      EXPECT_THAT(output, HasSubstr("Program " + TrandleTest::PYTHON + " failed (exit status 1)."));
      // The failed run leaves only the script it wrote; the skeleton, meshes and character file
      // are gone.
      EXPECT_EQ(FilesIn(figure.outputDir), (std::vector<std::string>{"MainAppExt.py"}));
   }

   TEST(ConverterTest, FindsABarePythonNameOnThePath)
   {
      ZembrinTest::TempDir dir;
      const TrandleTest::SmallFigure figure(dir.Path());
      std::vector<std::string> parameters = figure.Parameters();
      // A bare name, which must be found through PATH.
      parameters[4] = "python3";
      std::string output;
      EXPECT_EQ(RunTrandle(parameters, output), 0) << output;
      EXPECT_TRUE(fs::exists(figure.outputDir + "RamsisAvatar.xml"));
   }

   TEST(ConverterTest, AnOutputThatCannotBeWrittenRemovesTheFilesOfTheRun)
   {
      ZembrinTest::TempDir dir;
      const TrandleTest::SmallFigure figure(dir.Path());
      // A folder in place of the last mesh: it cannot be opened for writing, even by root.
      fs::create_directory(figure.outputDir + "KO.xmf");
      std::string output;
      // Status 1 because the last mesh cannot be written.
      EXPECT_EQ(RunTrandle(figure.Parameters(), output), 1) << output;
      EXPECT_THAT(output, HasSubstr("the files of this run were removed."));
      // The run's other meshes, skeleton and character file are removed, while the KO.xmf folder
      // and the two scripts stay.
      EXPECT_EQ(FilesIn(figure.outputDir), (std::vector<std::string>{"KO.xmf", "MainAppExt.py", "matrixUtils.py"}));
   }

   std::string NotItsFaceList(const std::string& faceList, int pointsOnFaces)
   {
      // Builds the rejection for a face list whose faces touch too few of the small export's seven
      // skin points; pointsOnFaces is how many they do touch.
      return "File " + faceList + ": its faces join " + std::to_string(pointsOnFaces) +
             " of the 7 skin points of the export, so it does not belong to this export (give the face list of its "
             "body model): nothing was converted.";
   }

   TEST(ConverterTest, RejectsBadInputsWritingNothing)
   {
      ZembrinTest::TempDir dir;
      const TrandleTest::SmallFigure figure(dir.Path());
      // Bone KO is placed at J_NONE, a joint the export lacks.
      ZembrinTest::WriteText(dir.File("badBones.txt"), "header\nBEC J_BEC s None 0 0 0 0\nKO J_NONE s BEC 0 0 0 0\n");
      // Finite coordinates whose differences overflow to infinity.
      std::string hugeJoint = TrandleTest::SMALL_EXPORT;
      // 17 and 18 are the lengths of the replaced joint texts; the two new z values are each
      // finite but far apart.
      hugeJoint.replace(hugeJoint.find("J_BEC pt 10 20 30"), 17, "J_BEC pt 10 20 -3e38");
      hugeJoint.replace(hugeJoint.find("J_OLW pt 10 20 130"), 18, "J_OLW pt 10 20 3e38");
      ZembrinTest::WriteText(dir.File("hugeJoint.exp"), hugeJoint);
      // The first 90 characters of the export end before any skin point.
      ZembrinTest::WriteText(dir.File("truncated.exp"), TrandleTest::SMALL_EXPORT.substr(0, 90));
      // 4096 bytes filled by a fixed formula with values 0 to 250, so the content is the same on
      // every run; it serves as both an export and a face list.
      std::string garbage(4096, '\0');
      for (std::size_t i = 0; i < garbage.size(); ++i)
      {
         garbage[i] = static_cast<char>((i * 7919u + 13u) % 251u);
      }
      ZembrinTest::WriteText(dir.File("garbage.exp"), garbage);
      // Each bone names a parent given on a later line, forming the cycle BEC, KO, OLW.
      ZembrinTest::WriteText(dir.File("cycle.txt"), "h\nBEC J_BEC s KO 0 0 0 0\nOLW J_OLW s BEC 0 0 0 0\n"
                                                    "KO J_KO s OLW 0 0 0 0\n");
      ZembrinTest::WriteText(dir.File("unknownParent.txt"), "h\nBEC J_BEC s None 0 0 0 0\nOLW J_OLW s NOPE 0 0 0 0\n");
      // Its one face names points the export does not have, so it joins no skin point.
      ZembrinTest::WriteText(dir.File("missingPoints.txt"), "f 0 ZZ_a x ZZ_c x ZZ_b\n");
      ZembrinTest::WriteText(dir.File("garbageFaces.txt"), garbage);
      ZembrinTest::WriteText(dir.File("otherModelFaces.txt"), "f 0 BEC_a x BEC_c x BEC_b\n");
      std::string hugePoint = TrandleTest::SMALL_EXPORT;
      // 14 is the length of the replaced point text.
      hugePoint.replace(hugePoint.find("KO_g 100 0 700"), 14, "KO_g 100 0 3e38");
      ZembrinTest::WriteText(dir.File("hugePoint.exp"), hugePoint);
      // Each case replaces one parameter by index (0 the export, 3 the script, 4 python, 5 the
      // bones file, 6 the face list) and gives the line Trandle must print.
      const struct
      {
         int parameter;
         std::string value;
         std::string message;
      } cases[] = {
         {0, dir.File("none.exp"), "File " + dir.File("none.exp") + " could not be load. "},
         {5, dir.File("badBones.txt"), "bone KO is placed at joint J_NONE, which the export does not contain."},
         {5, dir.File("none.txt"), "File " + dir.File("none.txt") + "could not be opened."},
         {6, dir.File("none.txt"), "File " + dir.File("none.txt") + " could not be opened."},
         {4, "", "fifth parameter empty..."},
         {3, dir.File("no/such/dir/Main.py"), "File" + dir.File("no/such/dir/Main.py") + " could not be load "},
         {0, dir.File("truncated.exp"), "File " + dir.File("truncated.exp") + " holds no skin point: the section "
                                        "\"SECTION SKIN_POINTS\" is missing or empty."},
         {0, dir.File("garbage.exp"), "File " + dir.File("garbage.exp") + " holds no skin point: the section "
                                      "\"SECTION SKIN_POINTS\" is missing or empty."},
         {5, dir.File("cycle.txt"), "bone BEC has the parent KO, which is not a bone given on an earlier line."},
         {5, dir.File("unknownParent.txt"), "bone OLW has the parent NOPE, which is not a bone given on an earlier line."},
         {6, dir.File("missingPoints.txt"), NotItsFaceList(dir.File("missingPoints.txt"), 0)},
         {6, dir.File("garbageFaces.txt"), NotItsFaceList(dir.File("garbageFaces.txt"), 0)},
         // The face list of another body model: one face on three of the seven points.
         {6, dir.File("otherModelFaces.txt"), NotItsFaceList(dir.File("otherModelFaces.txt"), 3)},
         {0, dir.File("hugeJoint.exp"), "Bone BEC lies out of range (10, 20, -3e+38 mm; at most 1e+09 mm from the "
                                        "origin): nothing was converted."},
         {0, dir.File("hugePoint.exp"), "Skin point KO_g lies out of range (100, 0, 3e+38 mm; at most 1e+09 mm from "
                                        "the origin): nothing was converted."},
      };
      for (const auto& c : cases)
      {
         std::vector<std::string> parameters = figure.Parameters();
         parameters[c.parameter] = c.value;
         std::string output;
         // Every rejection ends with status 1.
         EXPECT_EQ(RunTrandle(parameters, output), 1) << c.message;
         // The appended line feed makes the match end exactly where the message ends.
         EXPECT_THAT(output, HasSubstr(c.message + "\n"));
         // Rejections happen before anything is written, so only matrixUtils.py, which existed
         // before the run, remains.
         EXPECT_EQ(FilesIn(figure.outputDir), (std::vector<std::string>{"matrixUtils.py"})) << c.message;
      }
   }

   TEST(ConverterTest, DefaultsTheSkeletonAndMeshesIntoTheConvertedAvatarFolder)
   {
      ZembrinTest::TempDir dir;
      const TrandleTest::SmallFigure figure(dir.Path());
      std::vector<std::string> parameters = figure.Parameters();
      // Empty second and third parameters make Trandle fall back to its default skeleton file and
      // mesh folder.
      parameters[1] = "";
      parameters[2] = "";
      const fs::path previous = fs::current_path();
      // The defaults are relative, so the working directory is moved into the temp folder for the
      // run.
      fs::current_path(dir.Path());
      parameters.insert(parameters.begin(), TRANDLE);
      CaptureStdout();
      // RunProgram takes the field list itself, with the program first, instead of one line.
      const int status = Kelvo::RunProgram(parameters);
      const std::string output = GetCapturedStdout();
      // The directory is restored before any check, so later tests run in the original directory.
      fs::current_path(previous);

      EXPECT_EQ(status, 0) << output;
      EXPECT_THAT(output, HasSubstr("second parameter empty..."));
      // The defaults put everything under zembrin_data/temp/RamsisAvatar/ in the working
      // directory.
      const std::string converted = dir.File("zembrin_data/temp/RamsisAvatar/");
      EXPECT_TRUE(fs::exists(converted + "Skeleton.xsf"));
      EXPECT_EQ(ExpectFaithfulCharacter(converted + "RamsisAvatar.xml", figure.exportFile, figure.bonesFile), 3);
   }

   TEST(ConverterTest, ConvertsEverySampleExportIntoARamsisCharacter)
   {
      const std::string samples = ZembrinTest::RamsisDataPath("");
      std::vector<std::string> exports;
      if (fs::is_directory(samples))
      {
         for (const auto& entry : fs::directory_iterator(samples))
         {
            if (entry.path().extension() == ".exp")
            {
               exports.push_back(entry.path().filename().string());
            }
         }
      }
      if (exports.empty())
      {
         // The test is skipped, not failed, when the sample folder is missing or holds no export.
         GTEST_SKIP() << "No sample export (.exp) in " << samples;
      }
      for (const std::string& name : exports)
      {
         ZembrinTest::TempDir dir;
         // An empty path means the conversion failed.
         const std::string character = ZembrinTest::ConvertSample(name, dir.Path());
         ASSERT_FALSE(character.empty()) << name;
         // Each sample must give at least one mesh, with bones faithful to its export and the
         // shared bones file.
         EXPECT_GT(ExpectFaithfulCharacter(character, ZembrinTest::RamsisDataPath(name),
                                           ZembrinTest::RamsisDataPath("HSBonesDescription.txt")),
                   0)
            << name;
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(character);
         ASSERT_TRUE(model.valid());
         Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
         // A converted sample must also pass the skeleton validator and match the first
         // description file.
         EXPECT_TRUE(validator->ValidateSkeletonModel(model->GetCalCoreModel()->getCoreSkeleton())) << name;
         EXPECT_EQ(validator->GetSkeletonType(), 0) << name;
      }
   }
}
