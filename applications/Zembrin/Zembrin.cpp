/*
 * Loads, adapts and displays one character per instance. A file is either a Cal3D character XML,
 * which is shown directly, or a RAMSIS .exp export, which an external Python converter first turns
 * into XML inside a fresh folder; that folder replaces the converted-avatar folder only after a
 * complete run. Each shown model is copied untouched into mPristine and then handed to the avatar
 * facade, whose skeleton classification decides the label, and LoadCopyOf builds a second view
 * from that copy. Failures are written to the error record and answered as false, so callers read
 * GetError after a false return.
 */
#include "Zembrin.h"

#include "AvatarRenderer.h"
#include "FigureFacing.h"
#include "LogReasons.h"

#include <Kelvo/CommandRunner.h>
#include <Kelvo/Paths.h>
#include <Kelvo/StringUtils.h>
#include <Morvex/CoreModelCopy.h>
#include <Morvex/GltfExporter.h>
#include <Morvex/FigureMeasurement.h>
#include <Morvex/IntelligentAvatar.h>
#include <Morvex/SpecialPoint.h>
#include <Ostrel/DescriptionFiles.h>
#include <Ostrel/EXPParser.h>
#include <Ostrel/SkeletonValidator.h>

#include <dtAnim/cal3ddatabase.h>
#include <dtAnim/cal3dmodelwrapper.h>
#include <dtUtil/fileutils.h>
#include <dtUtil/log.h>

#include <cal3d/coremodel.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <iostream>

namespace
{
   // Name of the character XML that LoadCharFile loads from the converted-avatar folder after a
   // conversion, and writes back over when it retargets.
   const char* const CONVERTED_CHARACTER = "RamsisAvatar.xml";
   // The runner's answer for a program that could not be started.
   const int NOT_STARTED = 127;
   // Prefix and suffix of the converter messages; their newlines let them be joined around other
   // text.
   const std::string CONVERSION_FAILED = "An error has occurred during exp-cal3d conversion.\n";
   const std::string CHECK_EXPORT = "\nCheck that the file is a RAMSIS body export (.exp).";

   /// A reason as the dialog shows it; a reader or writer that said nothing is
   /// named as such.
   std::string ReasonLine(const std::string& reason)
   {
      return "\nReason: " + (reason.empty() ? std::string("none given") : reason);
   }

   /// Puts folder fresh in the place of folder target; false, with target as
   /// it was, when that cannot be done.
   bool ReplaceFolder(const std::string& fresh, const std::string& target)
   {
      // The backup name comes from fresh, which is unique for each run, so no earlier backup is
      // hit: fresh /d/conv-converting-a1B2c3 gives /d/conv-converting-a1B2c3-previous.
      const std::string previous = fresh + "-previous";
      std::error_code error;
      std::filesystem::rename(target, previous, error);
      // A failed rename still counts as moved when target does not exist, as on the first
      // conversion when there is nothing to back up.
      const bool moved = !error || !std::filesystem::exists(target);
      if (moved)
      {
         std::filesystem::rename(fresh, target, error);
      }
      // If either step failed, the backup is renamed back. When no backup was made, this rename
      // fails and is ignored, and target is left as it was.
      if (!moved || error)
      {
         std::error_code ignored;
         std::filesystem::rename(previous, target, ignored);
         return false;
      }
      // The backup is removed only once fresh is in place. An error here is not reported, because
      // the new folder is already installed.
      std::filesystem::remove_all(previous, error);
      return true;
   }
}

Zembrin::Zembrin()
   : mRenderer(new AvatarRenderer)
   , mAvatar(new Morvex::IntelligentAvatar)
   , mValidator(Ostrel::SkeletonValidator::GetInstance())
   , mError(new Kelvo::Error)
   , mCurrentFile()
   , mFacingFound(false)
{
}

Zembrin::~Zembrin()
{
   mError = nullptr;
   mAvatar = nullptr;
   mRenderer = nullptr;
}

