// The whole editor as main() builds it, driven through its menus, tool bar,
// panels and dialogs. Needs an X display with OpenGL (run under xvfb-run).

#include "ConverterRun.h"
#include "DialogResponder.h"
#include "FigureFacing.h"
#include "QtTestApplication.h"
#include "MainWindow.h"
#include "MeasurementsWidget.h"
#include "PreferencesDialog.h"
#include "TestFiles.h"
#include "ViewerApplication.h"

#include <Kelvo/Paths.h>
#include <Morvex/FigureMeasurement.h>
#include <Ostrel/SkeletonValidator.h>

#include <dtAnim/cal3ddatabase.h>
#include <dtCore/system.h>
#include <dtQt/deltastepper.h>
#include <dtQt/qtguiwindowsystemwrapper.h>

#include <cal3d/corebone.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/model.h>
#include <cal3d/renderer.h>
#include <cal3d/skeleton.h>

#include <osg/BoundingBox>
#include <osgViewer/GraphicsWindow>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
   // Creates the single QApplication for the whole test program on the first call and only returns
   // it afterwards. The set-up runs in a fixed order: global paths are set before the application
   // exists, then QSettings is pointed at a temporary folder, the dtQt window wrapper is enabled
   // and the Delta3D system is started. Every EditorTest and plain TEST therefore shares the same
   // application, settings folder and running system.
   QApplication& GuiApplication()
   {
      // argc and argv are static because QApplication requires them to stay valid for its whole
      // life.
      static int argc = 1;
      static char name[] = "ZembrinEditorTests";
      static char* argv[] = {name, nullptr};
      static QApplication* application = nullptr;
      if (application == nullptr)
      {
         Kelvo::SetGlobalPaths();
         application = new QApplication(argc, argv);
         // Recent files are kept in a settings folder of the tests' own.
         static ZembrinTest::TempDir settings;
         // Native user-scope settings are stored under this folder. Recent files and window layout
         // written by one test are seen by later tests in the same run, but the user's own
         // settings are never touched.
         QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.Path()));
         dtQt::QtGuiWindowSystemWrapper::EnableQtGUIWrapper();
         dtCore::System::GetInstance().Start();
      }
      return *application;
   }

   /// Lets the event loop run (frames are drawn by the stepper) for a while.
   void Wait(int milliseconds)
   {
      // This runs a nested event loop instead of sleeping, so timers, the stepper and the dialog
      // responder keep working while the test waits.
      QEventLoop loop;
      QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
      loop.exec();
   }

   std::string ScreenshotPath(const std::string& name)
   {
      // Screenshots go into the parent of the stage folder, not into the stage folder itself.
      const std::filesystem::path folder = std::filesystem::path(ZEMBRIN_STAGE_DIR).parent_path() / "screenshots";
      std::filesystem::create_directories(folder);
      return (folder / name).string();
   }

   /// Share of the picture, below the label, that differs from the background
   /// (the colour of the bottom left corner).
   double FigureShare(const QImage& picture)
   {
      // The background is sampled 2 pixels in from the left and 3 up from the bottom. The top
      // eighth of the rows is skipped as the label band.
      const QColor background = picture.pixelColor(2, picture.height() - 3);
      long figure = 0;
      long total = 0;
      for (int y = picture.height() / 8; y < picture.height(); ++y)
      {
         for (int x = 0; x < picture.width(); ++x)
         {
            const QColor colour = picture.pixelColor(x, y);
            const int difference = std::abs(colour.red() - background.red()) +
                                   std::abs(colour.green() - background.green()) +
                                   std::abs(colour.blue() - background.blue());
            // A summed channel difference above 60 counts as figure. For example, a difference of
            // 30 in each of red, green and blue gives 90 and is counted.
            figure += difference > 60 ? 1 : 0;
            ++total;
         }
      }
      return double(figure) / double(total);
   }

   /// Share of the picture in the light grey of unlit wire lines.
   double GreyShare(const QImage& picture)
   {
      long grey = 0;
      for (int y = 0; y < picture.height(); ++y)
      {
         for (int x = 0; x < picture.width(); ++x)
         {
            const QColor colour = picture.pixelColor(x, y);
            // A summed distance below 30 from (204, 204, 204) counts; the bool adds 1 or 0.
            grey += std::abs(colour.red() - 204) + std::abs(colour.green() - 204) + std::abs(colour.blue() - 204) < 30;
         }
      }
      return double(grey) / double(picture.width() * picture.height());
   }

   /// The rectangle around the figure: pixels that differ from the background,
   /// apart from the label rows at the top and the caption rows at the bottom.
   QRect FigureBounds(const QImage& picture)
   {
      // Unlike FigureShare, the background is sampled at mid-height on the left edge, and the
      // bottom sixteenth is skipped as well. In an 800-pixel-high picture, rows 100 to 749 are
      // scanned.
      const QColor background = picture.pixelColor(2, picture.height() / 2);
      QRect bounds;
      for (int y = picture.height() / 8; y < picture.height() * 15 / 16; ++y)
      {
         for (int x = 0; x < picture.width(); ++x)
         {
            const QColor colour = picture.pixelColor(x, y);
            const int difference = std::abs(colour.red() - background.red()) +
                                   std::abs(colour.green() - background.green()) +
                                   std::abs(colour.blue() - background.blue());
            if (difference > 60)
            {
               bounds |= QRect(x, y, 1, 1);
            }
         }
      }
      return bounds;
   }

   /// The figure is seen whole and large: it touches no edge and fills a good
   /// part of the view's shorter side.
   void ExpectFramed(const QImage& picture)
   {
      const QRect bounds = FigureBounds(picture);
      // An ASSERT inside a void helper leaves only the helper; the calling test carries on.
      ASSERT_FALSE(bounds.isNull());
      EXPECT_GT(bounds.left(), 0);
      EXPECT_LT(bounds.right(), picture.width() - 1);
      // The figure's larger side must exceed 40 % of the view's shorter side. In a 400 x 300 view,
      // that means more than 120 pixels in one direction.
      EXPECT_GT(std::max(bounds.width(), bounds.height()), 0.4 * std::min(picture.width(), picture.height()))
         << bounds.width() << " x " << bounds.height() << " in " << picture.width() << " x " << picture.height();
   }

   /// The retargeting target, a KORIMO character, in a folder of its own under
   /// two file names.
   struct TwoCharacters
   {
      TwoCharacters()
      {
         // The whole retarget_model folder is copied, so the files the XML refers to sit beside
         // it. first and second share those files.
         std::filesystem::copy(std::filesystem::path(ZEMBRIN_STAGE_DIR) / "zembrin_data" / "retarget_model",
                               folder.Path(), std::filesystem::copy_options::recursive);
         std::filesystem::rename(folder.File("avatar.xml"), first);
         std::filesystem::copy_file(first, second);
      }
      ZembrinTest::TempDir folder;
      // Members are initialised in declaration order before the constructor body runs, so folder
      // exists when first and second are built, and both exist when the body renames and copies.
      const std::string first = folder.File("first.xml");
      const std::string second = folder.File("second.xml");
   };

   /// The vertices of a character file where Cal3D's own skinning puts them.
   std::vector<osg::Vec3> SkinnedVertices(const std::string& character)
   {
      std::vector<osg::Vec3> points;
      // Loads through the same database singleton the editor uses. The update at time 0.0 brings
      // the skinning up to date before any vertices are read.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(character);
      if (!model.valid())
      {
         ADD_FAILURE() << "cannot read " << character;
         return points;
      }
      CalModel* instance = model->GetCalModel();
      instance->update(0.0f);
      CalRenderer* renderer = instance->getRenderer();
      renderer->beginRendering();
      for (int mesh = 0; mesh < renderer->getMeshCount(); ++mesh)
      {
         for (int submesh = 0; submesh < renderer->getSubmeshCount(mesh); ++submesh)
         {
            renderer->selectMeshSubmesh(mesh, submesh);
            // Makes room for three floats per vertex; getVertices fills them with x, y and z in
            // turn, and the loop below turns each triple into one point.
            std::vector<float> xyz(3 * std::size_t(renderer->getVertexCount()));
            renderer->getVertices(xyz.data());
            for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
            {
               points.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
            }
         }
      }
      renderer->endRendering();
      return points;
   }

   /// Where the points lie on a view's screen, through the camera that draws
   /// it: from -1 to 1 across and up the view.
   osg::BoundingBox ScreenExtent(osgViewer::GraphicsWindow* window, const std::vector<osg::Vec3>& points)
   {
      // Only cameras attached to a view are used. A window without one gives an invalid box, which
      // ExpectFilled rejects.
      osg::BoundingBox box;
      for (osg::Camera* camera : window->getCameras())
      {
         if (camera->getView() != nullptr)
         {
            const osg::Matrixd toScreen = camera->getViewMatrix() * camera->getProjectionMatrix();
            for (const osg::Vec3& point : points)
            {
               // osg's Vec3-by-matrix product divides by w, so the view-then-projection product
               // lands in the -1 to 1 screen range.
               box.expandBy(point * toScreen);
            }
         }
      }
      return box;
   }

   /// The share of the view's height or width the figure covers, whichever
   /// is larger; it must lie whole inside the view.
   void ExpectFilled(const osg::BoundingBox& screen, double share)
   {
      ASSERT_TRUE(screen.valid());
      EXPECT_GE(screen.xMin(), -1.0f);
      EXPECT_LE(screen.xMax(), 1.0f);
      EXPECT_GE(screen.yMin(), -1.0f);
      EXPECT_LE(screen.yMax(), 1.0f);
      // The extent is halved because the screen spans 2 units. An x range from -0.85 to 0.85 gives
      // 0.85, which is enough for a share of 0.8.
      EXPECT_GE(std::max(screen.xMax() - screen.xMin(), screen.yMax() - screen.yMin()) / 2.0, share)
         << "x " << screen.xMin() << " to " << screen.xMax() << ", y " << screen.yMin() << " to " << screen.yMax();
   }

   /// A figure in T-pose seen from its front is about as wide as it is tall,
   /// seen from a side much narrower (the band of rows without the labels).
   double WidthOverHeight(const QImage& picture)
   {
      const QRect bounds = FigureBounds(picture);
      // A null bounds returns 0 instead of dividing by zero, and 0 fails any "wider than" check.
      return bounds.isNull() ? 0.0 : double(bounds.width()) / double(bounds.height());
   }

   /// Makes the application before any member of a test needs it.
   struct WithGuiApplication
   {
      // As a base class, this runs GuiApplication before mWindow, mViewer, mStepper and mResponder
      // are constructed.
      WithGuiApplication() { GuiApplication(); }
   };

   /// The editor as main() builds it.
   class EditorTest : public ::testing::Test, private WithGuiApplication
   {
   protected:
      EditorTest()
      {
         // Every EditorTest starts at 1200 x 800; the small-screen test resizes the window itself.
         mWindow.reset(new MainWindow);
         mWindow->resize(1200, 800);
         mViewer = new ViewerApplication;
         mWindow->SetAvatarViewerApp(mViewer.get());
         mWindow->show();
         // The stepper keeps stepping Delta3D frames while the event loop runs. The 300 ms wait
         // lets the first frames draw before the test body begins.
         mStepper.Start();
         Wait(300);
      }

      ~EditorTest() override
      {
         // The stepper is stopped first, then the window is destroyed, and only then is the viewer
         // reference dropped.
         mStepper.Stop();
         mWindow.reset();
         mViewer = nullptr;
      }

      QAction* Action(const QString& text) const { return ZembrinTest::FindLabelled<QAction>(mWindow.get(), text); }

      template <class T>
      T* Labelled(const QString& text) const
      {
         return ZembrinTest::FindLabelled<T>(mWindow.get(), text);
      }

      QOpenGLWidget* View(int index) const
      {
         // The first splitter found is taken to hold the views: widget 0 is the input view and
         // widget 1 the result view.
         return qobject_cast<QOpenGLWidget*>(mWindow->findChild<QSplitter*>()->widget(index));
      }

      void Open(const std::string& path, bool convert = true)
      {
         // The file is queued before the action fires. The file dialog is modal and is answered
         // from the responder's timer while trigger() is still running.
         mResponder.QueueFile(QString::fromStdString(path));
         // Any Yes/No question during this load is answered with convert.
         mResponder.SetAnswerYes(convert);
         Action("Open")->trigger();
      }

      void SaveAs(const std::string& path)
      {
         mResponder.QueueFile(QString::fromStdString(path));
         Action("Save")->trigger();
      }

      void Screenshot(const std::string& name)
      {
         // Waits so the stepper draws the latest state, then grabs the whole window rather than
         // only a view.
         Wait(600);
         mWindow->grab().save(QString::fromStdString(ScreenshotPath(name)));
      }

      std::unique_ptr<MainWindow> mWindow;
      dtCore::RefPtr<ViewerApplication> mViewer;
      dtQt::DeltaStepper mStepper;
      ZembrinTest::DialogResponder mResponder;
   };

   std::vector<std::string> SampleExports()
   {
      std::vector<std::string> exports;
      // A missing folder gives an empty list, which the tests turn into a skip.
      const std::filesystem::path folder = std::filesystem::path(ZEMBRIN_STAGE_DIR) / "zembrin_data" / "ramsis_exp";
      if (std::filesystem::is_directory(folder))
      {
         for (const auto& entry : std::filesystem::directory_iterator(folder))
         {
            if (entry.path().extension() == ".exp")
            {
               exports.push_back(entry.path().string());
            }
         }
      }
      // Sorted so that exports.front() names the same file on every run.
      std::sort(exports.begin(), exports.end());
      return exports;
   }

   /// The sample export of a 1.75 m adult; empty when it is not shipped.
   std::string AdultExport()
   {
      std::string adult;
      for (const std::string& exportPath : SampleExports())
      {
         // The last match in sorted order wins; if nothing matches, the result stays empty.
         adult = exportPath.find("Adult175") != std::string::npos ? exportPath : adult;
      }
      return adult;
   }
}

