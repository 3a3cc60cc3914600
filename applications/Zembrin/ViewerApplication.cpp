/*
 * Drives two Zembrin controllers: the input, loaded from a file, and the result, which each Apply
 * rebuilds from a copy of the input and then adapts. Loading clears the request state of moved and
 * hidden points, hides the result and reports the character's bones, size and measures. Apply puts
 * the last chosen display mode, bone axes, point moves and hidden points onto the fresh result,
 * then reports its special points and measures. mResultShown gates saving, exporting and display
 * changes on the result, and the two views are framed and their cameras linked in pairs.
 */
#include "ViewerApplication.h"

#include "AvatarRenderer.h"
#include "Zembrin.h"

#include <Kelvo/Paths.h>
#include <Ostrel/DescriptionFiles.h>

#include <dtQt/deltastepper.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>

#include <iostream>
#include <map>

namespace
{
   const char* const PRESS_APPLY = "Press Apply";
   const char* const HOW_TO_BEGIN = "Open a character or a RAMSIS export (Ctrl+O)";

   /// The files of a folder with the time each was last written.
   QMap<QString, QDateTime> FileTimes(const QDir& folder)
   {
      QMap<QString, QDateTime> times;
      for (const QFileInfo& file : folder.entryInfoList(QDir::Files))
      {
         times.insert(file.fileName(), file.lastModified());
      }
      return times;
   }

}

ViewerApplication::ViewerApplication()
   : mInput(new Zembrin)
   , mResult(new Zembrin)
   , mResultShown(true)
   , mDisplayMode(DISPLAY_UNCHOSEN)
   , mBoneBasis(false)
{
   mInput->SetCaption("Input", HOW_TO_BEGIN);
   mResult->SetCaption("Result", HOW_TO_BEGIN);
   // Cameras start linked, and both views share one scale.
   OnLinkCameras(true);
   OnSameScale(true);
}

ViewerApplication::~ViewerApplication() = default;

osgViewer::GraphicsWindow* ViewerApplication::GetInputGraphicsWindow()
{
   return mInput->GetGraphicsWindow();
}

osgViewer::GraphicsWindow* ViewerApplication::GetResultGraphicsWindow()
{
   return mResult->GetGraphicsWindow();
}

void ViewerApplication::ReportError(Zembrin* controller)
{
   emit ErrorOccured(QString::fromStdString(controller->GetError()->GetErrorMessage()));
}

void ViewerApplication::OnLoadCharFile(const QString& filename, bool convert)
{
   if (!mInput.valid())
   {
      return;
   }
   const bool loaded = LoadInput(filename, convert);
   // A new character: nothing of the last one's request is kept.
   mPointMoves.clear();
   mHiddenPoints.clear();
   // An unrecognised character is still shown: it must be seen too.
   const bool shown = mInput->HasCharacterShown();
   mInput->SetCaption("Input", shown ? "" : HOW_TO_BEGIN);
   // The result is hidden on every load, failed or not, so HasCurrentResult refuses a result made
   // from the previous character.
   ShowResult(false);
   mResult->SetCaption("Result", shown ? PRESS_APPLY : HOW_TO_BEGIN);
   Frame(AvatarRenderer::FRONT);
   if (!loaded)
   {
      ReportError(mInput.get());
      emit EnableSpecialPoints(false);
      return;
   }
   // A conversion that left a skeleton other than KORIMO is reported, but the character is still
   // announced as loaded.
   if (convert && mInput->GetSkeletonType() != Ostrel::SKELETON_KORIMO)
   {
      ReportError(mInput.get());
   }
   ReportLoadedCharacter();
   emit CharFileLoaded(filename);
   if (!mInput->FacingFound())
   {
      emit Notice("The front of this figure could not be found from its feet or eyes: "
                  "it is shown as if it faced -y.");
   }
}

void ViewerApplication::ShowResult(bool shown)
{
   mResultShown = shown;
   mResult->SetVisible(shown);
   mResult->SetCaption("Result", shown ? "" : PRESS_APPLY);
   emit ResultAvailable(shown);
}

void ViewerApplication::Frame(int side)
{
   mInput->ViewFrom(side);
   mResult->ViewFrom(side);
   dtQt::DeltaStepper::NoteSceneChange();
}

void ViewerApplication::OnResetResult()
{
   // Without a model there is no result to reset.
   if (!mInput->HasModel())
   {
      return;
   }
   mPointMoves.clear();
   mHiddenPoints.clear();
   ShowResult(false);
   Frame(mInput->GetNearestSide());
   ReportLoadedCharacter();
}

