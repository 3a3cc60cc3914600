/*
 * Builds the editor's main window and routes the user's commands to the viewer. The constructor
 * creates the menus, tool bar actions and three docked panels in a fixed order. SetAvatarViewerApp
 * then embeds the viewer's two views in a splitter and wires signals both ways: load, save, export
 * and apply go to the viewer, and its replies update the status bar, title and panels.
 * mResultUnsaved is set after each apply and cleared by a save, load or reset; it decides whether
 * MayDiscardResult asks before open, reset or close. QSettings keeps recent files, the last dialog
 * folder and the window layout across runs.
 */
#include "MainWindow.h"

#include "AdaptorWidget.h"
#include "AvatarRenderer.h"
#include "MeasurementsWidget.h"
#include "POIsWidget.h"
#include "PreferencesDialog.h"
#include "ViewerApplication.h"

#include <Kelvo/Paths.h>

#include <dtAnim/animnodebuilder.h>
#include <dtAnim/cal3ddatabase.h>
#include <dtQt/osggraphicswindowqt.h>
#include <dtUtil/log.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
   QIcon Icon(const char* name)
   {
      // Reads from the Qt resource tree registered by Q_INIT_RESOURCE in the constructor;
      // Icon("open.png") becomes ":/Images/resources/open.png".
      return QIcon(QString(":/Images/resources/") + name);
   }

   // QSettings keys: recent files hold absolute paths, newest first; the last folder is an
   // absolute path; geometry and state are the byte arrays from saveGeometry and saveState.
   const char* const RECENT_FILES_KEY = "recentFiles";
   const char* const LAST_FOLDER_KEY = "lastFolder";
   const char* const GEOMETRY_KEY = "windowGeometry";
   const char* const STATE_KEY = "windowState";
   const int MAX_RECENT_FILES = 8;
   /// The window's share of the screen at most, so that it fits with the
   /// desktop's own bars.
   const double SCREEN_SHARE = 0.9;
   const QSize PREFERRED_SIZE(1200, 800);
   const int PANEL_WIDTH = 340;

   /// The installation's folder of RAMSIS exports (the support files lie there).
   QDir RamsisExportFolder()
   {
      // The folder that contains the file GetHSBonesDescriptionPath names, which is where dialogs
      // start before anything has been loaded.
      return QFileInfo(QString::fromStdString(Kelvo::GetHSBonesDescriptionPath())).absoluteDir();
   }

   /// Why a file cannot be read, as the system says it ("No such file or
   /// directory", "Permission denied"); empty when it can be.
   QString UnreadableReason(const QString& fileName)
   {
      // A real POSIX open, so that errno carries the system's own reason; encodeName gives the
      // file name in the local 8-bit encoding the system call expects.
      const int file = ::open(QFile::encodeName(fileName).constData(), O_RDONLY);
      if (file < 0)
      {
         return QString::fromLocal8Bit(std::strerror(errno));
      }
      ::close(file);
      // Opening a directory read-only succeeds, so directories are refused here with the text
      // strerror gives for EISDIR.
      return QFileInfo(fileName).isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR)) : QString();
   }
}

MainWindow::MainWindow(QWidget* parent)
   : QMainWindow(parent)
   , mActionOpen(nullptr)
   , mActionSave(nullptr)
   , mMainToolBar(nullptr)
   , mViewer(nullptr)
   , mBoneOrientationAction(nullptr)
   , mWireframeAction(nullptr)
   , mShadedAction(nullptr)
   , mShadedWireframeAction(nullptr)
   , mApplyAction(nullptr)
   , mSplitter(new QSplitter)
   , mLayout(nullptr)
   , mPOIsWidget(nullptr)
   , mMeasurementsWidget(nullptr)
   , mAdaptorWidget(nullptr)
   , mLastFile()
   , mActionQuit(nullptr)
   , mExportAction(nullptr)
   , mRecentFilesMenu(nullptr)
   , mResultUnsaved(false)
{
   // The icons live in the editor's static library: register them before use.
   Q_INIT_RESOURCE(Zembrin);
   // The order matters: SetUpDisplayActions adds to the tool bar made here, SetUpShortcuts needs
   // the Quit and Apply actions and adds the Help menu, and SetUpViewMenu places View before Help
   // and uses the panels from SetUpPanels.
   SetUpForm();

   QWidget* central = new QWidget(this);
   mLayout = new QHBoxLayout(central);
   mLayout->setContentsMargins(0, 0, 0, 0);
   setCentralWidget(central);
   mLayout->addWidget(mSplitter);

   SetUpPanels();
   SetUpDisplayActions();
   SetUpShortcuts();
   SetUpViewMenu();
   // Save and Export stay disabled until the viewer reports a result through ResultAvailable.
   SetResultAvailable(false);
}