// Checks the window's static layout: the tool bar order, Alt mnemonics in the menus, the Edit
// menu, the dock panels' titles and features, and the two views side by side.
TEST_F(EditorTest, WindowShowsToolsPanelsAndBothViews)
{
   const QList<QAction*> tools = mWindow->findChild<QToolBar*>("mainToolBar")->actions();
   // An empty entry stands for a separator in the tool bar.
   const QStringList expected = {"Open", "Bone Orientation", "", "Wireframe", "Shaded", "Shaded Wireframe", "",
                                 "Apply", "Save"};
   ASSERT_EQ(tools.size(), expected.size());
   for (int i = 0; i < tools.size(); ++i)
   {
      EXPECT_EQ(tools[i]->isSeparator() ? QString() : tools[i]->text().remove('&'), expected[i]) << i;
   }
   // Every menu of the menu bar and every entry of it has its Alt mnemonic.
   for (QAction* bar : mWindow->menuBar()->actions())
   {
      QMenu* menu = bar->menu();
      ASSERT_NE(menu, nullptr);
      EXPECT_TRUE(menu->title().contains('&')) << menu->title().toStdString();
      for (QAction* entry : menu->actions())
      {
         // Entries of the Recent Files menu are file names, so they are exempt from the mnemonic
         // rule.
         EXPECT_TRUE(entry->isSeparator() || entry->menu() != nullptr || entry->text().contains('&') ||
                     menu->title().remove('&') == "Recent Files")
            << entry->text().toStdString();
      }
   }
   QMenu* edit = mWindow->findChild<QMenu*>("menuEdit");
   ASSERT_NE(edit, nullptr);
   QStringList editEntries;
   for (QAction* entry : edit->actions())
   {
      editEntries.append(entry->text().remove('&'));
   }
   EXPECT_EQ(editEntries, QStringList({"Reset result", "", "Preferences\u2026"}));
   // Panels are named for what they hold, and each can be closed and moved.
   QStringList panels;
   // Only direct children are searched, so docks nested elsewhere are not counted.
   for (QDockWidget* panel : mWindow->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
   {
      panels.append(panel->windowTitle());
      EXPECT_TRUE(panel->features().testFlag(QDockWidget::DockWidgetClosable)) << panel->windowTitle().toStdString();
      EXPECT_TRUE(panel->features().testFlag(QDockWidget::DockWidgetMovable)) << panel->windowTitle().toStdString();
   }
   panels.sort();
   EXPECT_EQ(panels, QStringList({"Adapt", "Measurements", "Special points"}));
   EXPECT_EQ(mWindow->windowTitle(), "Zembrin");
   EXPECT_FALSE(mWindow->windowIcon().isNull());
   ASSERT_NE(View(0), nullptr);
   ASSERT_NE(View(1), nullptr);
   // The input view's left edge lies left of the result view's.
   EXPECT_LT(View(0)->mapTo(mWindow.get(), QPoint()).x(), View(1)->mapTo(mWindow.get(), QPoint()).x());
}

// Five loads that must fail: a wrong extension, a truncated XML, an export the converter rejects,
// a missing file and a folder. Each must give one warning that contains its reason and offers Show
// log.
TEST_F(EditorTest, LoadsThatLoadNothingAreReportedWithTheirReason)
{
   ZembrinTest::TempDir folder;
   ZembrinTest::WriteText(folder.File("notes.txt"), "not a character");
   ZembrinTest::WriteText(folder.File("broken.xml"), "<character><skeleton fileName=");
   ZembrinTest::WriteText(folder.File("broken.exp"), "no RAMSIS export\n");
   const struct
   {
      std::string file;
      std::string reason;
   } cases[] = {{folder.File("notes.txt"), "Only character XML files"},
                // The reader's own reason, the file and what to do.
                {folder.File("broken.xml"), "could not be loaded: " + folder.File("broken.xml") +
                                               "\nReason: Could not load character file"},
                {folder.File("broken.exp"), "An error has occurred during exp-cal3d conversion.\n"
                                            "The converter ended with status 1.\nReason: File " +
                                               folder.File("broken.exp") + " holds no skin point"},
                {folder.File("missing.xml"), "The file could not be opened: " + folder.File("missing.xml") +
                                                "\nReason: No such file or directory\nCheck"},
                {folder.Path(), "The file could not be opened: " + folder.Path() + "\nReason: Is a directory"}};
   for (const auto& load : cases)
   {
      SCOPED_TRACE(load.file);
      mResponder.Warnings().clear();
      mWindow->statusBar()->clearMessage();
      // The Show log count is cumulative across the loop, so each case is compared with the count
      // just before it.
      const int logButtons = mResponder.LogButtons();
      Open(load.file);
      // Warnings only collects message boxes that have no Yes/No pair and that no queued answer
      // matched, so exactly one entry means one plain warning.
      ASSERT_EQ(mResponder.Warnings().size(), 1);
      EXPECT_TRUE(mResponder.Warnings()[0].contains(QString::fromStdString(load.reason)))
         << mResponder.Warnings()[0].toStdString();
      EXPECT_NE(mWindow->statusBar()->currentMessage(), "File loaded");
      EXPECT_EQ(mResponder.LogButtons(), logButtons + 1) << "the warning offers the log";
   }
}

TEST_F(EditorTest, UnknownSkeletonNamesTheFirstUnmatchedBone)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ZembrinTest::TempDir folder;
   Open(ZembrinTest::WriteFixtureCharacter("cally", folder.Path()));
   ASSERT_EQ(mResponder.Warnings().size(), 1);
   // The \w+ requires an actual bone name after the colon.
   EXPECT_TRUE(std::regex_search(mResponder.Warnings()[0].toStdString(), std::regex("First bone not matched: \\w+")))
      << mResponder.Warnings()[0].toStdString();
   EXPECT_NE(mWindow->statusBar()->currentMessage(), "File loaded");
}

