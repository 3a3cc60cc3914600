#include "MainWindow.h"

#include "AdaptorWidget.h"
#include "AvatarRenderer.h"
#include "MeasurementsWidget.h"
#include "POIsWidget.h"
#include "ViewerApplication.h"

#include <Kelvo/Paths.h>

#include <dtAnim/animnodebuilder.h>
#include <dtAnim/cal3ddatabase.h>
#include <dtQt/osggraphicswindowqt.h>
#include <dtUtil/fileutils.h>
#include <dtUtil/log.h>

#include <QActionGroup>
#include <QCloseEvent>
#include <QSettings>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

namespace
{
   QIcon Icon(const char* name)
   {
      return QIcon(QString(":/Images/resources/") + name);
   }

   /// The installation's folder of RAMSIS exports (the support files lie there).
   const char* const RECENT_FILES_KEY = "recentFiles";
   const int MAX_RECENT_FILES = 8;

   QDir RamsisExportFolder()
   {
      return QFileInfo(QString::fromStdString(Kelvo::GetHSBonesDescriptionPath())).absoluteDir();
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
   , mRecentFilesMenu(nullptr)
   , mResultUnsaved(false)
{
   // The icons live in the editor's static library: register them before use.
   Q_INIT_RESOURCE(Zembrin);
   SetUpForm();

   QWidget* central = new QWidget(this);
   mLayout = new QHBoxLayout(central);
   mLayout->setContentsMargins(0, 0, 0, 0);
   setCentralWidget(central);
   mLayout->addWidget(mSplitter);

   mAdaptorWidget = new AdaptorWidget(tr("Zembrin"), this);
   mPOIsWidget = new POIsWidget(tr("POIs Editor"), this);
   mAdaptorWidget->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
   mPOIsWidget->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
   addDockWidget(Qt::LeftDockWidgetArea, mAdaptorWidget);
   addDockWidget(Qt::RightDockWidgetArea, mPOIsWidget);
   mMeasurementsWidget = new MeasurementsWidget(tr("Measurements"), this);
   addDockWidget(Qt::RightDockWidgetArea, mMeasurementsWidget);

   SetUpDisplayActions();
   SetUpShortcuts();
   SetUpViewMenu();
}

MainWindow::~MainWindow() = default;

void MainWindow::SetUpForm()
{
   setObjectName("MainWindow");
   resize(563, 435);
   setWindowIcon(Icon("korimo.png"));
   setWindowTitle(QCoreApplication::translate("MainWindow", "Zembrin"));

   mActionOpen = new QAction(Icon("open.png"), QCoreApplication::translate("MainWindow", "Open"), this);
   mActionOpen->setObjectName("actionOpen");
   mActionSave = new QAction(Icon("save.png"), QCoreApplication::translate("MainWindow", "Save"), this);
   mActionSave->setObjectName("actionSave");

   QMenu* menuFile = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "File"));
   menuFile->setObjectName("menuFile");
   menuFile->addAction(mActionOpen);
   mRecentFilesMenu = menuFile->addMenu(tr("Recent Files"));
   menuFile->addAction(mActionSave);
   QAction* exportGltf = menuFile->addAction(tr("Export glTF..."), this, &MainWindow::OnExportGltf);
   exportGltf->setObjectName("actionExportGltf");
   menuFile->addSeparator();
   mActionQuit = menuFile->addAction(tr("Quit"), this, &QWidget::close);
   UpdateRecentFilesMenu();
   QMenu* menuEdit = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "Edit"));
   menuEdit->setObjectName("menuEdit");
   menuEdit->addSeparator();
   menuEdit->addSeparator();

   mMainToolBar = new QToolBar(this);
   mMainToolBar->setObjectName("mainToolBar");
   addToolBar(Qt::TopToolBarArea, mMainToolBar);
   mMainToolBar->addAction(mActionOpen);
   mMainToolBar->addAction(mActionSave);
   statusBar()->setObjectName("statusBar");

   QMetaObject::connectSlotsByName(this);
}