void MainWindow::SetUpPanels()
{
   mAdaptorWidget = new AdaptorWidget(tr("Adapt"), this);
   mAdaptorWidget->setObjectName("adaptPanel");
   mPOIsWidget = new POIsWidget(tr("Special points"), this);
   mPOIsWidget->setObjectName("specialPointsPanel");
   mMeasurementsWidget = new MeasurementsWidget(tr("Measurements"), this);
   // The views get the rest of the window: the panels share one side, one
   // at a time, and each can be closed, moved or made narrower.
   for (QDockWidget* panel : std::initializer_list<QDockWidget*>{mAdaptorWidget, mPOIsWidget, mMeasurementsWidget})
   {
      panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                         QDockWidget::DockWidgetFloatable);
      panel->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
      addDockWidget(Qt::LeftDockWidgetArea, panel);
   }
   // Chaining the tabify calls puts all three panels in one tab group; raise then shows the Adapt
   // tab first.
   tabifyDockWidget(mAdaptorWidget, mPOIsWidget);
   tabifyDockWidget(mPOIsWidget, mMeasurementsWidget);
   mAdaptorWidget->raise();
}

void MainWindow::RestoreLayout()
{
   const QRect screen = this->screen()->availableGeometry();
   // On a 1920x1080 available area the largest size is 1728x972, so 1200x800 fits unchanged; on
   // 1280x720 it becomes 1152x648.
   const QSize largest(int(screen.width() * SCREEN_SHARE), int(screen.height() * SCREEN_SHARE));
   QSettings settings;
   // restoreGeometry fails when nothing was saved yet, as on the first run; the window then gets
   // the preferred size, clamped, and is centred.
   if (!restoreGeometry(settings.value(GEOMETRY_KEY).toByteArray()))
   {
      resize(PREFERRED_SIZE.boundedTo(largest));
      // rect() starts at the origin, so subtracting its centre from the screen's centre gives the
      // top-left corner that centres the window.
      move(screen.center() - rect().center());
   }
   // A window kept from a larger screen is made to fit this one.
   if (width() > screen.width() || height() > screen.height())
   {
      resize(size().boundedTo(largest));
      move(screen.center() - rect().center());
   }
   // Without saved dock and tool bar state, the tab group takes PANEL_WIDTH; resizing the Adapt
   // dock sizes the shared area of all three tabs.
   if (!restoreState(settings.value(STATE_KEY).toByteArray()))
   {
      // Narrow, so that the views get most of the window; the controls scroll.
      resizeDocks({mAdaptorWidget}, {PANEL_WIDTH}, Qt::Horizontal);
   }
}

void MainWindow::SaveLayout()
{
   QSettings settings;
   // Called only from closeEvent, after the user has agreed to close, so a cancelled close keeps
   // the stored layout.
   settings.setValue(GEOMETRY_KEY, saveGeometry());
   settings.setValue(STATE_KEY, saveState());
}

MainWindow::~MainWindow() = default;