TEST_F(EditorTest, ApplyWithoutACharacterIsRefusedAndNothingCanBeSavedBeforeAResult)
{
   ZembrinTest::TempDir folder;
   Action("Apply")->trigger();
   ASSERT_EQ(mResponder.Warnings().size(), 1);
   EXPECT_EQ(mResponder.Warnings()[0], "No character is loaded: open one before applying modifications.");
   EXPECT_FALSE(Action("Save")->isEnabled());
   EXPECT_FALSE(Action("Export glTF...")->isEnabled());
   // The viewer refuses a save asked for in any other way.
   mViewer->OnSaveCharFile(QString::fromStdString(folder.File("result.xml")));
   ASSERT_EQ(mResponder.Warnings().size(), 2);
   EXPECT_EQ(mResponder.Warnings()[1], "The result model is not available in order to be saved.");
   EXPECT_FALSE(std::filesystem::exists(folder.File("result.xml")));

   // A loaded character offers Save only once Apply made a result.
   TwoCharacters characters;
   Open(characters.first);
   EXPECT_FALSE(Action("Save")->isEnabled());
   Action("Apply")->trigger();
   EXPECT_TRUE(Action("Save")->isEnabled());
   EXPECT_TRUE(Action("Export glTF...")->isEnabled());
   // Reset result asks first because the result is unsaved. Discard lets the result go, and Save
   // is disabled again.
   mResponder.QueueAnswer(QMessageBox::Discard);
   Action("Reset result")->trigger();
   EXPECT_FALSE(Action("Save")->isEnabled());
}

TEST(MainWindowTest, PythonRequestForwardsTheChosenProgramOrNothing)
{
   GuiApplication();
   ZembrinTest::DialogResponder responder;
   MainWindow window;
   QStringList answers;
   // The signal passes a QString reference; appending to the list copies it.
   QObject::connect(&window, &MainWindow::SetPytonExePath, [&answers](QString& path) { answers.append(path); });
   responder.QueueFile("/usr/bin/python3");
   // invokeMethod reaches the slot by name. With the default connection in the same thread the
   // call is synchronous, so the warning and file dialog run inside it and are answered by the
   // responder's timer.
   QMetaObject::invokeMethod(&window, "OnPathNotFound", Q_ARG(QString, "python not found."));
   // Nothing queued: the dialog is cancelled, and the empty answer still goes out.
   QMetaObject::invokeMethod(&window, "OnPathNotFound", Q_ARG(QString, "python could not be started."));
   EXPECT_EQ(answers, QStringList({"/usr/bin/python3", ""}));
   EXPECT_EQ(responder.Warnings(), QStringList({"python not found.", "python could not be started."}));
}

TEST_F(EditorTest, APythonThatCannotBeStartedIsAskedForAgain)
{
   const std::vector<std::string> exports = SampleExports();
   if (exports.empty())
   {
      GTEST_SKIP() << "No RAMSIS export in zembrin_data/ramsis_exp";
   }
   // A file that exists but cannot be run (no execute bit, even for root).
   ZembrinTest::TempDir folder;
   // The file gets no execute bit, so starting it fails even though it exists.
   const std::string notPython = folder.File("python3");
   ZembrinTest::WriteText(notPython, "not a program");
   const std::string config = Kelvo::GetPythonConfigPath();
   // The real python configuration is read here and written back right after the load, before any
   // assertion can end the test early.
   const std::string saved = ZembrinTest::ReadText(config);
   Kelvo::SetPythonEXEPath(notPython);
   mResponder.QueueFile(QString::fromStdString(exports.front()));
   // The second queued name answers the file dialog the editor opens to ask for an interpreter.
   // The first one answers Open.
   mResponder.QueueFile("/usr/bin/python3"); // the answer to the python question
   mResponder.SetAnswerYes(true);
   Action("Open")->trigger();
   const std::string answered = ZembrinTest::ReadText(config);
   ZembrinTest::WriteText(config, saved);

   ASSERT_GE(mResponder.Warnings().size(), 1);
   EXPECT_EQ(mResponder.Warnings()[0].toStdString(),
             "python could not be started: " + notPython + "\nPlease provide the path to the python interpreter.");
   // The configuration was read before it was restored, so this checks that the chosen interpreter
   // was stored.
   EXPECT_NE(answered.find("/usr/bin/python3"), std::string::npos);
   // The load then continues with the interpreter just chosen and completes.
   EXPECT_EQ(mWindow->statusBar()->currentMessage(), "File loaded");
}

namespace
{
   /// Every file under a folder with its content, by path inside the folder.
   std::map<std::string, std::string> FolderContents(const std::string& folder)
   {
      std::map<std::string, std::string> contents;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      {
         if (entry.is_regular_file())
         {
            // Keys are paths relative to the folder, so two snapshots of the same folder can be
            // compared with ==.
            contents[std::filesystem::relative(entry.path(), folder).string()] = ZembrinTest::ReadText(entry.path());
         }
      }
      return contents;
   }

   /// True while the process runs (a zombie has ended).
   bool Running(const std::string& pid)
   {
      std::ifstream stat("/proc/" + pid + "/stat");
      std::string id, name, state;
      // /proc/<pid>/stat begins with the pid, the name and the state letter. If the file is
      // missing, the read fails and the process counts as not running.
      return stat >> id >> name >> state && state != "Z";
   }