void MainWindow::SetUpDisplayActions()
{
   QActionGroup* displayGroup = new QActionGroup(this);
   displayGroup->setExclusive(true);
   mWireframeAction = displayGroup->addAction(Icon("wireframe.png"), tr("Wireframe"));
   mShadedAction = displayGroup->addAction(Icon("shaded.png"), tr("Shaded"));
   mShadedWireframeAction = displayGroup->addAction(Icon("shadedwire.png"), tr("Shaded Wireframe"));
   mBoneOrientationAction = new QAction(Icon("boneBasis.png"), tr("Bone Orientation"), this);
   for (QAction* action : {mWireframeAction, mShadedAction, mShadedWireframeAction, mBoneOrientationAction})
   {
      action->setCheckable(true);
   }
   mApplyAction = new QAction(Icon("apply.png"), tr("Apply"), this);
   mApplyAction->setStatusTip(tr("Apply Modifications"));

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
   QAction* about = menuBar()->addMenu(tr("Help"))->addAction(tr("About Zembrin"), this, &MainWindow::OnAbout);
   about->setShortcut(QKeySequence::HelpContents);
}

void MainWindow::SetUpViewMenu()
{
   QMenu* view = new QMenu(tr("View"), this);
   menuBar()->insertMenu(menuBar()->actions().last(), view);
   const struct
   {
      const char* text;
      Qt::Key key;
      AvatarRenderer::ViewSide side;
   } sides[] = {{"Front", Qt::Key_1, AvatarRenderer::FRONT},
                {"Back", Qt::Key_2, AvatarRenderer::BACK},
                {"Left", Qt::Key_3, AvatarRenderer::LEFT},
                {"Right", Qt::Key_4, AvatarRenderer::RIGHT},
                {"Top", Qt::Key_5, AvatarRenderer::TOP}};
   for (const auto& side : sides)
   {
      const int which = side.side;
      QAction* action = view->addAction(tr(side.text), this, [this, which]() {
         if (mViewer != nullptr)
         {
            mViewer->OnViewFrom(which);
         }
      });
      action->setShortcut(side.key);
   }
   QAction* frameAll = view->addAction(tr("Frame All"), this, [this]() {
      if (mViewer != nullptr)
      {
         mViewer->OnFrameAll();
      }
   });
   frameAll->setShortcuts({QKeySequence(Qt::Key_F), QKeySequence(Qt::Key_Home)});
   view->addSeparator();
   QAction* link = view->addAction(tr("Link Cameras"));
   link->setCheckable(true);
   link->setChecked(true);
   connect(link, &QAction::toggled, this, [this](bool linked) {
      if (mViewer != nullptr)
      {
         mViewer->OnLinkCameras(linked);
      }
   });
}