void MainWindow::SetUpForm()
{
   setObjectName("MainWindow");
   // Initial size only; RestoreLayout replaces it with the saved or screen-fitted size.
   resize(563, 435);
   setWindowIcon(Icon("korimo.png"));
   setWindowTitle(QCoreApplication::translate("MainWindow", "Zembrin"));

   mActionOpen = new QAction(Icon("open.png"), QCoreApplication::translate("MainWindow", "&Open"), this);
   mActionOpen->setObjectName("actionOpen");
   mActionSave = new QAction(Icon("save.png"), QCoreApplication::translate("MainWindow", "&Save"), this);
   mActionSave->setObjectName("actionSave");

   QMenu* menuFile = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&File"));
   menuFile->setObjectName("menuFile");
   menuFile->addAction(mActionOpen);
   mRecentFilesMenu = menuFile->addMenu(tr("&Recent Files"));
   menuFile->addAction(mActionSave);
   mExportAction = menuFile->addAction(tr("&Export glTF..."), this, &MainWindow::OnExportGltf);
   mExportAction->setObjectName("actionExportGltf");
   menuFile->addSeparator();
   mActionQuit = menuFile->addAction(tr("&Quit"), this, &QWidget::close);
   UpdateRecentFilesMenu();
   QMenu* menuEdit = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&Edit"));
   menuEdit->setObjectName("menuEdit");
   menuEdit->addAction(tr("&Reset result"), this, &MainWindow::OnResetResult)->setObjectName("actionResetResult");
   menuEdit->addSeparator();
   menuEdit->addAction(tr("&Preferences\u2026"), this, &MainWindow::OnPreferences)->setObjectName("actionPreferences");

   mMainToolBar = new QToolBar(this);
   mMainToolBar->setObjectName("mainToolBar");
   addToolBar(Qt::TopToolBarArea, mMainToolBar);
   mMainToolBar->addAction(mActionOpen);
   mMainToolBar->addAction(mActionSave);
   statusBar()->setObjectName("statusBar");

   // Connects the triggered signals of "actionOpen" and "actionSave" to on_actionOpen_triggered
   // and on_actionSave_triggered by name; renaming either object or slot silently unlinks Open or
   // Save.
   QMetaObject::connectSlotsByName(this);
}

void MainWindow::SetUpDisplayActions()
{
   QActionGroup* displayGroup = new QActionGroup(this);
   // Checking one display mode unchecks the others; none is checked at start.
   displayGroup->setExclusive(true);
   mWireframeAction = displayGroup->addAction(Icon("wireframe.png"), tr("&Wireframe"));
   mShadedAction = displayGroup->addAction(Icon("shaded.png"), tr("S&haded"));
   mShadedWireframeAction = displayGroup->addAction(Icon("shadedwire.png"), tr("Shaded Wire&frame"));
   mBoneOrientationAction = new QAction(Icon("boneBasis.png"), tr("&Bone Orientation"), this);
   for (QAction* action : {mWireframeAction, mShadedAction, mShadedWireframeAction, mBoneOrientationAction})
   {
      action->setCheckable(true);
   }
   mApplyAction = new QAction(Icon("apply.png"), tr("&Apply"), this);
   mApplyAction->setStatusTip(tr("Apply Modifications"));

   // Save is taken off and added again so that it ends up last on the tool bar, after Apply.
   mMainToolBar->removeAction(mActionSave);
   mMainToolBar->addAction(mBoneOrientationAction);
   mMainToolBar->addSeparator();
   mMainToolBar->addAction(mWireframeAction);
   mMainToolBar->addAction(mShadedAction);
   mMainToolBar->addAction(mShadedWireframeAction);
   mMainToolBar->addSeparator();
   mMainToolBar->addAction(mApplyAction);
   mMainToolBar->addAction(mActionSave);
}

void MainWindow::SetUpShortcuts()
{
   mActionOpen->setShortcut(QKeySequence::Open);
   mActionSave->setShortcut(QKeySequence::Save);
   mActionQuit->setShortcut(QKeySequence::Quit);
   mApplyAction->setShortcut(Qt::CTRL | Qt::Key_Return);
   QAction* about = menuBar()->addMenu(tr("&Help"))->addAction(tr("&About Zembrin"), this, &MainWindow::OnAbout);
   about->setShortcut(QKeySequence::HelpContents);
}