bool ViewerApplication::LoadInput(const QString& filename, bool convert)
{
   if (mInput->LoadCharFile(filename, convert))
   {
      return true;
   }
   // Only a missing python interpreter earns a second try; any other failure is returned as it is.
   if (mInput->GetError()->GetType() != Kelvo::Error::PYTHON_PATH_ERROR)
   {
      return false;
   }
   // The window asks the user and stores the answer before the emit returns.
   emit PythonEXENotFound(QString::fromStdString(mInput->GetError()->GetErrorMessage()));
   // One retry, whatever the user answered; a second failure goes back to the caller.
   return mInput->LoadCharFile(filename, convert);
}

void ViewerApplication::ReportLoadedCharacter()
{
   Ostrel::BoneGroupMap& bones = mInput->GetBoneGroupMap();
   if (!bones.empty())
   {
      emit NewBoneEntry(bones);
   }
   // Six significant digits: 1.75234567 becomes 1.75235.
   QString height = QString::number(mInput->GetAvatarHeight(), 'g', 6);
   emit SetAvatarHeight(height);
   QString weight = QString::number(mInput->GetAvatarWeight(), 'g', 6);
   emit SetAvatarWeight(weight);
   // Special points belong to a result, so the panel stays disabled until the next Apply.
   emit EnableSpecialPoints(false);
   emit InputMeasured(mInput->MeasureFigure());
}

void ViewerApplication::OnApplyModifications(ApplyOptions& options)
{
   // An empty current file means there is no input for Apply to copy.
   if (mInput->GetCurrentFile().empty())
   {
      emit ErrorOccured("No character is loaded: open one before applying modifications.");
      return;
   }
   QElapsedTimer clock;
   clock.start();
   std::cout << "Apply modifications on avatar... " << std::endl;
   // Every Apply starts from a fresh copy of the input as it was read; a
   // result that cannot be made must not be modified (it would be the
   // previous, stale one).
   if (!mResult->LoadCopyOf(*mInput))
   {
      // Hiding the result also makes HasCurrentResult refuse to save or export the old one.
      ShowResult(false);
      ReportError(mResult.get());
      return;
   }
   ShowResult(true);
   // Must follow ShowResult(true): the display mode and bone axes chosen earlier are put back on
   // the newly shown result.
   ShowInputDisplayModeInResult();

   // Points the user moved are part of the request until a new character.
   options.pointMoves = mPointMoves;
   // Anything the caller put in pointMoves is replaced by the moves kept here; any TargetsRefused
   // that ReportAdaptation emits comes before ResultMeasured below.
   ReportAdaptation(mResult->Adapt(options));
   SpecialPointVector points;
   // Points are collected after Adapt, so the panel gets the adapted positions, with hidden ones
   // already hidden in the result.
   BuildSpecialPointVector(points);
   emit EnableSpecialPoints(true);
   emit LoadSpecialPoints(points);
   // Seen from the side the input shows, both at the one scale when asked.
   Frame(mInput->GetNearestSide());
   emit Applied(clock.elapsed());
   // Measured after the time is taken: the seam gap is measured against the input.
   emit ResultMeasured(mResult->MeasureFigure(mInput.get()), options.height);
}

void ViewerApplication::ShowInputDisplayModeInResult()
{
   // Showing the result made it shaded and removed its bone axes.
   switch (mDisplayMode)
   {
   case DISPLAY_WIREFRAME:
      mResult->SetWireframe();
      break;
   case DISPLAY_SHADED_WIREFRAME:
      mResult->SetShadedWireframe();
      break;
   case DISPLAY_SHADED:
   case DISPLAY_UNCHOSEN:
      break;
   }
   if (mBoneBasis)
   {
      mResult->SetBoneBasisDisplay(true);
   }
}

void ViewerApplication::ReportAdaptation(const Morvex::AdaptationPipeline::Outcome& outcome)
{
   switch (outcome.conversion)
   {
   case Morvex::AdaptationPipeline::NOT_RAMSIS:
      emit ErrorOccured("Only a RAMSIS skeleton can be retargeted to a KORIMO skeleton.");
      break;
   case Morvex::AdaptationPipeline::CONVERTED:
      // The panel lists the KORIMO bones from now on.
      emit NewBoneEntry(mResult->GetBoneGroupMap());
      break;
   case Morvex::AdaptationPipeline::CONVERSION_FAILED:
      ReportError(mResult.get());
      break;
   case Morvex::AdaptationPipeline::NOT_REQUESTED:
      break;
   }
   // A refusal is reported apart from the conversion outcome, so one Apply can report both.
   if (!outcome.targetRefusal.empty())
   {
      emit TargetsRefused(QString::fromStdString(outcome.targetRefusal));
   }
   const std::string unknown = outcome.DescribeProblems();
   if (!unknown.empty())
   {
      emit ErrorOccured(QString::fromStdString(unknown + " Nothing else was changed."));
   }
}