   /// Whether the process ends within five seconds: a killed process that has
   /// not been given the processor yet still shows as running for a moment.
   bool EndsSoon(const std::string& pid)
   {
      // 100 tries of 50 ms each, so five seconds at most.
      for (int tries = 0; tries < 100 && Running(pid); ++tries)
      {
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return !Running(pid);
   }

   /// Puts the python configuration back and lifts the time limit, however
   /// the test ends.
   struct PythonConfigRestorer
   {
      // Read at construction, so the destructor restores the configuration as it was when the test
      // started.
      PythonConfigRestorer()
         : path(Kelvo::GetPythonConfigPath())
         , text(ZembrinTest::ReadText(path))
      {
      }
      ~PythonConfigRestorer()
      {
         ZembrinTest::WriteText(path, text);
         // Unset as well, because the environment variable takes precedence over the preference
         // when the time limit is read.
         qunsetenv("ZEMBRIN_CONVERTER_TIME_LIMIT");
      }
      const std::string path;
      const std::string text;
   };
}

// The preferences dialog is answered by a one-shot timer of its own, not by the responder, because
// it is neither a file dialog nor a message box.
TEST_F(EditorTest, PreferencesSetThePythonAndTheConversionTimeLimit)
{
   PythonConfigRestorer restorer;
   // Cleared so that the preference alone decides the time limit read below.
   qunsetenv("ZEMBRIN_CONVERTER_TIME_LIMIT");
   ZembrinTest::TempDir folder;
   const std::string python = folder.File("python3");
   // A minimal shell script with execute permission, so it passes as a runnable interpreter.
   ZembrinTest::WriteText(python, "#!/bin/sh\n");
   std::filesystem::permissions(python, std::filesystem::perms::owner_all);
   bool filled = false;
   // The timer fires inside the modal dialog's own event loop. Any other modal widget is closed so
   // the test cannot hang, and filled then stays false.
   QTimer::singleShot(300, [&python, &filled]() {
      QWidget* modal = QApplication::activeModalWidget();
      PreferencesDialog* dialog = qobject_cast<PreferencesDialog*>(modal);
      if (dialog != nullptr)
      {
         dialog->findChild<QLineEdit*>("pythonEdit")->setText(QString::fromStdString(python));
         dialog->findChild<QSpinBox*>("timeLimitSpinBox")->setValue(42);
         filled = true;
         dialog->accept();
      }
      else if (modal != nullptr)
      {
         modal->close();
      }
   });
   // The menu text ends in the Unicode ellipsis, not three dots.
   Action("Preferences\u2026")->trigger();
   ASSERT_TRUE(filled) << "no preferences dialog";
   std::string stored;
   ASSERT_TRUE(Kelvo::GetPythonEXEPath(stored));
   EXPECT_EQ(stored, python);
   // The 42 typed into the spin box is read back as seconds.
   EXPECT_EQ(ConverterRun::GetTimeLimit(), 42.0);
   // The environment still decides where it is set.
   qputenv("ZEMBRIN_CONVERTER_TIME_LIMIT", "7");
   EXPECT_EQ(ConverterRun::GetTimeLimit(), 7.0);
}

TEST(ConverterRunTest, TimeLimitIsAPositiveNumberOfSecondsOfAtMostADay)
{
   const struct
   {
      const char* value;
      // 0, -3 and text that is not a number fall back to 120 seconds. Infinity and 1e12 are held
      // at 86400, one day.
      double seconds;
   } cases[] = {{"2.5", 2.5}, {"0", 120.0}, {"-3", 120.0}, {"soon", 120.0}, {"inf", 86400.0}, {"1e12", 86400.0}};
   for (const auto& c : cases)
   {
      qputenv("ZEMBRIN_CONVERTER_TIME_LIMIT", c.value);
      EXPECT_EQ(ConverterRun::GetTimeLimit(), c.seconds) << c.value;
   }
   // Unset last, so later tests see the 120-second default.
   qunsetenv("ZEMBRIN_CONVERTER_TIME_LIMIT");
   EXPECT_EQ(ConverterRun::GetTimeLimit(), 120.0);
}

// Runs a conversion against a python that never ends, twice: once cancelled from the progress
// dialog, once stopped by a 2 s time limit. Each time it checks the message, that the process tree
// ended, and that no partial output is left behind.
TEST_F(EditorTest, AHangingConversionCanBeCancelledOrEndsAtItsTimeLimit)
{
   const std::vector<std::string> exports = SampleExports();
   if (exports.empty())
   {
      GTEST_SKIP() << "No RAMSIS export in zembrin_data/ramsis_exp";
   }
   // A finished conversion first: the converted-avatar folder holds one to keep.
   Open(exports.front(), false);
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   const std::string converted = Kelvo::GetConvertedAvatarPath();
   // Snapshot taken before the hanging runs; the folder must be identical after each of them.
   const std::map<std::string, std::string> before = FolderContents(converted);
   ASSERT_FALSE(before.empty());

   // A python that never ends: the converter waits for it forever.
   ZembrinTest::TempDir folder;
   const std::string python = folder.File("python3");
   // The script writes its own pid and then execs sleep, so the recorded pid belongs to the
   // sleeping process and its end can be checked afterwards.
   ZembrinTest::WriteText(python, "#!/bin/sh\necho $$ > " + folder.File("pid") + "\nexec sleep 1000\n");
   std::filesystem::permissions(python, std::filesystem::perms::owner_all);
   // Created after the first Open, so the restore puts back the configuration that the finished
   // conversion used.
   PythonConfigRestorer restorer;
   Kelvo::SetPythonEXEPath(python);

   const struct
   {
      const char* timeLimit;
      bool cancel;
      const char* message;
   } cases[] = {{"60", true, "The conversion was cancelled; nothing was loaded."},
                {"2", false, "An error has occurred during exp-cal3d conversion.\nThe converter did not finish within "
                             "the time limit of 2 s and was ended."}};
   for (const auto& run : cases)
   {
      SCOPED_TRACE(run.message);
      mResponder.Warnings().clear();
      // Removed so a pid file left by the previous run cannot satisfy the checks.
      std::filesystem::remove(folder.File("pid"));
      qputenv("ZEMBRIN_CONVERTER_TIME_LIMIT", run.timeLimit);
      // The event loop keeps running: the ticks count, the step is named and
      // Cancel is pressed as a user presses it.
      int ticks = 0;
      QString step;
      QTimer ticker;
      QObject::connect(&ticker, &QTimer::timeout, [&ticks, &step, &run]() {
         ++ticks;
         QProgressDialog* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
         if (progress != nullptr && progress->isVisible())
         {
            step = progress->labelText();
            // Cancel is clicked after 10 ticks of 50 ms, about half a second into the conversion.
            if (run.cancel && ticks >= 10)
            {
               progress->findChild<QPushButton*>()->click();
            }
         }
      });
      ticker.start(50);
      QElapsedTimer clock;
      clock.start();
      Open(exports.front(), false);
      ticker.stop();
      // Both runs must come back within 20 s, well under the cancelled run's 60 s limit.
      EXPECT_LT(clock.elapsed(), 20000);
      // At least 5 ticks show that the event loop kept running during the conversion.
      EXPECT_GE(ticks, 5);
      EXPECT_EQ(step.toStdString(), "Converting " + std::filesystem::path(exports.front()).filename().string() + "\u2026");
      ASSERT_EQ(mResponder.Warnings().size(), 1);
      EXPECT_EQ(mResponder.Warnings()[0].toStdString(), run.message);
      // The converter and the python it started are both ended.
      const std::string pid = ZembrinTest::ReadText(folder.File("pid"));
      ASSERT_FALSE(pid.empty());
      // Only the first line of the pid file is the pid.
      EXPECT_TRUE(EndsSoon(pid.substr(0, pid.find('\n'))));
      EXPECT_TRUE(FolderContents(converted) == before) << "the converted-avatar folder changed";
      // The converted path ends in a separator (it is joined directly to a file name elsewhere),
      // so the first parent_path only drops that separator. The second gives the folder that holds
      // the converted-avatar folder.
      const std::filesystem::path parent = std::filesystem::path(converted).parent_path().parent_path();
      for (const auto& entry : std::filesystem::directory_iterator(parent))
      {
         EXPECT_EQ(entry.path().filename().string().find("-converting-"), std::string::npos) << entry.path();
      }
   }
   // The character shown before is kept and can still be adapted.
   mResponder.Warnings().clear();
   // Apply works on the character from the first, finished conversion.
   Action("Apply")->trigger();
   EXPECT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
}

TEST_F(EditorTest, FailedReloadsAndSavesAreReported)
{
   // A KORIMO character of its own, so that its file can be taken away.
   ZembrinTest::TempDir folder;
   const std::filesystem::path target =
      std::filesystem::path(ZEMBRIN_STAGE_DIR) / "zembrin_data" / "retarget_model";
   // Copying into the existing temporary folder puts the model's files directly inside it.
   std::filesystem::copy(target, folder.Path(), std::filesystem::copy_options::recursive);
   Open(folder.File("avatar.xml"));
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   Action("Apply")->trigger();
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();

   // A regular file called occupied stands where the save expects a folder, so the save cannot
   // reach its target.
   ZembrinTest::WriteText(folder.File("occupied"), "a file where the save folder should be");
   SaveAs(folder.File("occupied/result.xml"));
   ASSERT_EQ(mResponder.Warnings().size(), 1);
   EXPECT_TRUE(mResponder.Warnings()[0].contains("could not be saved")) << mResponder.Warnings()[0].toStdString();
   // The save dialog starts where the input was opened from.
   const QString opened = QFileInfo(QString::fromStdString(folder.Path())).canonicalFilePath();
   // Both sides are canonical paths, so a symlinked temporary folder still compares equal.
   EXPECT_EQ(QFileInfo(mResponder.DialogFolders().last()).canonicalFilePath(), opened);

   // Apply starts from the input kept in memory: its files are not needed again.
   mResponder.Warnings().clear();
   // The input file is deleted after loading; Apply and Save must not need it.
   std::filesystem::remove(folder.File("avatar.xml"));
   Action("Apply")->trigger();
   EXPECT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   SaveAs(folder.File("result.xml"));
   EXPECT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   EXPECT_TRUE(std::filesystem::exists(folder.File("result.xml")));
   EXPECT_TRUE(mWindow->statusBar()->currentMessage().startsWith("Saved ")) << mWindow->statusBar()->currentMessage().toStdString();
   EXPECT_TRUE(mWindow->windowTitle().startsWith("result.xml")) << mWindow->windowTitle().toStdString();

   // The result leaves as binary glTF; a folder that is not there is a clear failure.
   mResponder.QueueFile(QString::fromStdString(folder.File("result")));
   Action("Export glTF...")->trigger();
   EXPECT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   EXPECT_EQ(ZembrinTest::ReadText(folder.File("result.glb")).substr(0, 4), "glTF");
   mResponder.QueueFile(QString::fromStdString(folder.File("missing/result.glb")));
   Action("Export glTF...")->trigger();
   ASSERT_EQ(mResponder.Warnings().size(), 1);
   // The failed export must not create the missing folder.
   EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
}

namespace
{
   // Matched on the title with '&' removed, so a mnemonic change does not break the lookup.
   // Returns null when no such menu exists.
   QMenu* RecentFilesMenu(const QWidget* window)
   {
      for (QMenu* menu : window->findChildren<QMenu*>())
      {
         if (menu->title().remove('&') == "Recent Files")
         {
            return menu;
         }
      }
      return nullptr;
   }

