#include "MainWindow.h"

#include "AdaptorWidget.h"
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
   menuFile->addAction(mActionSave);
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

void MainWindow::SetAvatarViewerApp(ViewerApplication* viewer)
{
   mViewer = viewer;
   dtQt::OSGGraphicsWindowQt* input = dynamic_cast<dtQt::OSGGraphicsWindowQt*>(viewer->GetInputGraphicsWindow());
   dtQt::OSGGraphicsWindowQt* result = dynamic_cast<dtQt::OSGGraphicsWindowQt*>(viewer->GetResultGraphicsWindow());
   if (input == nullptr || result == nullptr)
   {
      dtUtil::Log::GetInstance().LogMessage("MainWindow::SetAvatarViewerApp", 133,
                                            "Unable to initialize. The deltawin could not be created with a QGLWidget.",
                                            dtUtil::Log::LOG_ERROR);
      return;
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
}

void MainWindow::ConnectViewer()
{
   connect(this, &MainWindow::FileToLoad, mViewer, &ViewerApplication::OnLoadCharFile);
   connect(this, &MainWindow::FileToSave, mViewer, &ViewerApplication::OnSaveCharFile);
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
   connect(mAdaptorWidget, &AdaptorWidget::ApplyModifications, mViewer, &ViewerApplication::OnApplyModifications);
   connect(mViewer, &ViewerApplication::CharFileLoaded, this, &MainWindow::OnFileLoaded);
   connect(mViewer, &ViewerApplication::InputMeasured, mMeasurementsWidget, &MeasurementsWidget::OnInputMeasured);
   connect(mViewer, &ViewerApplication::ResultMeasured, mMeasurementsWidget, &MeasurementsWidget::OnResultMeasured);
}

void MainWindow::on_actionOpen_triggered()
{
   const QString fileName = QFileDialog::getOpenFileName(this, tr("Load Character File"),
                                                         RamsisExportFolder().path() + "/",
                                                         tr("Characters (*.xml *.exp)"));
   if (!fileName.isEmpty())
   {
      LoadFile(fileName);
   }
}

void MainWindow::LoadFile(const QString& fileName)
{
   bool convert = false;
   if (QFileInfo(fileName).suffix() == "exp")
   {
      convert = QMessageBox::question(this, tr("Zembrin"), "Convert RAMSIS to KORIMO skeleton format?",
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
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
   mLastFile = fileName;
   QApplication::restoreOverrideCursor();
}

void MainWindow::OnFileLoaded()
{
   statusBar()->showMessage(tr("File loaded"), 2000);
}

void MainWindow::on_actionSave_triggered()
{
   QDir dataFolder = RamsisExportFolder();
   dataFolder.cdUp();
   const QString fileName = QFileDialog::getSaveFileName(this, tr("Load Character File"), dataFolder.path() + "/",
                                                         tr("Characters (*.xml)"));
   if (!fileName.isEmpty())
   {
      emit FileToSave(fileName);
   }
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

void MainWindow::OnPathNotFound()
{
   ShowWarning("Zembrin", "python not found. Please provide the path to the python interpreter.");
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