void ViewerApplication::BuildSpecialPointVector(SpecialPointVector& points)
{
   if (!mResult.valid())
   {
      return;
   }
   // The caller's vector is replaced; byName is a std::map, so the points come out sorted by name.
   points.clear();
   std::map<std::string, osg::Vec3f> byName;
   mResult->CollectSpecialPoints(byName, *mInput);
   for (const auto& point : byName)
   {
      // The hidden state is also applied to the result, so points hidden before an Apply stay
      // hidden on the new result.
      const bool visible = mHiddenPoints.count(point.first) == 0;
      mResult->SetSpecialPointVisible(point.first, visible);
      points.push_back({point.first, point.second, visible});
   }
}

bool ViewerApplication::HasCurrentResult()
{
   // Only a result made from the character now loaded may be saved or exported.
   if (!mResultShown || !mResult->HasModel())
   {
      // Refused both while the result is hidden (after a load, a reset or a failed Apply) and when
      // it holds no model.
      emit ErrorOccured("The result model is not available in order to be saved.");
      return false;
   }
   return true;
}

void ViewerApplication::OnExportGltf(const QString& filename)
{
   if (!HasCurrentResult())
   {
      return;
   }
   if (!mResult->ExportGltf(filename.toStdString()))
   {
      ReportError(mResult.get());
      return;
   }
   emit Exported(filename);
}

void ViewerApplication::OnSaveCharFile(const QString& filename, bool binaryParts)
{
   if (!HasCurrentResult())
   {
      return;
   }
   const QDir folder = QFileInfo(filename).absoluteDir();
   // Write times are taken before and after the save to count the files it touched.
   const QMap<QString, QDateTime> before = FileTimes(folder);
   if (!mResult->SaveModel(filename.toStdString(),
                           binaryParts ? Cal3DIO::PartFormat::BINARY : Cal3DIO::PartFormat::XML))
   {
      ReportError(mResult.get());
      return;
   }
   const QMap<QString, QDateTime> after = FileTimes(folder);
   int written = 0;
   for (auto file = after.cbegin(); file != after.cend(); ++file)
   {
      // A file missing before gets a null QDateTime from value(), which differs, so new files
      // count: two overwritten files and one new file give 3.
      written += before.value(file.key()) != file.value() ? 1 : 0;
   }
   emit Saved(filename, written);
}

void ViewerApplication::OnSetShaded()
{
   ShowInViews(DISPLAY_SHADED, &Zembrin::SetShaded);
}

void ViewerApplication::OnSetWireframe()
{
   ShowInViews(DISPLAY_WIREFRAME, &Zembrin::SetWireframe);
}

void ViewerApplication::OnSetShadedWireframe()
{
   ShowInViews(DISPLAY_SHADED_WIREFRAME, &Zembrin::SetShadedWireframe);
}

void ViewerApplication::ShowInViews(DisplayMode mode, void (Zembrin::*show)())
{
   // The mode is remembered so that the next Apply can give it to the new result.
   mDisplayMode = mode;
   (mInput.get()->*show)();
   // A hidden result is left alone; Apply replays the mode when it shows the result.
   if (mResultShown)
   {
      (mResult.get()->*show)();
   }
}

void ViewerApplication::OnSetBoneBasisDisplay(bool shouldDisplay)
{
   mBoneBasis = shouldDisplay;
   mInput->SetBoneBasisDisplay(shouldDisplay);
   if (mResultShown)
   {
      mResult->SetBoneBasisDisplay(shouldDisplay);
   }
}

void ViewerApplication::OnSetPytonExePath(QString& path)
{
   Kelvo::SetPythonEXEPath(path.toStdString());
}

void ViewerApplication::OnUpdateSpecialPoint(SpecialPointEnvelope& spItem)
{
   // Remembered for every later Apply, and applied now to the shown result.
   mPointMoves[spItem.name] = spItem.position;
   mResult->SetPOIPosition(spItem.name, spItem.position);
}

void ViewerApplication::OnSpecialPointVisibilityChanged(SpecialPointEnvelope& spItem)
{
   if (spItem.visible)
   {
      mHiddenPoints.erase(spItem.name);
   }
   else
   {
      // A set, so hiding a point twice keeps one entry.
      mHiddenPoints.insert(spItem.name);
   }
   mResult->SetSpecialPointVisible(spItem.name, spItem.visible);
}

void ViewerApplication::OnViewFrom(int side)
{
   Frame(side);
}

void ViewerApplication::OnSameScale(bool same)
{
   // Each controller points to the other, and nullptr breaks both links; the views are then
   // reframed.
   mInput->SetFramingPartner(same ? mResult.get() : nullptr);
   mResult->SetFramingPartner(same ? mInput.get() : nullptr);
   Frame(mInput->GetNearestSide());
}

void ViewerApplication::OnLinkCameras(bool linked)
{
   // Set on both controllers, like the framing partners, so the link works in both directions.
   mInput->LinkCameraTo(linked ? mResult.get() : nullptr);
   mResult->LinkCameraTo(linked ? mInput.get() : nullptr);
}