   QStringList MenuTexts(QMenu* menu)
   {
      QStringList texts;
      for (QAction* action : menu->actions())
      {
         texts.append(action->text());
      }
      return texts;
   }
}

TEST_F(EditorTest, AnUnsavedResultIsLostOnlyWhenTheUserSaysSo)
{
   TwoCharacters characters;
   Open(characters.first);
   Action("Apply")->trigger();
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   ASSERT_TRUE(mWindow->isWindowModified());

   // Cancel keeps the result: no file dialog, nothing loaded.
   mResponder.QueueAnswer(QMessageBox::Cancel);
   Action("Open")->trigger();
   EXPECT_EQ(mResponder.Questions(), QStringList({"The result has not been saved. Save it first?"}));
   EXPECT_TRUE(mWindow->isWindowModified());
   mResponder.QueueAnswer(QMessageBox::Cancel);
   // close() returns false when the close is refused, and the window stays visible.
   EXPECT_FALSE(mWindow->close());
   EXPECT_TRUE(mWindow->isVisible());

   // Discard lets the next file replace it.
   mResponder.QueueAnswer(QMessageBox::Discard);
   // Discard answers the unsaved-result question that Open raises before its file dialog.
   Open(characters.second);
   EXPECT_TRUE(mWindow->windowTitle().startsWith("second.xml")) << mWindow->windowTitle().toStdString();
   EXPECT_FALSE(mWindow->isWindowModified());

   // Save writes it before the window closes.
   Action("Apply")->trigger();
   mResponder.QueueAnswer(QMessageBox::Save);
   // The Save answer leads to a file dialog, which takes this queued name, and the window then
   // closes.
   mResponder.QueueFile(QString::fromStdString(characters.folder.File("kept.xml")));
   EXPECT_TRUE(mWindow->close());
   EXPECT_TRUE(std::filesystem::exists(characters.folder.File("kept.xml")));
   // Four questions in all: two Cancels, the Discard and the Save.
   EXPECT_EQ(mResponder.Questions().size(), 4) << mResponder.Questions().join("|").toStdString();
   EXPECT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
}

TEST_F(EditorTest, AFailedLoadLeavesNoResultToSave)
{
   TwoCharacters characters;
   Open(characters.first);
   Action("Apply")->trigger();
   ASSERT_TRUE(mWindow->isWindowModified());
   const std::string broken = characters.folder.File("broken.xml");
   // The element is never closed, so the load fails.
   ZembrinTest::WriteText(broken, "<character name=\"x\">");
   mResponder.QueueAnswer(QMessageBox::Discard);
   Open(broken);
   EXPECT_FALSE(mResponder.Warnings().isEmpty());
   // The result is gone with the failed load: closing asks nothing.
   EXPECT_FALSE(mWindow->isWindowModified());
   const int asked = mResponder.Questions().size();
   EXPECT_TRUE(mWindow->close());
   EXPECT_EQ(mResponder.Questions().size(), asked) << mResponder.Questions().join("|").toStdString();
}

TEST_F(EditorTest, RecentFilesListTheLastEightOpenedNewestFirstAndOpenThem)
{
   // Eight older entries: one more file pushes the oldest out.
   QStringList older;
   // The list starts full with old0 to old7. Opening first gives first, old0 to old6. Opening
   // second gives second, first, old0 to old5. Opening first again moves it to the top without a
   // duplicate, which is the expected list.
   for (int i = 0; i < 8; ++i)
   {
      older.append(QString("/nowhere/old%1.xml").arg(i));
   }
   QSettings().setValue("recentFiles", older);
   TwoCharacters characters;
   Open(characters.first);
   Open(characters.second);
   Open(characters.first);
   QMenu* recent = RecentFilesMenu(mWindow.get());
   ASSERT_NE(recent, nullptr);
   EXPECT_EQ(MenuTexts(recent), QStringList({"first.xml", "second.xml", "old0.xml", "old1.xml", "old2.xml", "old3.xml",
                                             "old4.xml", "old5.xml"}));

   // Entry 1 is second.xml; triggering it loads the file without any dialog.
   recent->actions()[1]->trigger();
   EXPECT_TRUE(mWindow->windowTitle().startsWith("second.xml")) << mWindow->windowTitle().toStdString();
   EXPECT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();

   // Kept for the next start of the program.
   MainWindow next;
   QMenu* kept = RecentFilesMenu(&next);
   ASSERT_NE(kept, nullptr);
   EXPECT_EQ(MenuTexts(kept).mid(0, 2), QStringList({"second.xml", "first.xml"}));
}

namespace
{
   /// The adaptation of the whole-program scenario, made through the panels.
   struct Adaptation
   {
      // The bone whose length was halved, and the length it was set to.
      std::string cutBone;
      float cutLength;
      // The special point moved, and its coordinates as the spin boxes showed them after the move.
      std::string movedPoint;
      osg::Vec3f movedTo;
   };

   // Stature in metres and weight in kilograms. The saved info file must hold exactly
   // <weight>82.5</weight>.
   const float TARGET_HEIGHT = 1.85f;
   const double TARGET_WEIGHT = 82.5;
}

class EditorScenarioTest : public EditorTest
{
protected:
   /// Opens the adult sample export, converted; false when it is not shipped.
   bool OpenAdultExport()
   {
      const std::string adult = AdultExport();
      if (!adult.empty())
      {
         // true answers Yes to the question asked during the load.
         Open(adult, true);
      }
      return !adult.empty();
   }

   Adaptation AdaptAndApply()
   {
      Labelled<QCheckBox>("Height (m)")->setChecked(true);
      mWindow->findChild<QDoubleSpinBox*>("heightSpinBox")->setValue(TARGET_HEIGHT);
      Labelled<QCheckBox>("Total Volume")->setChecked(true);
      mWindow->findChild<QSlider*>("totalSlider")->setValue(110);
      Labelled<QCheckBox>("Torso Volume")->setChecked(true);
      mWindow->findChild<QSlider*>("torsoSlider")->setValue(120);
      Labelled<QRadioButton>("Upper")->setChecked(true);
      Labelled<QCheckBox>("Weight (kg)")->setChecked(true);
      mWindow->findChild<QDoubleSpinBox*>("weightSpinBox")->setValue(TARGET_WEIGHT);

      // Halve the last bone of the left leg (the toes).
      Adaptation adaptation;
      QStandardItemModel* bones = qobject_cast<QStandardItemModel*>(mWindow->findChild<QTreeView*>()->model());
      // findItems searches only column 0 of the top-level rows, which is where the region items
      // are.
      const QList<QStandardItem*> legs = bones->findItems("LeftLeg");
      EXPECT_EQ(legs.size(), 1);
      if (legs.size() == 1 && legs[0]->rowCount() > 0)
      {
         QStandardItem* leg = legs[0];
         // The last child row is taken as the leg's last bone, with its length in column 1.
         QStandardItem* name = leg->child(leg->rowCount() - 1, 0);
         QStandardItem* length = leg->child(leg->rowCount() - 1, 1);
         adaptation.cutBone = name->text().toStdString();
         adaptation.cutLength = length->text().toFloat() / 2.0f;
         // The length is edited before the row is checked, so the Apply below sends it.
         bones->setData(length->index(), double(adaptation.cutLength), Qt::EditRole);
         bones->setData(name->index(), Qt::Checked, Qt::CheckStateRole);
      }
      // The point is moved only after Apply, on the result; the saved info file must show the new
      // position.
      Action("Apply")->trigger();

      // Move the mouth 5 cm to the side.
      QComboBox* points = mWindow->findChild<QComboBox*>();
      points->setCurrentIndex(points->findText("Mouth"));
      QDoubleSpinBox* x = mWindow->findChild<QDoubleSpinBox*>("xSpinBox");
      adaptation.movedPoint = "Mouth";
      // Moves the point 0.05 m along x.
      x->setValue(x->value() + 0.05);
      adaptation.movedTo = osg::Vec3f(float(x->value()), float(mWindow->findChild<QDoubleSpinBox*>("ySpinBox")->value()),
                                      float(mWindow->findChild<QDoubleSpinBox*>("zSpinBox")->value()));
      return adaptation;
   }

   void ExpectSavedAdaptation(const std::string& saved, const Adaptation& adaptation)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(saved);
      ASSERT_TRUE(model.valid()) << saved;
      CalCoreSkeleton* skeleton = model->GetCalModel()->getSkeleton()->getCoreSkeleton();
      Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
      // The validator is a singleton, so GetSkeletonType reports the skeleton just validated.
      ASSERT_TRUE(validator->ValidateSkeletonModel(skeleton));
      EXPECT_EQ(validator->GetSkeletonType(), 1) << "not a KORIMO skeleton";

      const int bone = skeleton->getCoreBoneId(adaptation.cutBone);
      // A bone that is absent from the saved skeleton is not checked.
      if (bone >= 0)
      {
         // The bone's offset from its parent is its length, checked to within 1 cm.
         EXPECT_NEAR(skeleton->getCoreBone(bone)->getTranslation().length(), adaptation.cutLength, 0.01)
            << adaptation.cutBone;
      }

      // The info file sits beside the saved file: adapted.xml gives adapted_ZembrinInfo.xml.
      const std::string extra = ZembrinTest::ReadText(saved.substr(0, saved.rfind('.')) + "_ZembrinInfo.xml");
      EXPECT_NE(extra.find("<weight>82.5</weight>"), std::string::npos) << extra;
      std::smatch height;
      ASSERT_TRUE(std::regex_search(extra, height, std::regex("<height>([^<]+)</height>"))) << extra;
      // The height asked for, reached on the posed figure; the volumes and the
      // shortened toes leave the crown and the soles where they were.
      EXPECT_NEAR(std::stof(height[1]), TARGET_HEIGHT, 0.0005);
      std::smatch position;
      ASSERT_TRUE(std::regex_search(extra, position,
                                    std::regex("name=\"" + adaptation.movedPoint + "\" .*posAbs=\"([^,]+),([^,]+),([^\"]+)\"")));
      EXPECT_NEAR(std::stof(position[1]), adaptation.movedTo.x(), 0.006);
      EXPECT_NEAR(std::stof(position[3]), adaptation.movedTo.z(), 0.02);
   }
};

// For each sample export: load with conversion, check that a figure is drawn, adapt through the
// panels, Apply, check both views, save, then read the saved character back.
TEST_F(EditorScenarioTest, EachSampleExportIsConvertedAdaptedAndSaved)
{
   const std::vector<std::string> exports = SampleExports();
   if (exports.empty())
   {
      GTEST_SKIP() << "No RAMSIS export in zembrin_data/ramsis_exp";
   }
   for (const std::string& exportPath : exports)
   {
      SCOPED_TRACE(exportPath);
      const std::string stem = std::filesystem::path(exportPath).stem().string();
      mResponder.Warnings().clear();

      QElapsedTimer loading;
      loading.start();
      Open(exportPath, true);
      // The timing goes to stdout for people to read; it is not asserted.
      std::cout << stem << ": load with conversion took " << loading.elapsed() << " ms" << std::endl;
      ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
      EXPECT_EQ(mWindow->statusBar()->currentMessage(), "File loaded");
      Screenshot(stem + "-loaded.png");
      // More than 0.5 % of the picture below the label differs from the background, so a figure
      // was drawn.
      EXPECT_GT(FigureShare(View(0)->grabFramebuffer()), 0.005);

      const Adaptation adaptation = AdaptAndApply();
      ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
      Screenshot(stem + "-applied.png");
      EXPECT_GT(FigureShare(View(0)->grabFramebuffer()), 0.005);
      EXPECT_GT(FigureShare(View(1)->grabFramebuffer()), 0.005);

      ZembrinTest::TempDir folder;
      SaveAs(folder.File("adapted.xml"));
      ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
      ExpectSavedAdaptation(folder.File("adapted.xml"), adaptation);
   }
}