bool Zembrin::Fail(const std::string& message)
{
   // Every failure path except the two Python ones ends here as a GENERAL_ERROR carrying the
   // message. The false return lets callers write return Fail(...).
   mError->SetType(Kelvo::Error::GENERAL_ERROR, message);
   return false;
}

bool Zembrin::LoadCharFile(const QString& filename, bool convert)
{
   const std::string path = filename.toStdString();
   // Only the part after the last dot counts, so body.v2.EXP gives "exp".
   const std::string::size_type dot = path.find_last_of('.');
   if (dot == std::string::npos)
   {
      // This is only logged. Without a dot, the whole path is taken as the extension below, which
      // matches neither case and ends in Fail.
      dtUtil::Log::GetInstance().LogMessage("Zembrin::LoadCharFile", 73, "Invalid File", dtUtil::Log::LOG_ERROR);
   }
   // Files copied from other systems often carry upper-case extensions.
   const std::string extension = QString::fromStdString(dot == std::string::npos ? path : path.substr(dot + 1))
                                    .toLower()
                                    .toStdString();
   // An .xml file is shown as it is, without conversion, retargeting or seam fix.
   if (extension == "xml")
   {
      return LoadCharacterXML(path);
   }
   if (extension != "exp")
   {
      return Fail("Not a character file: " + path + "\nOnly character XML files (.xml) and RAMSIS exports (.exp) can be opened.");
   }

   // On failure, ConvertHSToCAL3D has already recorded the reason, and nothing shown changes.
   if (!ConvertHSToCAL3D(filename))
   {
      return false;
   }
   // Read only now: a failed or cancelled conversion keeps the character shown
   // before, with its own masses.
   Ostrel::EXPParser::GetInstance()->LoadMassData(path);
   const std::string converted = Kelvo::GetConvertedAvatarPath() + CONVERTED_CHARACTER;
   if (!LoadCharacterXML(converted))
   {
      return false;
   }
   // With convert, the skeleton is retargeted, written over the converted XML and read back. The
   // shown model and the pristine copy then both carry the retargeted skeleton.
   if (convert)
   {
      // A failed retargeting stays recorded; the RAMSIS character is kept.
      RetargetSkeleton();
      if (!SaveModel(converted) || !LoadCharacterXML(converted))
      {
         return false;
      }
   }
   // A failed seamless fix stays recorded; the character is usable without it.
   VertexBlending();
   return true;
}

bool Zembrin::LoadCharacterXML(const std::string& path)
{
   std::string reason;
   dtAnim::Cal3DModelWrapper* model = mRenderer->LoadCharFile(QString::fromStdString(path), &reason);
   mCurrentFile = path;
   mPristine.reset();
   // mCurrentFile is set and mPristine cleared before this check. After a failed load, the
   // previous character's copy is gone and LoadCopyOf refuses.
   if (model == nullptr)
   {
      return Fail("The character file could not be loaded: " + path + ReasonLine(reason) +
                  "\nCheck that it is a Cal3D character file whose parts lie in its folder.");
   }
   // Taken before anything (colours, seam fix) changes the model.
   mPristine = Morvex::CopyCoreModel(*model->GetCalCoreModel());
   const bool adopted = AdoptModel(model, path);
   // Facing is looked for even when the skeleton is not recognised, but then only from the feet:
   // the eyes come from the facade, which did not take this model.
   FindFacing(adopted);
   return adopted;
}

bool Zembrin::LoadCopyOf(const Zembrin& other)
{
   if (!other.mPristine)
   {
      return Fail("No character is loaded: open one before applying modifications.");
   }
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> copy =
      dtAnim::Cal3DDatabase::CreateModel(Morvex::CopyCoreModel(*other.mPristine));
   mCurrentFile = other.mCurrentFile;
   // The facade adopts the wrapper that ShowModel returns, so the facade and the view work on one
   // model.
   const bool adopted = AdoptModel(mRenderer->ShowModel(copy.get()), mCurrentFile);
   // The same figure: a cut may take away the feet its front was found from.
   mFacingFound = other.mFacingFound;
   mRenderer->SetFacing(other.mRenderer->GetFacing());
   return adopted;
}

