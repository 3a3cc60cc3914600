#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "ApplyOptions.h"
#include "SpecialPointEnvelope.h"

#include <QMainWindow>
#include <QString>

class AdaptorWidget;
class MeasurementsWidget;
class POIsWidget;
class QAction;
class QMenu;
class QHBoxLayout;
class QSplitter;
class QToolBar;
class ViewerApplication;

/// The editor's window: menus, tool bar, the modification, special-point and
/// measurement panels as tabs on one side and the input and result views side
/// by side. It asks the user and forwards; the editing happens in the viewer.
class MainWindow : public QMainWindow
{
   Q_OBJECT

public:
   explicit MainWindow(QWidget* parent = nullptr);
   ~MainWindow() override;

   /// Embeds the viewer's two views and connects the window and the panels to
   /// it. Without Qt OpenGL widgets behind the views nothing is connected and
   /// the answer is false (logged).
   bool SetAvatarViewerApp(ViewerApplication* viewer);
   /// Opens the file a program's arguments name (the first one after the
   /// program's own name), as File > Open would.
   void OpenCommandLineFile(const QStringList& arguments);
   /// The size, place and panels the window had when it was last closed; at
   /// first (or from a larger screen) a size that fits the screen.
   void RestoreLayout();

protected:
   /// Asks before an unsaved result is lost.
   void closeEvent(QCloseEvent* event) override;

signals:
   void FileToLoad(const QString& fileName, bool convert);
   /// binaryParts: the Cal3D parts as .csf/.cmf/.crf instead of XML.
   void FileToSave(const QString& fileName, bool binaryParts);
   void FileToExport(const QString& fileName);
   void SetPytonExePath(QString& path);
   void ClearAdaptorWidget();

private slots:
   void on_actionOpen_triggered();
   void on_actionSave_triggered();
   void OnDisplayError(const QString& msg);
   void OnPathNotFound(const QString& reason);
   void OnFileLoaded(const QString& fileName);
   void OnApplyRequested(ApplyOptions& options);
   void OnApplied(qint64 milliseconds);
   void OnSaved(const QString& fileName, int files);
   void OnExportGltf();
   void OnExported(const QString& fileName);
   void OnAbout();
   void OnResetResult();
   void OnPreferences();
   void SetResultAvailable(bool available);

private:
   void SetUpForm();
   void SetUpPanels();
   void SaveLayout();
   /// A checkable View menu entry, on at start, switching a viewer setting.
   void AddViewerToggle(QMenu* menu, const QString& text, void (ViewerApplication::*slot)(bool));
   /// Where a file dialog starts: the folder last used, else the input's.
   QString DialogFolder() const;
   void RememberFolder(const QString& fileName);
   void ShowFileInTitle(const QString& fileName);
   void SetUpDisplayActions();
   void ConnectViewer();
   void SetUpShortcuts();
   void SetUpViewMenu();
   void UpdateRecentFilesMenu();
   void RememberRecentFile(const QString& fileName);
   /// True when there is no unsaved result or the user lets it go (saving it
   /// first when asked to).
   bool MayDiscardResult();
   void SetResultUnsaved(bool unsaved);
   void LoadFile(const QString& fileName);
   /// A warning box with a button that shows the log; the wait cursor of a
   /// running load gives way meanwhile.
   void ShowWarning(const QString& title, const QString& text);

   QAction* mActionOpen;
   QAction* mActionSave;
   QToolBar* mMainToolBar;
   ViewerApplication* mViewer;
   QAction* mBoneOrientationAction;
   QAction* mWireframeAction;
   QAction* mShadedAction;
   QAction* mShadedWireframeAction;
   QAction* mApplyAction;
   QSplitter* mSplitter;
   QHBoxLayout* mLayout;
   POIsWidget* mPOIsWidget;
   MeasurementsWidget* mMeasurementsWidget;
   AdaptorWidget* mAdaptorWidget;
   QString mLastFile;
   QAction* mActionQuit;
   QAction* mExportAction;
   QMenu* mRecentFilesMenu;
   bool mResultUnsaved;
};

#endif