TEST_F(EditorScenarioTest, ApplyShowsTheDisplayModeChosenLast)
{
   const std::vector<std::string> exports = SampleExports();
   if (exports.empty())
   {
      GTEST_SKIP() << "No RAMSIS export in zembrin_data/ramsis_exp";
   }
   Open(exports.front(), true);
   Action("Apply")->trigger();
   Wait(600);
   // The grey share of the shaded result is the baseline for the wireframe check below.
   const double shadedGrey = GreyShare(View(1)->grabFramebuffer());

   // Shaded twice and then Wireframe: the mode chosen last must be the one Apply shows.
   Action("Shaded")->trigger();
   Action("Shaded")->trigger();
   Action("Wireframe")->trigger();
   Action("Apply")->trigger();
   Screenshot("wireframe-after-apply.png");
   const QImage wireframe = View(1)->grabFramebuffer();
   EXPECT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   EXPECT_GT(FigureShare(wireframe), 0.001);
   // Wire lines are unlit grey; the shaded figure has no pixel of that grey.
   EXPECT_GT(GreyShare(wireframe), 0.2 * FigureShare(wireframe));
   // The wireframe must have more than five times the grey of the shaded result.
   EXPECT_GT(GreyShare(wireframe), 5.0 * shadedGrey);
}

TEST_F(EditorScenarioTest, CommandLineExportIsFramedFromTheFrontAndFollowsTheSliderWithoutApply)
{
   const std::vector<std::string> exports = SampleExports();
   const auto adult = std::find_if(exports.begin(), exports.end(), [](const std::string& path) {
      return std::filesystem::path(path).filename() == "Adult175.exp";
   });
   if (adult == exports.end())
   {
      GTEST_SKIP() << "Adult175.exp is not shipped";
   }
   mResponder.SetAnswerYes(true);
   // The list is shaped like argv: the program name first, then the file.
   mWindow->OpenCommandLineFile({"Zembrin", QString::fromStdString(*adult)});
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   EXPECT_TRUE(mWindow->windowTitle().startsWith("Adult175.exp")) << mWindow->windowTitle().toStdString();
   Wait(600);
   const QImage front = View(0)->grabFramebuffer();
   ExpectFramed(front);

   Labelled<QCheckBox>("Total Volume")->setChecked(true);
   Wait(600);
   const QImage before = View(1)->grabFramebuffer();
   // There is no Apply here; moving the slider alone must update the result view.
   mWindow->findChild<QSlider*>("totalSlider")->setValue(140);
   Wait(1000);
   const QImage after = View(1)->grabFramebuffer();
   Screenshot("command-line-live-preview.png");
   EXPECT_TRUE(mWindow->statusBar()->currentMessage().startsWith("Applied in"))
      << mWindow->statusBar()->currentMessage().toStdString();
   EXPECT_NE(before, after) << "the result did not follow the slider";
   // A 40 % volume increase must cover more than 10 % more pixels.
   EXPECT_GT(FigureShare(after), 1.1 * FigureShare(before)) << "a thicker figure covers more";

   // From the front the spread arms make the figure wider than from its side.
   Action("Left")->trigger();
   Wait(600);
   const QImage side = View(0)->grabFramebuffer();
   ExpectFramed(side);
   // From the front, the figure must be more than 1.3 times as wide as from its left side.
   EXPECT_GT(FigureBounds(front).width(), 1.3 * FigureBounds(side).width());
}

namespace
{
   /// Every bone of a saved character: name and offset from its parent.
   std::map<std::string, CalVector> SavedBoneOffsets(const std::string& character)
   {
      std::map<std::string, CalVector> offsets;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(character);
      EXPECT_TRUE(model.valid()) << character;
      if (model.valid())
      {
         for (CalCoreBone* bone : model->GetCalCoreModel()->getCoreSkeleton()->getVectorCoreBone())
         {
            // Keyed by name, so the order of the bones does not matter.
            offsets[bone->getName()] = bone->getTranslation();
         }
      }
      return offsets;
   }
}

TEST_F(EditorScenarioTest, ApplyReachesTheStatureAskedForAndCheckedBonesKeepTheirLengths)
{
   if (!OpenAdultExport())
   {
      GTEST_SKIP() << "No Adult175 export in zembrin_data/ramsis_exp";
   }
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   QTableWidget* measures = mWindow->findChild<QTableWidget*>("measurementsTable");
   ASSERT_NE(measures, nullptr);
   const int stature = Morvex::FigureMeasurement::STATURE;
   // The input column shows the export's stature to three decimals.
   EXPECT_EQ(measures->item(stature, MeasurementsWidget::INPUT_COLUMN)->text(), "1.750");

   Labelled<QCheckBox>("Height (m)")->setChecked(true);
   mWindow->findChild<QDoubleSpinBox*>("heightSpinBox")->setValue(1.90);
   Action("Apply")->trigger();
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   EXPECT_EQ(measures->item(stature, MeasurementsWidget::RESULT_COLUMN)->text(), "1.900");
   EXPECT_EQ(measures->item(stature, MeasurementsWidget::REQUESTED_COLUMN)->text(), "1.900");
   // An empty tooltip means the row is not marked as missed.
   EXPECT_TRUE(measures->item(stature, MeasurementsWidget::RESULT_COLUMN)->toolTip().isEmpty()) << "not marked";
   // The seam gap of the result must come out as zero to three decimals.
   EXPECT_EQ(measures->item(Morvex::FigureMeasurement::SEAM_GAP, MeasurementsWidget::RESULT_COLUMN)->text(), "0.000");

   ZembrinTest::TempDir folder;
   SaveAs(folder.File("tall.xml"));
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   const std::string extra = ZembrinTest::ReadText(folder.File("tall_ZembrinInfo.xml"));
   std::smatch height;
   ASSERT_TRUE(std::regex_search(extra, height, std::regex("<height>([^<]+)</height>"))) << extra;
   // Rounded to three decimals so it compares as text.
   EXPECT_EQ(QString::number(std::stod(height[1]), 'f', 3), "1.900");

   // At one scale the taller result is drawn taller, by the ratio of the statures;
   // each alone, each fills its view.
   const std::vector<osg::Vec3> input = SkinnedVertices(Kelvo::GetConvertedAvatarPath() + "RamsisAvatar.xml");
   const std::vector<osg::Vec3> result = SkinnedVertices(folder.File("tall.xml"));
   const osg::BoundingBox inputShown = ScreenExtent(mViewer->GetInputGraphicsWindow(), input);
   const osg::BoundingBox resultShown = ScreenExtent(mViewer->GetResultGraphicsWindow(), result);
   // 1.90 / 1.75 is about 1.086, and the on-screen height ratio must match it within 0.02.
   EXPECT_NEAR((resultShown.yMax() - resultShown.yMin()) / (inputShown.yMax() - inputShown.yMin()), 1.90 / 1.75, 0.02);
   ExpectFilled(resultShown, 0.8);
   // Same Scale is switched on, both views are checked, and then it is switched off again so the
   // later saves are unaffected.
   Action("Same Scale")->trigger();
   ExpectFilled(ScreenExtent(mViewer->GetInputGraphicsWindow(), input), 0.8);
   ExpectFilled(ScreenExtent(mViewer->GetResultGraphicsWindow(), result), 0.8);
   Action("Same Scale")->trigger();

   // A whole region checked with no length changed cuts nothing.
   QStandardItemModel* bones = qobject_cast<QStandardItemModel*>(mWindow->findChild<QTreeView*>()->model());
   for (QStandardItem* region : bones->findItems("LeftLeg") + bones->findItems("Torso"))
   {
      bones->setData(region->index(), Qt::Checked, Qt::CheckStateRole);
   }
   Action("Apply")->trigger();
   SaveAs(folder.File("checked.xml"));
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   const std::map<std::string, CalVector> before = SavedBoneOffsets(folder.File("tall.xml"));
   const std::map<std::string, CalVector> after = SavedBoneOffsets(folder.File("checked.xml"));
   ASSERT_EQ(before.size(), after.size());
   for (const auto& bone : before)
   {
      ASSERT_EQ(after.count(bone.first), 1u) << bone.first;
      const CalVector& offset = after.at(bone.first);
      // Exact float equality: checked regions whose lengths are unchanged must leave every offset
      // identical.
      EXPECT_TRUE(offset.x == bone.second.x && offset.y == bone.second.y && offset.z == bone.second.z) << bone.first;
   }
}

namespace
{
   /// The editor as main() builds and starts it, with a file on its command line.
   struct StartedWithFile
   {
      // Builds the window the way main() does: the layout is restored before the viewer is
      // attached and the window shown. The file is opened from a zero-delay timer, so the event
      // loop is already running when the open starts.
      explicit StartedWithFile(const std::string& file)
         : viewer(new ViewerApplication)
      {
         window.RestoreLayout();
         window.SetAvatarViewerApp(viewer.get());
         window.show();
         bool opened = false;
         QTimer::singleShot(0, &window, [this, &file, &opened]() {
            window.OpenCommandLineFile({"Zembrin", QString::fromStdString(file)});
            opened = true;
         });
         // Waits up to 600 times 100 ms, one minute, for the open to run, then another 800 ms for
         // frames to draw.
         for (int waited = 0; waited < 600 && !opened; ++waited)
         {
            Wait(100);
         }
         Wait(800);
      }

      QOpenGLWidget* View(int index) const
      {
         return qobject_cast<QOpenGLWidget*>(window.findChild<QSplitter*>()->widget(index));
      }