void Zembrin::FindFacing(bool adopted)
{
   osg::Vec3 facing = FigureFacing::DEFAULT;
   dtAnim::Cal3DModelWrapper* model = mRenderer->GetCharacter() != nullptr
                                         ? mRenderer->GetCharacter()->GetCal3DWrapper()
                                         : nullptr;
   // The feet are tried first, and the eyes only when adopted, because EyesAndEars reads the
   // facade's points. Without a shown character, mFacingFound is false.
   mFacingFound = model != nullptr && (FigureFacing::FromFeet(*model->GetCalCoreModel()->getCoreSkeleton(), facing) ||
                                       (adopted && FigureFacing::FromEyes(EyesAndEars(), facing)));
   // The renderer's facing is always set, so a previous character's front never carries over.
   mRenderer->SetFacing(mFacingFound ? facing : FigureFacing::DEFAULT);
}

std::map<std::string, osg::Vec3f> Zembrin::EyesAndEars()
{
   std::map<std::string, osg::Vec3f> points;
   for (auto& entry : mAvatar->GetPOIMap())
   {
      // emplace keeps the first point of a name; a later duplicate is ignored.
      points.emplace(entry.second->GetName(), entry.second->GetPosition());
   }
   return points;
}

bool Zembrin::AdoptModel(dtAnim::Cal3DModelWrapper* model, const std::string& path)
{
   if (SetModel(model))
   {
      return true;
   }
   // An empty unmatched bone means the skeleton descriptions themselves could not be read, rather
   // than a mismatch.
   const std::string& bone = mValidator->GetUnmatchedBone();
   if (bone.empty())
   {
      return Fail("The skeleton of " + path + " could not be classified: the skeleton descriptions could not be read.");
   }
   return Fail("The skeleton of " + path +
               " matches neither the RAMSIS nor the KORIMO skeleton description. First bone not matched: " + bone);
}

bool Zembrin::SetModel(dtAnim::Cal3DModelWrapper* model)
{
   // On false, the label is not updated and keeps its previous text.
   if (!Morvex::AdaptationPipeline::TakeModel(*mAvatar, model))
   {
      return false;
   }
   UpdateModelLabel();
   return true;
}

void Zembrin::UpdateModelLabel()
{
   switch (mValidator->GetSkeletonType())
   {
   case Ostrel::SKELETON_RAMSIS:
      mRenderer->SetModelLabel("RAMSIS Model");
      break;
   case Ostrel::SKELETON_KORIMO:
      mRenderer->SetModelLabel("KORIMO Model");
      break;
   default:
      mRenderer->SetModelLabel("Unknown Input Model");
      break;
   }
}

bool Zembrin::RetargetSkeleton()
{
   LogReasons reasons;
   // On failure, false is returned and the RAMSIS skeleton stays. LoadCharFile ignores this result
   // and still saves and reloads the character.
   if (!Morvex::AdaptationPipeline::Retarget(*mAvatar))
   {
      return FailConversion(reasons.GetText());
   }
   // Markers hang on bones, so they are rebuilt for the new skeleton. The label is set directly
   // rather than asked of the validator again.
   mRenderer->ResetAttachments();
   mRenderer->SetModelLabel("KORIMO Model");
   return true;
}

bool Zembrin::FailConversion(const std::string& reason)
{
   return Fail("An error occurred during the conversion process." + ReasonLine(reason) +
               "\nThe RAMSIS skeleton is kept; open the export again without conversion to adapt it as it is.");
}

bool Zembrin::VertexBlending()
{
   // Recorded as a failure, but LoadCharFile ignores the result and keeps the character.
   if (!mAvatar->VertexBlending())
   {
      return Fail("An error occurred during seamless fix process.");
   }
   return true;
}