void MainWindow::SetUpViewMenu()
{
   QMenu* view = new QMenu(tr("&View"), this);
   // The last menu action is Help's, added by SetUpShortcuts, so View lands just before Help; this
   // relies on SetUpShortcuts running first.
   menuBar()->insertMenu(menuBar()->actions().last(), view);
   const struct
   {
      const char* text;
      QList<QKeySequence> keys;
      AvatarRenderer::ViewSide side;
   } sides[] = {{"&Front", {Qt::Key_1, Qt::Key_F, Qt::Key_Home}, AvatarRenderer::FRONT},
                {"&Back", {Qt::Key_2}, AvatarRenderer::BACK},
                {"&Left", {Qt::Key_3}, AvatarRenderer::LEFT},
                {"&Right", {Qt::Key_4}, AvatarRenderer::RIGHT},
                {"&Top", {Qt::Key_5}, AvatarRenderer::TOP}};
   for (const auto& side : sides)
   {
      // Copied out of the loop variable so that each menu entry's lambda keeps its own side after
      // setup ends.
      const int which = side.side;
      QAction* action = view->addAction(tr(side.text), this, [this, which]() {
         // The menu exists before SetAvatarViewerApp is called, so entries do nothing until a
         // viewer is set.
         if (mViewer != nullptr)
         {
            mViewer->OnViewFrom(which);
         }
      });
      action->setShortcuts(side.keys);
   }
   view->addSeparator();
   AddViewerToggle(view, tr("Link &Cameras"), &ViewerApplication::OnLinkCameras);
   AddViewerToggle(view, tr("Same &Scale"), &ViewerApplication::OnSameScale);
   view->addSeparator();
   const struct
   {
      QAction* toggle;
      QString text;
   } panels[] = {{mAdaptorWidget->toggleViewAction(), tr("&Adapt")},
                 {mPOIsWidget->toggleViewAction(), tr("Special &points")},
                 {mMeasurementsWidget->toggleViewAction(), tr("&Measurements")},
                 {mMainToolBar->toggleViewAction(), tr("T&ool Bar")}};
   for (const auto& panel : panels)
   {
      // The toggle actions are titled after their dock or tool bar; the texts here add keyboard
      // mnemonics.
      panel.toggle->setText(panel.text);
      view->addAction(panel.toggle);
   }
}

void MainWindow::AddViewerToggle(QMenu* menu, const QString& text, void (ViewerApplication::*slot)(bool))
{
   QAction* action = menu->addAction(text);
   action->setCheckable(true);
   // Checked before the connection is made, so the viewer gets no call for the initial state; only
   // later changes reach it.
   action->setChecked(true);
   connect(action, &QAction::toggled, this, [this, slot](bool on) {
      if (mViewer != nullptr)
      {
         (mViewer->*slot)(on);
      }
   });
}

void MainWindow::UpdateRecentFilesMenu()
{
   mRecentFilesMenu->clear();
   const QStringList files = QSettings().value(RECENT_FILES_KEY).toStringList();
   for (const QString& file : files)
   {
      // The entry shows only the file name, while its status tip and the captured path are the
      // full absolute path.
      mRecentFilesMenu->addAction(QFileInfo(file).fileName(), this, [this, file]() {
         // Asks about an unsaved result just as File > Open does; unlike Open, the dialog folder
         // is left as it is.
         if (MayDiscardResult())
         {
            LoadFile(file);
         }
      })->setStatusTip(file);
   }
   mRecentFilesMenu->setEnabled(!files.isEmpty());
}

void MainWindow::RememberRecentFile(const QString& fileName)
{
   QSettings settings;
   QStringList files = settings.value(RECENT_FILES_KEY).toStringList();
   const QString path = QFileInfo(fileName).absoluteFilePath();
   // A file already listed moves to the front instead of appearing twice; with eight entries, a
   // ninth new file pushes out the oldest through mid(0, 8).
   files.removeAll(path);
   files.prepend(path);
   settings.setValue(RECENT_FILES_KEY, QStringList(files.mid(0, MAX_RECENT_FILES)));
   UpdateRecentFilesMenu();
}

