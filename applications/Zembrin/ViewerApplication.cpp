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
   , mResultFramed(false)
{
   mInput->SetCaption("Input", "");
   mResult->SetCaption("Result", PRESS_APPLY);
   OnLinkCameras(true);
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
   // An unrecognised character is still shown: it must be seen too.
   mInput->ViewFrom(AvatarRenderer::FRONT);
   mResult->SetVisible(false);
   mResult->SetCaption("Result", PRESS_APPLY);
   mResultShown = false;
   mResultFramed = false;
   dtQt::DeltaStepper::NoteSceneChange();
   if (!loaded)
   {
      ReportError(mInput.get());
      emit EnableSpecialPoints(false);
      return;
   }
   if (convert && mInput->GetSkeletonType() != Ostrel::SKELETON_KORIMO)
   {
      ReportError(mInput.get());
   }
   ReportLoadedCharacter();
   emit CharFileLoaded(filename);
}

bool ViewerApplication::LoadInput(const QString& filename, bool convert)
{
   if (mInput->LoadCharFile(filename, convert))
   {
      return true;
   }
   if (mInput->GetError()->GetType() != Kelvo::Error::PYTHON_PATH_ERROR)
   {
      return false;
   }
   // The window asks the user and stores the answer before the emit returns.
   emit PythonEXENotFound(QString::fromStdString(mInput->GetError()->GetErrorMessage()));
   return mInput->LoadCharFile(filename, convert);
}

void ViewerApplication::ReportLoadedCharacter()
{
   Ostrel::BoneGroupMap& bones = mInput->GetBoneGroupMap();
   if (!bones.empty())
   {
      emit NewBoneEntry(bones);
   }
   QString height = QString::number(mInput->GetAvatarHeight(), 'g', 6);
   emit SetAvatarHeight(height);
   QString weight = QString::number(mInput->GetAvatarWeight(), 'g', 6);
   emit SetAvatarWeight(weight);
   emit EnableSpecialPoints(false);
   emit InputMeasured(mInput->MeasureFigure());
}

void ViewerApplication::OnApplyModifications(ApplyOptions& options)
{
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
      mResultShown = false;
      mResult->SetVisible(false);
      mResult->SetCaption("Result", PRESS_APPLY);
      ReportError(mResult.get());
      return;
   }
   mResultShown = true;
   mResult->SetVisible(true);
   mResult->SetCaption("Result", "");
   ShowInputDisplayModeInResult();

   ReportAdaptation(mResult->Adapt(options));
   SpecialPointVector points;
   BuildSpecialPointVector(points);
   emit EnableSpecialPoints(true);
   emit LoadSpecialPoints(points);
   if (!mResultFramed)
   {
      mResult->ViewFrom(AvatarRenderer::FRONT);
      mResultFramed = true;
   }
   dtQt::DeltaStepper::NoteSceneChange();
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
   points.clear();
   std::map<std::string, osg::Vec3f> byName;
   mResult->CollectSpecialPoints(byName);
   for (const auto& point : byName)
   {
      points.push_back({point.first, point.second, true});
   }
}

bool ViewerApplication::HasCurrentResult()
{
   // Only a result made from the character now loaded may be saved or exported.
   if (!mResultShown || !mResult->HasModel())
   {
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
   mDisplayMode = mode;
   (mInput.get()->*show)();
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
   mResult->SetPOIPosition(spItem.name, spItem.position);
}

void ViewerApplication::OnSpecialPointVisibilityChanged(SpecialPointEnvelope& spItem)
{
   mResult->SetSpecialPointVisible(spItem.name, spItem.visible);
}

void ViewerApplication::OnViewFrom(int side)
{
   mInput->ViewFrom(side);
   mResult->ViewFrom(side);
   dtQt::DeltaStepper::NoteSceneChange();
}

void ViewerApplication::OnFrameAll()
{
   mInput->FrameAll();
   mResult->FrameAll();
   dtQt::DeltaStepper::NoteSceneChange();
}

void ViewerApplication::OnLinkCameras(bool linked)
{
   mInput->LinkCameraTo(linked ? mResult.get() : nullptr);
   mResult->LinkCameraTo(linked ? mInput.get() : nullptr);
}