bool Zembrin::ConvertHSToCAL3D(const QString& expFile)
{
   const std::string directory = Kelvo::GetConvertedAvatarPath();
   // A missing converted-avatar folder is made first; the converter's output later takes its
   // place.
   if (!dtUtil::FileUtils::GetInstance().DirExists(directory))
   {
      dtUtil::Log::GetInstance().LogMessage("Zembrin::ConvertHSToCAL3D", 231, "Creating temp folder " + directory,
                                            dtUtil::Log::LOG_INFO);
      // A folder that cannot be made makes the converter fail, which is reported.
      dtUtil::FileUtils::GetInstance().MakeDirectory(directory);
   }

   std::string python;
   // A missing interpreter gets PYTHON_PATH_ERROR rather than GENERAL_ERROR, with a message asking
   // for its path.
   if (!Kelvo::GetPythonEXEPath(python))
   {
      dtUtil::Log::GetInstance().LogMessage("Zembrin::ConvertHSToCAL3D", 244, "Python.exe path could not be found.",
                                            dtUtil::Log::LOG_ERROR);
      mError->SetType(Kelvo::Error::PYTHON_PATH_ERROR,
                      "python not found. Please provide the path to the python interpreter.");
      return false;
   }

   // The converter writes into a fresh folder beside the converted-avatar
   // folder, which takes its place only after a complete run: a cancelled,
   // ended or failed run leaves the previous conversion as it was.
   const std::string converted = std::filesystem::path(directory).parent_path().string();
   // converted is directory without its trailing separator (/d/conv/ gives /d/conv), so the
   // pattern makes a sibling such as /d/conv-converting-a1B2c3. QTemporaryDir removes that folder
   // when output goes out of scope, so a failed run leaves no output behind.
   QTemporaryDir output(QString::fromStdString(converted) + "-converting-XXXXXX");
   if (!output.isValid())
   {
      return Fail(CONVERSION_FAILED + "No folder could be made beside " + converted + ": " +
                  output.errorString().toStdString());
   }
   // Made private, it becomes the converted-avatar folder: readable as that was.
   std::error_code ignored;
   // Errors are ignored: if the permissions cannot be set, the folder keeps those it was created
   // with.
   std::filesystem::permissions(output.path().toStdString(),
                                std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                   std::filesystem::perms::others_exec,
                                ignored);
   const std::string outputFolder = output.path().toStdString() + "/";
   // The command line is built as one string and split back into arguments for the runner.
   ConverterRun run(Kelvo::SplitCommandLine(BuildConverterCommandLine(expFile.toStdString(), python, outputFolder)));
   const QString step = QString("Converting %1\u2026").arg(QFileInfo(expFile).fileName());
   if (!Succeeded(run, run.Run(step), python))
   {
      return false;
   }
   // If the swap fails, ReplaceFolder has already restored the old folder.
   if (!ReplaceFolder(output.path().toStdString(), converted))
   {
      return Fail(CONVERSION_FAILED + "The converted character could not be moved into " + directory);
   }
   return true;
}

