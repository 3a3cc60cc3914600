#ifndef VIEWERAPPLICATION_H
#define VIEWERAPPLICATION_H

#include "ApplyOptions.h"
#include "SpecialPointEnvelope.h"

#include <Ostrel/BoneTag.h>

#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <QObject>
#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

class Zembrin;

namespace osgViewer
{
   class GraphicsWindow;
}

/// What the main window talks to: the input controller shows the character as
/// loaded, the result controller the same character after Apply. Every Apply
/// starts again from the input's file, so modifications never accumulate.
class ViewerApplication : public QObject, public osg::Referenced
{
   Q_OBJECT

public:
   ViewerApplication();

   osgViewer::GraphicsWindow* GetInputGraphicsWindow();
   osgViewer::GraphicsWindow* GetResultGraphicsWindow();
   /// The result character's special points in name order, all visible.
   void BuildSpecialPointVector(SpecialPointVector& points);

signals:
   void ErrorOccured(const QString& msg);
   /// The reason is the text to show before asking for the interpreter.
   void PythonEXENotFound(const QString& reason);
   void NewBoneEntry(Ostrel::BoneGroupMap& boneMap);
   void EnableSpecialPoints(bool enable);
   void LoadSpecialPoints(SpecialPointVector& specialPoints);
   void SetAvatarHeight(QString& height);
   void SetAvatarWeight(QString& weight);
   /// A load that succeeded; failures are reported through ErrorOccured.
   void CharFileLoaded(const QString& filename);
   /// An Apply that made a result, with the time it took.
   void Applied(qint64 milliseconds);
   /// A save that wrote every file, with the number of files written.
   void Saved(const QString& filename, int files);
   void Exported(const QString& filename);
   /// Body measures (metres, in the order of Morvex::FigureMeasurement) of a
   /// newly loaded input, and of the result after Apply with the stature asked
   /// for (not positive when none was).
   void InputMeasured(const std::vector<double>& measures);
   void ResultMeasured(const std::vector<double>& measures, double requestedStature);
   /// Whether a result of the loaded character is shown (and may be saved).
   void ResultAvailable(bool available);
   /// Something the user should know that is no failure (for the status bar).
   void Notice(const QString& text);
   /// The measure targets of an Apply could not be reached, and why.
   void TargetsRefused(const QString& reason);

public slots:
   void OnLoadCharFile(const QString& filename, bool convert);
   void OnSaveCharFile(const QString& filename, bool binaryParts = false);
   void OnExportGltf(const QString& filename);
   void OnApplyModifications(ApplyOptions& applyOptions);
   void OnSetShaded();
   void OnSetWireframe();
   void OnSetShadedWireframe();
   void OnSetBoneBasisDisplay(bool shouldDisplay);
   void OnSetPytonExePath(QString& path);
   void OnUpdateSpecialPoint(SpecialPointEnvelope& spItem);
   void OnSpecialPointVisibilityChanged(SpecialPointEnvelope& spItem);
   /// Both views look at their character from that side (AvatarRenderer::ViewSide).
   void OnViewFrom(int side);
   /// On, input and result are framed together, so that their sizes compare.
   void OnSameScale(bool same);
   /// Takes the result away with the point moves and hidden points asked for,
   /// and shows the input's own height and weight again.
   void OnResetResult();
   /// Linked, a camera move in either view shows the same side in the other.
   void OnLinkCameras(bool linked);

protected:
   virtual ~ViewerApplication();

private:
   bool LoadInput(const QString& filename, bool convert);
   void ReportLoadedCharacter();
   void ShowInputDisplayModeInResult();
   void ReportAdaptation(const Morvex::AdaptationPipeline::Outcome& outcome);
   void ReportError(Zembrin* controller);
   void ShowResult(bool shown);
   /// Frames both views from that side (the result while it is shown).
   void Frame(int side);
   /// True when a result of the loaded character exists; reports it otherwise.
   bool HasCurrentResult();

   /// The display mode the user chose last; Apply gives it to the result.
   enum DisplayMode
   {
      DISPLAY_UNCHOSEN,
      DISPLAY_SHADED,
      DISPLAY_WIREFRAME,
      DISPLAY_SHADED_WIREFRAME
   };

   void ShowInViews(DisplayMode mode, void (Zembrin::*show)());

   dtCore::RefPtr<Zembrin> mInput;
   dtCore::RefPtr<Zembrin> mResult;
   bool mResultShown;
   DisplayMode mDisplayMode;
   bool mBoneBasis;
   /// Special points the user moved, part of every Apply's request.
   std::map<std::string, osg::Vec3f> mPointMoves;
   /// Special points the user hid; they stay hidden across Applies.
   std::set<std::string> mHiddenPoints;
};

#endif