void MainWindow::OpenCommandLineFile(const QStringList& arguments)
{
   // The first argument is the program itself; no unsaved-result question is asked here.
   if (arguments.size() > 1)
   {
      LoadFile(arguments.at(1));
   }
}

bool MainWindow::MayDiscardResult()
{
   if (!mResultUnsaved)
   {
      return true;
   }
   const QMessageBox::StandardButton answer =
      QMessageBox::question(this, tr("Zembrin"), tr("The result has not been saved. Save it first?"),
                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
   if (answer == QMessageBox::Save)
   {
      // The save dialog can be cancelled or the save fail, and only OnSaved clears the flag, so
      // unless a Saved signal arrives before this returns, the answer is false and nothing is
      // discarded.
      on_actionSave_triggered();
      return !mResultUnsaved;
   }
   return answer == QMessageBox::Discard;
}

void MainWindow::SetResultUnsaved(bool unsaved)
{
   mResultUnsaved = unsaved;
   // Shows or hides the "*" at the [*] placeholder that ShowFileInTitle puts in the title.
   setWindowModified(unsaved);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
   if (MayDiscardResult())
   {
      SaveLayout();
      event->accept();
   }
   else
   {
      event->ignore();
   }
}

void MainWindow::OnAbout()
{
   QMessageBox::about(this, tr("About Zembrin"),
                      tr("Zembrin adapts Cal3D human figures and RAMSIS exports to a person: height, weight, "
                         "body and torso volume, bone lengths and special points.\n\n"
                         "Views: 1 (or F, Home) Front, 2 Back, 3 Left, 4 Right, 5 Top; "
                         "left mouse button turns, right button pans, wheel zooms."));
}

bool MainWindow::SetAvatarViewerApp(ViewerApplication* viewer)
{
   mViewer = viewer;
   // Each cast yields null when that viewer window is not a Qt graphics window; either null stops
   // the setup before anything is connected.
   dtQt::OSGGraphicsWindowQt* input = dynamic_cast<dtQt::OSGGraphicsWindowQt*>(viewer->GetInputGraphicsWindow());
   dtQt::OSGGraphicsWindowQt* result = dynamic_cast<dtQt::OSGGraphicsWindowQt*>(viewer->GetResultGraphicsWindow());
   if (input == nullptr || result == nullptr)
   {
      dtUtil::Log::GetInstance().LogMessage("MainWindow::SetAvatarViewerApp", 133,
                                            "Unable to initialize. The deltawin could not be created with a QGLWidget.",
                                            dtUtil::Log::LOG_ERROR);
      return false;
   }
   QOpenGLWidget* inputView = input->GetQGLWidget();
   QOpenGLWidget* resultView = result->GetQGLWidget();
   // If a window lacks its OpenGL widget, no view is embedded, but the viewer is still connected
   // and true is returned.
   if (inputView != nullptr && resultView != nullptr)
   {
      inputView->setGeometry(centralWidget()->geometry());
      mSplitter->addWidget(inputView);
      resultView->setGeometry(centralWidget()->geometry());
      mSplitter->addWidget(resultView);
   }
   ConnectViewer();
   return true;
}

void MainWindow::ConnectViewer()
{
   // Requests from the window and tool bar go to the viewer here, and its replies come back to the
   // window and panels; each signal name pairs with the slot of the same purpose.
   connect(this, &MainWindow::FileToLoad, mViewer, &ViewerApplication::OnLoadCharFile);
   connect(this, &MainWindow::FileToSave, mViewer, &ViewerApplication::OnSaveCharFile);
   connect(this, &MainWindow::FileToExport, mViewer, &ViewerApplication::OnExportGltf);
   connect(mViewer, &ViewerApplication::Exported, this, &MainWindow::OnExported);
   connect(mApplyAction, &QAction::triggered, mAdaptorWidget, &AdaptorWidget::OnApplyTriggered);
   connect(mViewer, &ViewerApplication::ErrorOccured, this, &MainWindow::OnDisplayError);
   connect(mViewer, &ViewerApplication::PythonEXENotFound, this, &MainWindow::OnPathNotFound);
   connect(this, &MainWindow::SetPytonExePath, mViewer, &ViewerApplication::OnSetPytonExePath);
   connect(this, &MainWindow::ClearAdaptorWidget, mAdaptorWidget, &AdaptorWidget::OnClearAdaptorWidget);
   connect(mShadedAction, &QAction::triggered, mViewer, &ViewerApplication::OnSetShaded);
   connect(mWireframeAction, &QAction::triggered, mViewer, &ViewerApplication::OnSetWireframe);
   connect(mShadedWireframeAction, &QAction::triggered, mViewer, &ViewerApplication::OnSetShadedWireframe);
   connect(mBoneOrientationAction, &QAction::toggled, mViewer, &ViewerApplication::OnSetBoneBasisDisplay);
   connect(mViewer, &ViewerApplication::SetAvatarHeight, mAdaptorWidget, &AdaptorWidget::OnSetAvatarHeight);
   connect(mViewer, &ViewerApplication::SetAvatarWeight, mAdaptorWidget, &AdaptorWidget::OnSetAvatarWeight);
   connect(mViewer, &ViewerApplication::NewBoneEntry, mAdaptorWidget, &AdaptorWidget::OnNewBoneEntry);
   connect(mViewer, &ViewerApplication::EnableSpecialPoints, mPOIsWidget, &POIsWidget::OnEnableSpecialPoints);
   connect(mViewer, &ViewerApplication::LoadSpecialPoints, mPOIsWidget, &POIsWidget::OnLoadSpecialPoints);
   connect(mPOIsWidget, &POIsWidget::UpdateSpecialPoint, mViewer, &ViewerApplication::OnUpdateSpecialPoint);
   connect(mPOIsWidget, &POIsWidget::SpecialPointVisibilityChanged, mViewer,
           &ViewerApplication::OnSpecialPointVisibilityChanged);
   // Through the window, which shows the wait cursor and the time taken.
   connect(mAdaptorWidget, &AdaptorWidget::ApplyModifications, this, &MainWindow::OnApplyRequested);
   connect(mViewer, &ViewerApplication::CharFileLoaded, this, &MainWindow::OnFileLoaded);
   connect(mViewer, &ViewerApplication::Applied, this, &MainWindow::OnApplied);
   connect(mViewer, &ViewerApplication::Saved, this, &MainWindow::OnSaved);
   connect(mViewer, &ViewerApplication::ResultAvailable, this, &MainWindow::SetResultAvailable);
   // Notices stay in the status bar until the next message replaces them, unlike the two-second
   // "File loaded".
   connect(mViewer, &ViewerApplication::Notice, this, [this](const QString& text) { statusBar()->showMessage(text); });
   connect(mViewer, &ViewerApplication::InputMeasured, mMeasurementsWidget, &MeasurementsWidget::OnInputMeasured);
   connect(mViewer, &ViewerApplication::ResultMeasured, mMeasurementsWidget, &MeasurementsWidget::OnResultMeasured);
   connect(mViewer, &ViewerApplication::TargetsRefused, mMeasurementsWidget, &MeasurementsWidget::OnTargetsRefused);
}

void MainWindow::on_actionOpen_triggered()
{
   if (!MayDiscardResult())
   {
      return;
   }
   // The folder is remembered only when a file is chosen; cancelling keeps the previous one.
   const QString fileName = QFileDialog::getOpenFileName(this, tr("Load Character File"), DialogFolder(),
                                                         tr("Characters (*.xml *.exp *.XML *.EXP)"));
   if (!fileName.isEmpty())
   {
      RememberFolder(fileName);
      LoadFile(fileName);
   }
}

QString MainWindow::DialogFolder() const
{
   const QString last = QSettings().value(LAST_FOLDER_KEY).toString();
   if (!last.isEmpty() && QFileInfo(last).isDir())
   {
      // A saved folder that no longer exists is ignored rather than offered to the dialog.
      return last + "/";
   }
   // With no saved folder and nothing loaded, dialogs start in the RAMSIS export folder; after
   // loading /data/a.xml they start in /data/.
   return (mLastFile.isEmpty() ? RamsisExportFolder() : QFileInfo(mLastFile).absoluteDir()).path() + "/";
}

void MainWindow::RememberFolder(const QString& fileName)
{
   QSettings().setValue(LAST_FOLDER_KEY, QFileInfo(fileName).absolutePath());
}

void MainWindow::LoadFile(const QString& fileName)
{
   bool convert = false;
   // Only an .exp suffix, in any letter case, asks about conversion: Cancel stops before anything
   // changes, No loads without converting.
   if (QFileInfo(fileName).suffix().compare("exp", Qt::CaseInsensitive) == 0)
   {
      const QMessageBox::StandardButton answer =
         QMessageBox::question(this, tr("Zembrin"), "Convert RAMSIS to KORIMO skeleton format?",
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      if (answer == QMessageBox::Cancel)
      {
         return;
      }
      convert = answer == QMessageBox::Yes;
   }
   // Characters are drawn as CPU-skinned geodes, which follow every change the
   // manipulation library makes to the shared model.
   dtAnim::AnimNodeBuilder& builder = dtAnim::Cal3DDatabase::GetInstance().GetNodeBuilder();
   // The builder comes by reference from the database instance and is captured by reference, so
   // the creation function calls back into that same builder.
   builder.SetCreate([&builder](dtAnim::Cal3DModelWrapper* model) { return builder.CreateSoftware(model); });
   // Checked before the panel is cleared, so an unreadable file leaves the current character and
   // panels untouched.
   const QString unreadable = UnreadableReason(fileName);
   if (!unreadable.isEmpty())
   {
      ShowWarning("Zembrin", tr("The file could not be opened: %1\nReason: %2\n"
                                "Check the name and that you may read the file and its folder.")
                                .arg(fileName, unreadable));
      return;
   }
   emit ClearAdaptorWidget();
   QApplication::setOverrideCursor(Qt::WaitCursor);
   // The whole load, conversion included, runs inside this emit.
   emit FileToLoad(fileName, convert);
   // Every load, a failed one too, takes the result away: nothing is left to save.
   SetResultUnsaved(false);
   // Kept even when the load fails, since DialogFolder falls back to this file's folder.
   mLastFile = fileName;
   QApplication::restoreOverrideCursor();
}

// Reached only through the viewer's CharFileLoaded, so the recent-files list and title get only
// files that actually loaded.
void MainWindow::OnFileLoaded(const QString& fileName)
{
   statusBar()->showMessage(tr("File loaded"), 2000);
   ShowFileInTitle(fileName);
   RememberRecentFile(fileName);
}

void MainWindow::OnApplyRequested(ApplyOptions& options)
{
   QApplication::setOverrideCursor(Qt::WaitCursor);
   // The targets come from the measurements panel and are added here, on the way from the Adapt
   // panel to the viewer.
   options.targets = mMeasurementsWidget->GetTargets();
   mViewer->OnApplyModifications(options);
   QApplication::restoreOverrideCursor();
}

void MainWindow::OnApplied(qint64 milliseconds)
{
   statusBar()->showMessage(tr("Applied in %1 ms").arg(milliseconds));
   mAdaptorWidget->SetLastApplyDuration(int(milliseconds));
   // Each apply marks the result unsaved, so open, reset and close will ask first.
   SetResultUnsaved(true);
}

void MainWindow::OnSaved(const QString& fileName, int files)
{
   statusBar()->showMessage(tr("Saved %1 files to %2").arg(files).arg(QFileInfo(fileName).absolutePath()));
   SetResultUnsaved(false);
   ShowFileInTitle(fileName);
}

void MainWindow::ShowFileInTitle(const QString& fileName)
{
   // For a.xml the title reads "a.xml[*] — Zembrin"; Qt shows the [*] as "*" while the window is
   // marked modified and hides it otherwise.
   setWindowTitle(QString("%1[*] \u2014 Zembrin").arg(QFileInfo(fileName).fileName()));
}

void MainWindow::SetResultAvailable(bool available)
{
   // Save and Export are always enabled and disabled together, following the viewer's
   // ResultAvailable.
   mActionSave->setEnabled(available);
   mExportAction->setEnabled(available);
}

void MainWindow::on_actionSave_triggered()
{
   // The character file is XML either way; the filter chooses the parts' format.
   const QString xmlParts = tr("Characters with XML parts (*.xml *.XML)");
   // Both filters list the same patterns; the choice is told apart only by comparing the returned
   // filter text, so the two texts must stay different.
   const QString binaryParts = tr("Characters with binary parts (*.xml *.XML)");
   QString chosen = xmlParts;
   const QString fileName = QFileDialog::getSaveFileName(this, tr("Save Character File"), DialogFolder(),
                                                         xmlParts + ";;" + binaryParts, &chosen);
   if (!fileName.isEmpty())
   {
      RememberFolder(fileName);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      emit FileToSave(fileName, chosen == binaryParts);
      QApplication::restoreOverrideCursor();
   }
}

void MainWindow::OnResetResult()
{
   // Without a viewer nothing happens and no question is asked; otherwise the panel is cleared
   // before the viewer resets its result.
   if (mViewer != nullptr && MayDiscardResult())
   {
      SetResultUnsaved(false);
      emit ClearAdaptorWidget();
      mViewer->OnResetResult();
   }
}

void MainWindow::OnPreferences()
{
   PreferencesDialog(this).exec();
}

void MainWindow::OnExportGltf()
{
   QString fileName =
      QFileDialog::getSaveFileName(this, tr("Export glTF"), DialogFolder(), tr("Binary glTF (*.glb *.GLB)"));
   if (fileName.isEmpty())
   {
      return;
   }
   RememberFolder(fileName);
   // Added after the folder is remembered: "body" becomes "body.glb", while "body.GLB" is kept as
   // it is.
   if (!fileName.endsWith(".glb", Qt::CaseInsensitive))
   {
      fileName += ".glb";
   }
   QApplication::setOverrideCursor(Qt::WaitCursor);
   emit FileToExport(fileName);
   QApplication::restoreOverrideCursor();
}

void MainWindow::OnExported(const QString& fileName)
{
   statusBar()->showMessage(tr("Exported %1").arg(fileName));
}

void MainWindow::OnDisplayError(const QString& msg)
{
   ShowWarning("Zembrin", msg);
}

void MainWindow::ShowWarning(const QString& title, const QString& text)
{
   // A non-null override cursor means a load, save or apply is running; an arrow is pushed over it
   // for the box and popped afterwards so the wait cursor returns.
   const bool waiting = QApplication::overrideCursor() != nullptr;
   if (waiting)
   {
      QApplication::setOverrideCursor(Qt::ArrowCursor);
   }
   QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
   QPushButton* showLog = box.addButton(tr("Show &log"), QMessageBox::ActionRole);
   // Opens the log and leaves the message where it is, to be read beside it.
   showLog->disconnect();
   connect(showLog, &QPushButton::clicked, this, []() {
      QDesktopServices::openUrl(QUrl::fromLocalFile(
         QFileInfo(QString::fromStdString(dtUtil::Log::GetInstance().GetLogFile())).absoluteFilePath()));
   });
   box.exec();
   if (waiting)
   {
      QApplication::restoreOverrideCursor();
   }
}

void MainWindow::OnPathNotFound(const QString& reason)
{
   ShowWarning("Zembrin", reason);
   QFileDialog dialog(this, tr("Get Path to Python File"), "/usr/bin");
   dialog.setFileMode(QFileDialog::ExistingFile);
   // Any executable serves: python3, python3.11, a virtual environment's python...
   dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
   QString path;
   // A cancelled or empty choice leaves the path empty, and it is still emitted.
   if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
   {
      path = dialog.selectedFiles().first();
   }
   emit SetPytonExePath(path);
}