      MainWindow window;
      dtCore::RefPtr<ViewerApplication> viewer;
   };
}

TEST_F(EditorScenarioTest, AFileOnTheCommandLineIsShownAsFileOpenShowsItFromTheFrontFillingTheView)
{
   TwoCharacters korimo;
   const std::string adult = AdultExport();
   const struct
   {
      std::string file;
      std::string shown;
   } cases[] = {{korimo.first, korimo.first}, {adult, Kelvo::GetConvertedAvatarPath() + "RamsisAvatar.xml"}};
   for (const auto& start : cases)
   {
      if (start.file.empty())
      {
         continue;
      }
      SCOPED_TRACE(start.file);
      mResponder.SetAnswerYes(true);
      StartedWithFile editor(start.file);
      ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
      const std::vector<osg::Vec3> figure = SkinnedVertices(start.shown);
      ExpectFilled(ScreenExtent(editor.viewer->GetInputGraphicsWindow(), figure), 0.8);
      const QImage commandLine = editor.View(0)->grabFramebuffer();
      // Arms spread: from the front as wide as tall.
      EXPECT_GT(WidthOverHeight(commandLine), 0.8);

      mResponder.QueueFile(QString::fromStdString(start.file));
      ZembrinTest::FindLabelled<QAction>(&editor.window, "Open")->trigger();
      Wait(800);
      // Frames must be pixel-identical: the command line and File > Open must frame the figure the
      // same way.
      EXPECT_TRUE(editor.View(0)->grabFramebuffer() == commandLine) << "File > Open shows it otherwise";

      // Apply frames the result as well, input and result at one scale.
      ZembrinTest::FindLabelled<QAction>(&editor.window, "Apply")->trigger();
      Wait(800);
      ExpectFilled(ScreenExtent(editor.viewer->GetResultGraphicsWindow(), figure), 0.8);
      EXPECT_GT(WidthOverHeight(editor.View(1)->grabFramebuffer()), 0.8);
      ZembrinTest::FindLabelled<QAction>(&editor.window, "Left")->trigger();
      Wait(600);
      EXPECT_LT(WidthOverHeight(editor.View(0)->grabFramebuffer()), 0.5) << "a T-pose is narrow from its side";
      editor.window.grab().save(QString::fromStdString(
         ScreenshotPath(std::filesystem::path(start.file).stem().string() + "-command-line.png")));
      // The result is not saved: let the window go without asking.
      mResponder.QueueAnswer(QMessageBox::Discard);
   }
}

TEST_F(EditorTest, CallyShowsHerFrontOnKeyOne)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ZembrinTest::TempDir folder;
   const std::string cally = ZembrinTest::WriteFixtureCharacter("cally", folder.Path());
   Open(cally);
   // Her skeleton is none of ours; she is shown all the same.
   ASSERT_EQ(mResponder.Warnings().size(), 1);
   Action("Front")->trigger();
   Wait(600);
   const QImage front = View(0)->grabFramebuffer();
   Action("Left")->trigger();
   Wait(600);
   const QImage left = View(0)->grabFramebuffer();
   Screenshot("cally-left.png");
   // Shoulders and hips from the front, chest to back from the side.
   EXPECT_GT(FigureBounds(front).width(), 1.4 * FigureBounds(left).width());

   // Her toes point along -y from her ankles.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(cally);
   ASSERT_TRUE(model.valid());
   osg::Vec3 facing;
   // FromFeet works from the core skeleton's bone layout and returns false when no facing is
   // found.
   ASSERT_TRUE(FigureFacing::FromFeet(*model->GetCalCoreModel()->getCoreSkeleton(), facing));
   EXPECT_LT(facing.y(), -0.9f) << facing.x() << ", " << facing.y();
}

TEST(FigureFacingTest, TheToesOrTheEyesTellWhereTheFigureFaces)
{
   GuiApplication();
   const std::string target =
      (std::filesystem::path(ZEMBRIN_STAGE_DIR) / "zembrin_data" / "retarget_model" / "avatar.xml").string();
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(target);
   ASSERT_TRUE(model.valid());
   osg::Vec3 facing;
   ASSERT_TRUE(FigureFacing::FromFeet(*model->GetCalCoreModel()->getCoreSkeleton(), facing));
   EXPECT_LT(facing.x(), -0.9f) << facing.x() << ", " << facing.y();

   // The eyes lie ahead of the ears along +y, so FromEyes gives +y. Removing one ear makes it
   // fail.
   const std::map<std::string, osg::Vec3f> head = {{"LeftEye", {0.03f, 0.1f, 1.6f}},
                                                   {"RightEye", {-0.03f, 0.1f, 1.6f}},
                                                   {"LeftEar", {0.07f, 0.0f, 1.58f}},
                                                   {"RightEar", {-0.07f, 0.0f, 1.58f}}};
   ASSERT_TRUE(FigureFacing::FromEyes(head, facing));
   EXPECT_NEAR(facing.y(), 1.0f, 1e-5f);
   std::map<std::string, osg::Vec3f> noEars = head;
   noEars.erase("LeftEar");
   EXPECT_FALSE(FigureFacing::FromEyes(noEars, facing));
   // Legs without feet point nowhere: the figure's front is not found.
   CalCoreSkeletonPtr legs = new CalCoreSkeleton;
   const struct
   {
      const char* name;
      int parent;
      CalVector offset;
   } bones[] = {{"Hip", -1, CalVector(0.0f, 0.0f, 1.0f)},
                {"LeftKnee", 0, CalVector(0.1f, 0.0f, -0.5f)},
                {"LeftAnkle", 1, CalVector(0.0f, 0.0f, -0.45f)},
                {"RightKnee", 0, CalVector(-0.1f, 0.0f, -0.5f)},
                {"RightAnkle", 3, CalVector(0.0f, 0.0f, -0.45f)}};
   for (const auto& bone : bones)
   {
      CalCoreBone* made = new CalCoreBone(bone.name);
      made->setParentId(bone.parent);
      made->setTranslation(bone.offset);
      made->setRotation(CalQuaternion());
      made->setCoreSkeleton(legs.get());
      const int id = legs->addCoreBone(made);
      if (bone.parent >= 0)
      {
         // The parent also has to list the child; setParentId alone links only one way.
         legs->getCoreBone(bone.parent)->addChildId(id);
      }
   }
   EXPECT_FALSE(FigureFacing::FromFeet(*legs, facing));
   // Feet added: the toes point along +y.
   for (int ankle : {2, 4})
   {
      // Ids 2 and 4 are LeftAnkle and RightAnkle from the table above.
      CalCoreBone* toe = new CalCoreBone(ankle == 2 ? "LeftToe" : "RightToe");
      toe->setParentId(ankle);
      // The toe offset is mostly along +y with a small drop, so the facing found is +y.
      toe->setTranslation(CalVector(0.0f, 0.12f, -0.04f));
      toe->setRotation(CalQuaternion());
      toe->setCoreSkeleton(legs.get());
      legs->getCoreBone(ankle)->addChildId(legs->addCoreBone(toe));
   }
   ASSERT_TRUE(FigureFacing::FromFeet(*legs, facing));
   EXPECT_NEAR(facing.y(), 1.0f, 1e-5f);
}

TEST_F(EditorScenarioTest, AMovedPointStaysMovedAndSelectedUntilTheResultIsReset)
{
   if (!OpenAdultExport())
   {
      GTEST_SKIP() << "No Adult175 export in zembrin_data/ramsis_exp";
   }
   Action("Apply")->trigger();
   QComboBox* points = mWindow->findChild<QComboBox*>();
   QDoubleSpinBox* x = mWindow->findChild<QDoubleSpinBox*>("xSpinBox");
   points->setCurrentIndex(points->findText("Mouth"));
   // The Mouth's x before any move, kept so the Reset check at the end can compare against it.
   const double original = x->value();
   x->setValue(original + 0.05);

   // Two Applies, the second with a volume change, and live preview when it is quick.
   Action("Apply")->trigger();
   // A volume change after the move; the moved point must survive two further Applies.
   mWindow->findChild<QSlider*>("totalSlider")->setValue(105);
   EXPECT_TRUE(Labelled<QCheckBox>("Total Volume")->isChecked()) << "moving the slider ticks its box";
   Action("Apply")->trigger();
   Wait(600);
   EXPECT_EQ(points->currentText(), "Mouth");
   EXPECT_NEAR(x->value(), original + 0.05, 0.0005);
   ZembrinTest::TempDir folder;
   SaveAs(folder.File("moved.xml"));
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   const std::string extra = ZembrinTest::ReadText(folder.File("moved_ZembrinInfo.xml"));
   std::smatch position;
   ASSERT_TRUE(std::regex_search(extra, position, std::regex("name=\"Mouth\" .*posAbs=\"([^,]+),")));
   EXPECT_NEAR(std::stod(position[1]), original + 0.05, 0.0005);

   // A cut hand takes its fingertips along; the other hand keeps them.
   QStandardItemModel* bones = qobject_cast<QStandardItemModel*>(mWindow->findChild<QTreeView*>()->model());
   const QList<QStandardItem*> hands = bones->findItems("LeftHand");
   ASSERT_EQ(hands.size(), 1);
   // The first child row of LeftHand is its first bone, with the length in column 1.
   QStandardItem* wrist = hands[0]->child(0, 0);
   QStandardItem* length = hands[0]->child(0, 1);
   bones->setData(length->index(), length->text().toDouble() / 2.0, Qt::EditRole);
   bones->setData(wrist->index(), Qt::Checked, Qt::CheckStateRole);
   Action("Apply")->trigger();
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   EXPECT_EQ(points->findText("LeftIndexFingertip"), -1);
   EXPECT_NE(points->findText("RightIndexFingertip"), -1);

   // Reset result forgets the move: the next Apply starts from the figure's own point.
   mResponder.QueueAnswer(QMessageBox::Discard);
   Action("Reset result")->trigger();
   EXPECT_FALSE(Action("Save")->isEnabled());
   Action("Apply")->trigger();
   points->setCurrentIndex(points->findText("Mouth"));
   // After Reset and a fresh Apply, x must be back at the original within half a millimetre.
   EXPECT_NEAR(x->value(), original, 0.0005);
}

