// The program and the editor make the same files from the same figure and the
// same options: both run one pipeline, and nothing of the editor's own may
// change the saved figure. Needs an X display with OpenGL (the editor's views).

#include "AdaptTestSupport.h"
#include "TestFiles.h"
#include "ViewerApplication.h"

#include <Kelvo/Paths.h>

#include <dtCore/system.h>
#include <dtQt/qtguiwindowsystemwrapper.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
   // Creates the Qt application, sets the global paths and starts the delta3d system only on the
   // first call, and returns the same instance on later calls; argc and argv are static because
   // QApplication keeps references to them for as long as it exists.
   QApplication& GuiApplication()
   {
      static int argc = 1;
      static char name[] = "ZembrinAdaptEditorTests";
      static char* argv[] = {name, nullptr};
      static QApplication* application = nullptr;
      if (application == nullptr)
      {
         Kelvo::SetGlobalPaths();
         application = new QApplication(argc, argv);
         dtQt::QtGuiWindowSystemWrapper::EnableQtGUIWrapper();
         dtCore::System::GetInstance().Start();
      }
      return *application;
   }

   // One input character, and whether it is loaded with conversion (the sample exports) or as it
   // is (the target model).
   struct Case
   {
      std::string input;
      bool convert;
   };

   /// Every option at once, in the editor's terms and in the program's.
   ApplyOptions EditorOptions(bool convertAtApply)
   {
      ApplyOptions options;
      // Conversion is already chosen at load time through OnLoadCharFile, so the test passes false
      // here.
      options.convert = convertAtApply;
      options.height = 1.85f;
      // Each value mirrors ProgramOptions: the volumes 110 and 120 appear there as the factors
      // 1.10 and 1.20, the direction {true, false, true} as the axes xz, and the bone length as
      // --cut.
      options.totalVolume = 110.0f;
      options.torsoVolume = 120.0f;
      options.torsoRegion = Ostrel::TORSO_UPPER;
      options.direction = {true, false, true};
      options.boneLengths = {{"LeftWrist_j", 0.05f}};
      options.weight = 81.5f;
      return options;
   }

   // The editor's mouth point; the program gets the same coordinates through --point
   // Mouth=0.1,-0.05,0.6.
   const osg::Vec3f MOUTH(0.1f, -0.05f, 0.6f);

   std::vector<std::string> ProgramOptions()
   {
      return {"--height", "1.85", "--total-volume", "1.10", "--torso-volume", "1.20", "--torso-region", "upper",
              "--torso-axes", "xz", "--cut", "LeftWrist_j=0.05", "--point", "Mouth=0.1,-0.05,0.6",
              "--weight", "81.5"};
   }

   std::vector<Case> Cases()
   {
      // The target model goes in unconverted, and every staged sample export goes in converted.
      std::vector<Case> cases = {{Kelvo::GetTargetModelPath(), false}};
      for (const std::string& exportPath : AdaptTest::SampleExports())
      {
         cases.push_back({exportPath, true});
      }
      return cases;
   }
}

TEST(EditorEqualityTest, ProgramWritesTheEditorsFilesForEveryOption)
{
   GuiApplication();
   for (const Case& c : Cases())
   {
      SCOPED_TRACE(c.input);
      ZembrinTest::TempDir folder;
      const std::string editorFile = folder.File("editor/avatar.xml");
      std::filesystem::create_directories(folder.File("editor"));
      {
         // The viewer lives in its own block, so its reference is dropped after saving and before
         // the program runs and the folders are compared.
         dtCore::RefPtr<ViewerApplication> viewer = new ViewerApplication;
         QStringList errors;
         // Errors the editor reports are collected and fail the case with their text once the file
         // is saved.
         QObject::connect(viewer.get(), &ViewerApplication::ErrorOccured,
                          [&errors](const QString& message) { errors << message; });
         viewer->OnLoadCharFile(QString::fromStdString(c.input), c.convert);
         ApplyOptions options = EditorOptions(false);
         viewer->OnApplyModifications(options);
         SpecialPointEnvelope mouth{"Mouth", MOUTH, true};
         viewer->OnUpdateSpecialPoint(mouth);
         viewer->OnSaveCharFile(QString::fromStdString(editorFile));
         ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
      }

      std::vector<std::string> arguments = {c.input};
      if (c.convert)
      {
         arguments.push_back("--convert");
      }
      for (const std::string& option : ProgramOptions())
      {
         arguments.push_back(option);
      }
      arguments.insert(arguments.end(), {"-o", folder.File("program/avatar.xml")});
      // With no output file named, the program's messages stay on the test's own streams.
      ASSERT_EQ(AdaptTest::RunAdapt(arguments), 0);

      // The editor's folder is the expected side, so the editor must have written at least one
      // file.
      AdaptTest::ExpectSameFigureFiles(folder.File("editor"), folder.File("program"));
      AdaptTest::ExpectKorimo(folder.File("program/avatar.xml"));
   }
}