bool Zembrin::Succeeded(const ConverterRun& run, ConverterRun::Outcome outcome, const std::string& python)
{
   switch (outcome)
   {
   // A run that ended on its own still has its exit status checked below.
   case ConverterRun::FINISHED:
      break;
   case ConverterRun::NOT_STARTED:
      return Fail(CONVERSION_FAILED + "The converter could not be started: " + Kelvo::GetTrandlePath());
   case ConverterRun::ENDED_BY_SIGNAL:
      return Fail(CONVERSION_FAILED + "The converter was ended by a signal." + ReasonLine(run.GetOutputTail()) +
                  CHECK_EXPORT);
   case ConverterRun::CANCELLED:
      return Fail("The conversion was cancelled; nothing was loaded.");
   case ConverterRun::TIMED_OUT:
      return Fail(CONVERSION_FAILED + "The converter did not finish within the time limit of " +
                  QString::number(ConverterRun::GetTimeLimit()).toStdString() + " s and was ended.");
   }
   // Status 127 from a finished run is taken as the interpreter not starting. It is reported like
   // a missing Python, with PYTHON_PATH_ERROR.
   if (run.GetExitStatus() == NOT_STARTED)
   {
      mError->SetType(Kelvo::Error::PYTHON_PATH_ERROR,
                      "python could not be started: " + python +
                         "\nPlease provide the path to the python interpreter.");
      return false;
   }
   // Any other nonzero status, for example 1, is a converter error, shown with the tail of the
   // converter's output.
   if (run.GetExitStatus() != 0)
   {
      return Fail(CONVERSION_FAILED + "The converter ended with status " + std::to_string(run.GetExitStatus()) +
                  "." + ReasonLine(run.GetOutputTail()) + CHECK_EXPORT);
   }
   return true;
}

std::string Zembrin::BuildConverterCommandLine(const std::string& expFile, const std::string& python,
                                               const std::string& outputFolder) const
{
   const std::string commandLine = Kelvo::BuildCommandLine(
      Kelvo::ConverterArguments(expFile, outputFolder, Kelvo::GetPythonScriptPath(), python));
   // Separators are doubled in the form the converter's command line expects.
   return Kelvo::DoubleSeparators(commandLine);
}

bool Zembrin::SaveModel(const std::string& path, Cal3DIO::PartFormat format)
{
   LogReasons reasons;
   if (!mAvatar->SaveModel(path, format))
   {
      // The LogReasons text, when there is any, is the reason shown after the path.
      return Fail("The character could not be saved to " + path + "." + ReasonLine(reasons.GetText()) +
                  "\nChoose a folder you may write to, on a disk with free space.");
   }
   return true;
}

bool Zembrin::ExportGltf(const std::string& path)
{
   std::string message;
   // A scale of 1.0 writes the character in its own units; the exporter's message becomes the
   // recorded reason.
   if (!Morvex::GltfExporter::ExportModel(mAvatar->GetModel(), path, 1.0f, message))
   {
      return Fail(message);
   }
   return true;
}

bool Zembrin::HasModel() const
{
   return mAvatar->GetModel() != nullptr;
}

std::vector<double> Zembrin::MeasureFigure(Zembrin* reference) const
{
   // The mass scales the input's weight by the volume.
   Morvex::IntelligentAvatar& input = reference != nullptr ? *reference->mAvatar : *mAvatar;
   const Morvex::FigureMeasurement measured(mAvatar->GetModel(),
                                            reference != nullptr ? reference->mAvatar->GetModel() : nullptr,
                                            input.GetAvatarWeight());
   return measured.GetAll();
}

float Zembrin::GetAvatarHeight()
{
   return mAvatar->GetAvatarHeight();
}

float Zembrin::GetAvatarWeight()
{
   return mAvatar->GetAvatarWeight();
}

Morvex::AdaptationPipeline::Outcome Zembrin::Adapt(const Morvex::AdaptationPipeline::Options& options)
{
   LogReasons reasons;
   const Morvex::AdaptationPipeline::Outcome outcome = Morvex::AdaptationPipeline(&std::cout).Run(*mAvatar, options);
   // A failed conversion is recorded, but the whole outcome is still returned to the caller.
   if (outcome.conversion == Morvex::AdaptationPipeline::CONVERTED)
   {
      mRenderer->SetModelLabel("KORIMO Model");
   }
   else if (outcome.conversion == Morvex::AdaptationPipeline::CONVERSION_FAILED)
   {
      FailConversion(reasons.GetText());
   }
   // Conversion and cut bones change the skeleton the markers hang on.
   if (outcome.conversion == Morvex::AdaptationPipeline::CONVERTED || !options.boneLengths.empty())
   {
      mRenderer->ResetAttachments();
   }
   for (const auto& move : options.pointMoves)
   {
      mRenderer->MoveMarker(move.first, move.second);
   }
   return outcome;
}