void MainWindow::UpdateRecentFilesMenu()
{
   mRecentFilesMenu->clear();
   const QStringList files = QSettings().value(RECENT_FILES_KEY).toStringList();
   for (const QString& file : files)
   {
      mRecentFilesMenu->addAction(QFileInfo(file).fileName(), this, [this, file]() {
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
   files.removeAll(path);
   files.prepend(path);
   settings.setValue(RECENT_FILES_KEY, QStringList(files.mid(0, MAX_RECENT_FILES)));
   UpdateRecentFilesMenu();
}

void MainWindow::OpenCommandLineFile(const QStringList& arguments)
{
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
      on_actionSave_triggered();
      return !mResultUnsaved;
   }
   return answer == QMessageBox::Discard;
}

void MainWindow::SetResultUnsaved(bool unsaved)
{
   mResultUnsaved = unsaved;
   setWindowModified(unsaved);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
   if (MayDiscardResult())
   {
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
                         "Views: 1 Front, 2 Back, 3 Left, 4 Right, 5 Top, F or Home Frame All; "
                         "left mouse button turns, right button pans, wheel zooms."));
}

bool MainWindow::SetAvatarViewerApp(ViewerApplication* viewer)
{
   mViewer = viewer;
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
   connect(mViewer, &ViewerApplication::InputMeasured, mMeasurementsWidget, &MeasurementsWidget::OnInputMeasured);
   connect(mViewer, &ViewerApplication::ResultMeasured, mMeasurementsWidget, &MeasurementsWidget::OnResultMeasured);
}

void MainWindow::on_actionOpen_triggered()
{
   if (!MayDiscardResult())
   {
      return;
   }
   const QString fileName = QFileDialog::getOpenFileName(this, tr("Load Character File"),
                                                         RamsisExportFolder().path() + "/",
                                                         tr("Characters (*.xml *.exp *.XML *.EXP)"));
   if (!fileName.isEmpty())
   {
      LoadFile(fileName);
   }
}

void MainWindow::LoadFile(const QString& fileName)
{
   bool convert = false;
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
   builder.SetCreate([&builder](dtAnim::Cal3DModelWrapper* model) { return builder.CreateSoftware(model); });
   if (!dtUtil::FileUtils::GetInstance().FileExists(fileName.toStdString()))
   {
      ShowWarning("Warning", QString("File not found: %1").arg(fileName));
      return;
   }
   emit ClearAdaptorWidget();
   QApplication::setOverrideCursor(Qt::WaitCursor);
   // The whole load, conversion included, runs inside this emit.
   emit FileToLoad(fileName, convert);
   // Every load, a failed one too, takes the result away: nothing is left to save.
   SetResultUnsaved(false);
   mLastFile = fileName;
   QApplication::restoreOverrideCursor();
}

void MainWindow::OnFileLoaded(const QString& fileName)
{
   statusBar()->showMessage(tr("File loaded"), 2000);
   setWindowTitle(QString("%1[*] \u2014 Zembrin").arg(QFileInfo(fileName).fileName()));
   RememberRecentFile(fileName);
}

void MainWindow::OnApplyRequested(ApplyOptions& options)
{
   QApplication::setOverrideCursor(Qt::WaitCursor);
   mViewer->OnApplyModifications(options);
   QApplication::restoreOverrideCursor();
}

void MainWindow::OnApplied(qint64 milliseconds)
{
   statusBar()->showMessage(tr("Applied in %1 ms").arg(milliseconds));
   mAdaptorWidget->SetLastApplyDuration(int(milliseconds));
   SetResultUnsaved(true);
}

void MainWindow::OnSaved(const QString& fileName, int files)
{
   statusBar()->showMessage(tr("Saved %1 files to %2").arg(files).arg(QFileInfo(fileName).absolutePath()));
   SetResultUnsaved(false);
}

void MainWindow::on_actionSave_triggered()
{
   QDir dataFolder = RamsisExportFolder();
   dataFolder.cdUp();
   // The character file is XML either way; the filter chooses the parts' format.
   const QString xmlParts = tr("Characters with XML parts (*.xml *.XML)");
   const QString binaryParts = tr("Characters with binary parts (*.xml *.XML)");
   QString chosen = xmlParts;
   const QString fileName = QFileDialog::getSaveFileName(this, tr("Save Character File"), dataFolder.path() + "/",
                                                         xmlParts + ";;" + binaryParts, &chosen);
   if (!fileName.isEmpty())
   {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      emit FileToSave(fileName, chosen == binaryParts);
      QApplication::restoreOverrideCursor();
   }
}

void MainWindow::OnExportGltf()
{
   QDir dataFolder = RamsisExportFolder();
   dataFolder.cdUp();
   QString fileName = QFileDialog::getSaveFileName(this, tr("Export glTF"), dataFolder.path() + "/",
                                                   tr("Binary glTF (*.glb *.GLB)"));
   if (fileName.isEmpty())
   {
      return;
   }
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
   const bool waiting = QApplication::overrideCursor() != nullptr;
   if (waiting)
   {
      QApplication::setOverrideCursor(Qt::ArrowCursor);
   }
   QMessageBox::warning(this, title, text, QMessageBox::Ok);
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
   if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
   {
      path = dialog.selectedFiles().first();
   }
   emit SetPytonExePath(path);
}