namespace
{
   /// Lets permission bits bind this thread for as long as it lives, also as
   /// root: the capabilities that override them are lowered (and raised again).
   class PermissionsApply
   {
   public:
      // Reads the capabilities of the calling thread (pid 0), keeps them for the destructor, and
      // clears CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the effective set. Both bits are
      // below 32, so only the first data word changes. The system call results are not checked;
      // the test instead probes the effect by trying to read an unreadable file.
      PermissionsApply()
      {
         mHeader.version = _LINUX_CAPABILITY_VERSION_3;
         mHeader.pid = 0;
         syscall(SYS_capget, &mHeader, mSaved);
         __user_cap_data_struct lowered[2] = {mSaved[0], mSaved[1]};
         lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
         syscall(SYS_capset, &mHeader, lowered);
      }
      ~PermissionsApply() { syscall(SYS_capset, &mHeader, mSaved); }
      // Copying is deleted, so the saved capabilities are restored only once.
      PermissionsApply(const PermissionsApply&) = delete;
      PermissionsApply& operator=(const PermissionsApply&) = delete;

   private:
      __user_cap_header_struct mHeader;
      __user_cap_data_struct mSaved[2];
   };
}

TEST_F(EditorTest, PermissionProblemsSayPermissionDeniedAndWhereTheyLie)
{
   TwoCharacters characters;
   Open(characters.first);
   Action("Apply")->trigger();
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   ZembrinTest::TempDir locked;
   ZembrinTest::WriteText(locked.File("inside.xml"), "<character/>");
   ZembrinTest::WriteText(locked.File("unreadable.xml"), "<character/>");
   std::filesystem::permissions(locked.File("unreadable.xml"), std::filesystem::perms::none);
   std::filesystem::create_directory(locked.File("closed"));
   std::filesystem::create_directory(locked.File("readonly"));

   const PermissionsApply permissions;
   // If the unreadable file can still be read, permission bits do not bind this process and the
   // test is skipped.
   if (std::ifstream(locked.File("unreadable.xml")).good())
   {
      GTEST_SKIP() << "permission bits do not bind this process (its capabilities cannot be lowered)";
   }
   std::filesystem::permissions(locked.File("closed"), std::filesystem::perms::none);
   std::filesystem::permissions(locked.File("readonly"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
   // A load that cannot start keeps the result, which is not saved yet.
   mResponder.QueueAnswer(QMessageBox::Discard);
   Open(locked.File("unreadable.xml"));
   mResponder.QueueAnswer(QMessageBox::Discard);
   Open(locked.File("closed/any.xml"));
   SaveAs(locked.File("readonly/result.xml"));
   // Full permissions are given back so that the temporary folder's contents can be removed
   // afterwards.
   std::filesystem::permissions(locked.File("closed"), std::filesystem::perms::owner_all);
   std::filesystem::permissions(locked.File("readonly"), std::filesystem::perms::owner_all);

   // Three warnings, each offering Show log.
   ASSERT_EQ(mResponder.Warnings().size(), 3) << mResponder.Warnings().join("\n").toStdString();
   EXPECT_TRUE(mResponder.Warnings()[0].startsWith(QString::fromStdString(
      "The file could not be opened: " + locked.File("unreadable.xml") + "\nReason: Permission denied")))
      << mResponder.Warnings()[0].toStdString();
   EXPECT_TRUE(mResponder.Warnings()[1].contains(QString::fromStdString(locked.File("closed/any.xml") +
                                                                        "\nReason: Permission denied")))
      << mResponder.Warnings()[1].toStdString();
   EXPECT_TRUE(mResponder.Warnings()[2].startsWith(
      QString::fromStdString("The character could not be saved to " + locked.File("readonly/result.xml"))))
      << mResponder.Warnings()[2].toStdString();
   EXPECT_TRUE(mResponder.Warnings()[2].contains("Permission denied")) << mResponder.Warnings()[2].toStdString();
   EXPECT_EQ(mResponder.LogButtons(), 3);
}

TEST_F(EditorTest, TheWindowFitsASmallScreenWithApplyInSightAndKeepsItsLayout)
{
   // At most 90 % of the screen at first.
   QSettings().remove("windowGeometry");
   QSettings().remove("windowState");
   // With no stored geometry, a fresh window sizes itself from the screen it is on.
   MainWindow fresh;
   fresh.RestoreLayout();
   const QRect screen = fresh.screen()->availableGeometry();
   EXPECT_LE(fresh.width(), 0.9 * screen.width());
   EXPECT_LE(fresh.height(), 0.9 * screen.height());

   // A 1024 x 768 screen: nothing is cut off and Apply needs no scrolling.
   mWindow->resize(921, 691);
   Wait(300);
   EXPECT_EQ(mWindow->size(), QSize(921, 691)) << "the window cannot be that small";
   QPushButton* apply = nullptr;
   for (QPushButton* button : mWindow->findChildren<QPushButton*>())
   {
      apply = button->text().remove('&') == "Apply" ? button : apply;
   }
   ASSERT_NE(apply, nullptr);
   EXPECT_TRUE(apply->isVisible());
   // The visible region equals the button's own rectangle only when nothing clips it.
   EXPECT_EQ(apply->visibleRegion().boundingRect(), apply->rect()) << "Apply is cut off";
   EXPECT_TRUE(mWindow->rect().contains(QRect(apply->mapTo(mWindow.get(), QPoint()), apply->size())));
   // The views take most of the width.
   EXPECT_GT(View(0)->width() + View(1)->width(), mWindow->width() / 2);

   // The measures show every column without scrolling.
   QDockWidget* measurements = mWindow->findChild<QDockWidget*>("measurementsPanel");
   ASSERT_NE(measurements, nullptr);
   // Raised in case the panel is tabbed behind another dock.
   measurements->raise();
   Wait(300);
   QTableWidget* table = mWindow->findChild<QTableWidget*>("measurementsTable");
   EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << "columns cut off";

   // A panel closed stays closed at the next start, the window keeps its size.
   mWindow->findChild<QDockWidget*>("specialPointsPanel")->close();
   mWindow->resize(900, 680);
   Wait(300);
   // Nothing is unsaved here, so the close succeeds. It must store the layout that RestoreLayout
   // reads in the next window.
   ASSERT_TRUE(mWindow->close());
   MainWindow next;
   next.RestoreLayout();
   EXPECT_EQ(next.size(), QSize(900, 680));
   EXPECT_TRUE(next.findChild<QDockWidget*>("specialPointsPanel")->isHidden());
   EXPECT_FALSE(next.findChild<QDockWidget*>("adaptPanel")->isHidden());
}

TEST_F(EditorScenarioTest, ApplyReachesTheTargetsTypedInAndMarksThoseThatCannotBeReached)
{
   if (!OpenAdultExport())
   {
      GTEST_SKIP() << "No Adult175 export in zembrin_data/ramsis_exp";
   }
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   QTableWidget* measures = mWindow->findChild<QTableWidget*>("measurementsTable");
   ASSERT_NE(measures, nullptr);
   // Table rows are indexed by the measure's enum value.
   auto target = [&](Morvex::FigureMeasurement::Measure m) { return measures->item(m, MeasurementsWidget::TARGET_COLUMN); };
   auto result = [&](Morvex::FigureMeasurement::Measure m) { return measures->item(m, MeasurementsWidget::RESULT_COLUMN); };

   target(Morvex::FigureMeasurement::STATURE)->setText("1.800");
   target(Morvex::FigureMeasurement::SPAN)->setText("1.850");
   target(Morvex::FigureMeasurement::MASS)->setText("82");
   Action("Apply")->trigger();
   ASSERT_TRUE(mResponder.Warnings().isEmpty()) << mResponder.Warnings().join("\n").toStdString();
   EXPECT_EQ(result(Morvex::FigureMeasurement::STATURE)->text(), "1.800");
   EXPECT_EQ(result(Morvex::FigureMeasurement::SPAN)->text(), "1.850");
   // Mass is checked to within 0.41 kg, 0.5 % of 82.
   EXPECT_NEAR(result(Morvex::FigureMeasurement::MASS)->text().toDouble(), 82.0, 0.41);
   for (auto m : {Morvex::FigureMeasurement::STATURE, Morvex::FigureMeasurement::SPAN, Morvex::FigureMeasurement::MASS})
   {
      EXPECT_TRUE(result(m)->toolTip().isEmpty()) << result(m)->toolTip().toStdString();
   }

   // A crotch above the stature: refused by name, the row marked with the reason.
   target(Morvex::FigureMeasurement::CROTCH_HEIGHT)->setText("1.900");
   Action("Apply")->trigger();
   ASSERT_EQ(mResponder.Warnings().size(), 1);
   // The warning names the measure and the value as "crotch_height 1.9 m".
   EXPECT_TRUE(mResponder.Warnings()[0].contains("crotch_height 1.9 m")) << mResponder.Warnings()[0].toStdString();
   EXPECT_TRUE(target(Morvex::FigureMeasurement::CROTCH_HEIGHT)->toolTip().contains("conflict"))
      << target(Morvex::FigureMeasurement::CROTCH_HEIGHT)->toolTip().toStdString();
}