void Zembrin::SetPOIPosition(const std::string& name, const osg::Vec3f& position)
{
   // The facade point and its marker are moved together, so the view shows the stored position.
   mAvatar->SetPOIPosition(name, position);
   mRenderer->MoveMarker(name, position);
}

void Zembrin::SetSpecialPointVisible(const std::string& name, bool visible)
{
   mRenderer->SetMarkerVisible(name, visible);
}

void Zembrin::CollectSpecialPoints(std::map<std::string, osg::Vec3f>& points, const Zembrin& source)
{
   // Without a held model, points is left exactly as given.
   if (mAvatar->GetModel() == nullptr)
   {
      return;
   }
   // A point counts as lost only if it lies on a vertex in source's character and has none here.
   const std::set<std::string> placed = source.PlacedPoints();
   for (auto& entry : mAvatar->GetPOIMap())
   {
      const std::string& name = entry.second->GetName();
      const osg::Vec3f& position = entry.second->GetPosition();
      // Every marker is moved, including those hidden just after.
      mRenderer->MoveMarker(name, position);
      // A cut drops the meshes below it, and with them the points placed there.
      if (placed.count(name) > 0 && entry.second->FindSourceVertex() == nullptr)
      {
         mRenderer->SetMarkerVisible(name, false);
         continue;
      }
      // emplace keeps a name already in points, so earlier entries, whether from the caller or
      // from this loop, win.
      points.emplace(name, position);
   }
}

void Zembrin::SetShaded()
{
   mRenderer->SetShaded();
}

void Zembrin::SetWireframe()
{
   mRenderer->SetWireframe();
}

void Zembrin::SetShadedWireframe()
{
   mRenderer->SetShadedWireframe();
}

void Zembrin::SetBoneBasisDisplay(bool show)
{
   // Bone bases and point axes are switched together.
   mRenderer->ShowBoneBasis(show);
   mRenderer->SetPointAxesEnabled(show);
}

std::set<std::string> Zembrin::PlacedPoints() const
{
   std::set<std::string> placed;
   // Without a model, the set is empty.
   if (mAvatar->GetModel() != nullptr)
   {
      for (auto& entry : mAvatar->GetPOIMap())
      {
         if (entry.second->FindSourceVertex() != nullptr)
         {
            placed.insert(entry.second->GetName());
         }
      }
   }
   return placed;
}

bool Zembrin::HasCharacterShown()
{
   return mRenderer->GetCharacter() != nullptr;
}

void Zembrin::SetVisible(bool visible)
{
   mRenderer->SetCharacterVisible(visible);
}

void Zembrin::ViewFrom(int side)
{
   mRenderer->ViewFrom(static_cast<AvatarRenderer::ViewSide>(side));
}

int Zembrin::GetNearestSide()
{
   return mRenderer->GetNearestSide();
}

void Zembrin::SetFramingPartner(Zembrin* partner)
{
   // Null removes the partner; otherwise the partner's renderer is handed over.
   mRenderer->SetFramingPartner(partner != nullptr ? partner->mRenderer.get() : nullptr);
}

void Zembrin::SetCaption(const std::string& caption, const std::string& hint)
{
   mRenderer->SetCaption(caption, hint);
}

void Zembrin::LinkCameraTo(Zembrin* other)
{
   mRenderer->SetLinkedView(other != nullptr ? other->mRenderer.get() : nullptr);
}

osgViewer::GraphicsWindow* Zembrin::GetGraphicsWindow()
{
   return mRenderer->GetWindow()->GetOsgViewerGraphicsWindow();
}

int Zembrin::GetSkeletonType() const
{
   return mValidator->GetSkeletonType();
}

Ostrel::BoneGroupMap& Zembrin::GetBoneGroupMap()
{
   return mValidator->GetBoneGroupMap();
}
