/*
 * Loads one character file or RAMSIS-style export, runs the adaptation pipeline on it and saves
 * the result, keeping the first failure as a message prefixed with the file in mProblem. Run calls
 * Load, which takes a copy from the SourceCache under a key when one is given, or else reads the
 * file; an export is first converted by an external program in a scratch folder. When asked, an
 * AccuracyReport is built from a copy of the model as loaded, before the pipeline changes it.
 * SaveOutputs writes a trial copy for the report first, then the character and an optional glTF. A
 * log listener keeps the last library warning so that failures can append it.
 */
#include "FigureAdaptation.h"

#include "PopulationTargets.h"

#include <Kelvo/CommandRunner.h>
#include <Kelvo/Paths.h>
#include <Kelvo/ScratchFolder.h>
#include <Morvex/AdaptationPipeline.h>
#include <Morvex/CoreModelCopy.h>
#include <Morvex/GltfExporter.h>
#include <Morvex/IntelligentAvatar.h>
#include <Ostrel/EXPParser.h>
#include <Ostrel/SkeletonValidator.h>

#include <dtAnim/cal3ddatabase.h>
#include <dtUtil/log.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace
{
   const char* const CONVERTED_CHARACTER = "RamsisAvatar.xml";

   /// The converter installed beside this program, else the one the data paths
   /// name: a working directory with a zembrin_data of its own need not hold one.
   std::string ConverterProgram()
   {
      std::error_code error;
      const std::filesystem::path beside =
         std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "Trandle";
      // /proc/self/exe resolves to the running program on Linux; an error there or in the file
      // test falls back to the path from the data configuration.
      return !error && std::filesystem::is_regular_file(beside, error) ? beside.string() : Kelvo::GetTrandlePath();
   }
   const char* const SKELETON_SCRIPT = "MainAppExt.py";
   const char* const SCRIPT_MODULE = "matrixUtils.py";

   std::string LowerExtension(const std::string& path)
   {
      // For "dir/A.EXP" this gives ".exp"; a name without an extension gives an empty string and
      // so matches neither .xml nor .exp.
      std::string extension = std::filesystem::path(path).extension().string();
      for (char& c : extension)
      {
         // The cast to unsigned char keeps tolower away from negative char values, which it does
         // not accept.
         c = char(std::tolower(static_cast<unsigned char>(c)));
      }
      return extension;
   }

   /// The last line of the file that is not blank and does not begin with skipped.
   std::string LastLine(const std::string& file, const std::string& skipped)
   {
      std::ifstream in(file);
      std::string line;
      std::string last;
      while (std::getline(in, line))
      {
         // A line counts when it holds anything other than spaces, tabs or carriage returns;
         // rfind(skipped, 0) == 0 is a prefix test.
         if (line.find_first_not_of(" \t\r") != std::string::npos && line.rfind(skipped, 0) != 0)
         {
            last = line;
         }
      }
      return last;
   }

   /// Sends standard output and error of this process, and so of the
   /// programs it starts, to a file while it lives.
   class OutputDiversion
   {
   public:
      explicit OutputDiversion(const std::string& file)
      {
         // Flushing first sends text already in the stream buffers to the old destinations and not
         // into the file.
         std::cout.flush();
         std::cerr.flush();
         // O_CLOEXEC keeps this descriptor out of started programs; they still write to the file
         // through descriptors 1 and 2 once dup2 has run.
         const int target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         // The originals are duplicated even when open failed, so the destructor restores them
         // either way; if the file did not open, output simply stays where it was.
         mSaved[0] = dup(STDOUT_FILENO);
         mSaved[1] = dup(STDERR_FILENO);
         if (target >= 0)
         {
            dup2(target, STDOUT_FILENO);
            dup2(target, STDERR_FILENO);
            close(target);
         }
      }

      ~OutputDiversion()
      {
         std::cout.flush();
         std::cerr.flush();
         // Index 0 restores standard output and 1 restores standard error; a dup that failed left
         // -1, which is skipped.
         for (int i = 0; i < 2; ++i)
         {
            if (mSaved[i] >= 0)
            {
               dup2(mSaved[i], i == 0 ? STDOUT_FILENO : STDERR_FILENO);
               close(mSaved[i]);
            }
         }
      }

   private:
      int mSaved[2];
   };
}

FigureAdaptation::FigureAdaptation(const CommandLine& line, SourceCache* cache)
   : mLine(line)
   , mCache(cache)
   , mAvatar(new Morvex::IntelligentAvatar)
{
   // Only the reason of a failure is shown, in the one line that names the file.
   dtUtil::Log& log = dtUtil::Log::GetInstance();
   log.SetConsoleLevel(dtUtil::Log::LOG_NONE);
   // Only the latest warning or error is kept, overwriting earlier ones; LoggedReason appends it
   // to failure messages.
   log.SetListener([this](const dtUtil::Log::Entry& entry) {
      if (entry.type >= dtUtil::Log::LOG_WARNING)
      {
         mLastLogged = entry.message;
      }
   });
}

FigureAdaptation::~FigureAdaptation()
{
   // The listener captures this, so it is removed here; later log entries would otherwise write
   // into a destroyed object.
   dtUtil::Log::GetInstance().SetListener(nullptr);
}

bool FigureAdaptation::Fail(const std::string& file, const std::string& problem)
{
   // Returns false so that callers can write return Fail(...); a later failure overwrites an
   // earlier message.
   mProblem = file + ": " + problem;
   return false;
}

std::string FigureAdaptation::LoggedReason() const
{
   // A logged "bone missing" gives " (bone missing)"; with nothing logged, failure messages get no
   // suffix.
   return mLastLogged.empty() ? std::string() : " (" + mLastLogged + ")";
}

bool FigureAdaptation::Run()
{
   if (!Load())
   {
      return false;
   }
   // The report gets a model of its own, built from a copy of the loaded core model, so later
   // changes to the avatar do not reach it.
   if (mLine.report || mLine.json || !mLine.statusFile.empty())
   {
      // The seam gaps are those the adaptation opened in the figure as loaded.
      dtAnim::Cal3DModelWrapper* loaded = mAvatar->GetModel();
      mReport.reset(new AccuracyReport(
         mLine.options, dtAnim::Cal3DDatabase::CreateModel(Morvex::CopyCoreModel(*loaded->GetCalCoreModel())).get(),
         mAvatar->GetAvatarWeight()));
   }
   // Options are copied so that filling targets and setting convert leave the shared command line
   // untouched.
   Morvex::AdaptationPipeline::Options options = mLine.options;
   if (!mLine.population.empty())
   {
      // Measures not given take their mean given those that are.
      PopulationTargets population;
      std::string problem;
      // A population that fails to load or complete the targets is reported against the input
      // file.
      if (!population.Load(mLine.population, problem) || !population.Complete(options.targets, problem))
      {
         return Fail(mLine.input, problem);
      }
   }
   // An export is retargeted right after its conversion, as the editor does.
   options.convert = mLine.convert && LowerExtension(mLine.input) == ".xml";
   const Morvex::AdaptationPipeline::Outcome outcome = Morvex::AdaptationPipeline().Run(*mAvatar, options);
   switch (outcome.conversion)
   {
   case Morvex::AdaptationPipeline::NOT_RAMSIS:
      return Fail(mLine.input, "only a RAMSIS skeleton can be retargeted to a KORIMO skeleton");
   case Morvex::AdaptationPipeline::CONVERSION_FAILED:
      return Fail(mLine.input, "the skeleton could not be retargeted to KORIMO" + LoggedReason());
   // Any other conversion result goes on to the completeness check.
   default:
      break;
   }
   if (!outcome.Complete())
   {
      return Fail(mLine.input, outcome.DescribeProblems());
   }
   for (const std::string& note : outcome.notes)
   {
      std::cerr << "zembrin-adapt: " << mLine.input << ": " << note << std::endl;
   }
   const std::filesystem::path output(mLine.output);
   // A failed run leaves no folder of its own making behind either.
   std::error_code error;
   std::filesystem::path made;
   // Climbs from the output's parent while folders are missing, so made ends as the highest
   // missing one. For a/b/c/out.xml where only a exists, made is a/b, which covers everything
   // create_directories will add. When the parent exists, made stays empty.
   for (std::filesystem::path folder = output.parent_path(); !folder.empty() && !std::filesystem::exists(folder, error);
        folder = folder.parent_path())
   {
      made = folder;
   }
   if (!SaveOutputs(output))
   {
      std::filesystem::remove_all(made, error);
      return false;
   }
   return true;
}

bool FigureAdaptation::SaveOutputs(const std::filesystem::path& output)
{
   std::error_code error;
   // A bare file name has no parent and is written in the working directory; error then stays
   // clear.
   if (output.has_parent_path())
   {
      std::filesystem::create_directories(output.parent_path(), error);
   }
   if (error)
   {
      return Fail(mLine.output, "could not be written (" + error.message() + ")");
   }
   std::string problem;
   // The trial save and measurement come before the real save, so a figure the report rejects
   // leaves no output file.
   if (mReport && !MeasureTrialSave(output, problem))
   {
      return Fail(mLine.output, problem);
   }
   // The real save uses the format from the command line; the trial save and the export read-back
   // pass no format.
   if (!mAvatar->SaveModel(mLine.output, mLine.format))
   {
      return Fail(mLine.output, "could not be written" + LoggedReason());
   }
   if (!mLine.gltf.empty() &&
       !Morvex::GltfExporter::ExportModel(mAvatar->GetModel(), mLine.gltf, 1.0f, problem))
   {
      return Fail(mLine.gltf, problem);
   }
   return true;
}

bool FigureAdaptation::MeasureTrialSave(const std::filesystem::path& output, std::string& problem)
{
   // The report reads the figure back from a save of its own beside the
   // output, so that a figure that fails it leaves nothing where it would go.
   const Kelvo::ScratchFolder trial(".zembrin-report", output.has_parent_path() ? output.parent_path().string() : ".");
   // The trial file keeps the output's file name, so out/avatar.xml is tried inside out's scratch
   // folder as avatar.xml.
   const std::string character = trial.Path() + "/" + output.filename().string();
   if (!trial.Valid() || !mAvatar->SaveModel(character))
   {
      problem = "could not be written" + LoggedReason();
      return false;
   }
   if (!mReport->Measure(character, mLine.output, problem))
   {
      problem += LoggedReason();
      return false;
   }
   return true;
}

bool FigureAdaptation::Load()
{
   const std::string& input = mLine.input;
   const bool isExport = LowerExtension(input) == ".exp";
   // The key tells an export loaded with retargeting apart from one loaded without it, because
   // LoadExport stores a different model for each. An .xml input gets the same key either way,
   // since its conversion happens later in the pipeline.
   const std::string key = SourceCache::Key(input, isExport && mLine.convert);
   std::shared_ptr<CalCoreModel> cached = mCache != nullptr ? mCache->Copy(key) : nullptr;
   if (cached)
   {
      if (isExport)
      {
         // A cache hit skips LoadExport, so the export's mass data is loaded here as well, just as
         // LoadExport does before converting.
         Ostrel::EXPParser::GetInstance()->LoadMassData(input);
      }
      return TakeLoaded(dtAnim::Cal3DDatabase::CreateModel(cached).get(), input);
   }
   if (!LoadFromFile())
   {
      return false;
   }
   // mLoaded was set by the last LoadCharacter; for an export that is the converted character, or
   // the retargeted one read back.
   if (mCache != nullptr)
   {
      mCache->Store(key, mLoaded);
   }
   return true;
}

bool FigureAdaptation::LoadFromFile()
{
   const std::string& input = mLine.input;
   std::ifstream readable(input);
   // Opening a directory as an ifstream can succeed, so directories are tested separately. An
   // errno of 0, as after such an open, is reported as ENOENT.
   if (!readable.is_open() || std::filesystem::is_directory(input))
   {
      return Fail(input, std::string("cannot be read (") + std::strerror(errno ? errno : ENOENT) + ")");
   }
   const std::string extension = LowerExtension(input);
   if (extension == ".exp")
   {
      return LoadExport();
   }
   if (extension != ".xml")
   {
      return Fail(input, "not a character file: only character XML files (.xml) and RAMSIS exports (.exp) are read");
   }
   return LoadCharacter(input);
}

bool FigureAdaptation::LoadCharacter(const std::string& path)
{
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(path);
   if (!model.valid())
   {
      return Fail(path, "the character could not be loaded" + LoggedReason());
   }
   if (mCache != nullptr)
   {
      // The copy is taken before TakeLoaded hands the model to the avatar, so the cache keeps the
      // model as read and not as adapted later.
      mLoaded = Morvex::CopyCoreModel(*model->GetCalCoreModel());
   }
   return TakeLoaded(model.get(), path);
}

bool FigureAdaptation::TakeLoaded(dtAnim::Cal3DModelWrapper* model, const std::string& path)
{
   if (!Morvex::AdaptationPipeline::TakeModel(*mAvatar, model))
   {
      // An empty unmatched bone means the skeleton descriptions themselves were not read, not that
      // a bone failed to match.
      const std::string& bone = Ostrel::SkeletonValidator::GetInstance()->GetUnmatchedBone();
      return Fail(path, bone.empty() ? "the skeleton descriptions could not be read"
                                     : "the skeleton matches neither the RAMSIS nor the KORIMO skeleton "
                                       "description (first bone not matched: " + bone + ")");
   }
   return true;
}

bool FigureAdaptation::LoadExport()
{
   // The mass data is read from the export itself, before and apart from the conversion.
   Ostrel::EXPParser::GetInstance()->LoadMassData(mLine.input);
   Kelvo::ScratchFolder scratch("zembrin-adapt");
   if (!scratch.Valid())
   {
      return Fail(mLine.input, "no temporary folder could be made for the conversion");
   }
   const std::string folder = scratch.Path() + "/";
   if (!Convert(folder))
   {
      return false;
   }
   const std::string converted = folder + CONVERTED_CHARACTER;
   if (!LoadCharacter(converted))
   {
      // mProblem already names the converted file; it is wrapped so that the message leads with
      // the export.
      return Fail(mLine.input, "the converted character could not be read: " + mProblem);
   }
   if (!mLine.convert)
   {
      return true;
   }
   // As the editor: retarget, save over the converted character, read it back.
   if (!Morvex::AdaptationPipeline::Retarget(*mAvatar))
   {
      return Fail(mLine.input, "the skeleton could not be retargeted to KORIMO" + LoggedReason());
   }
   // Reading the file back replaces the avatar's model and mLoaded, so both the run and the cache
   // use the retargeted file as saved.
   if (!mAvatar->SaveModel(converted) || !LoadCharacter(converted))
   {
      return Fail(mLine.input, "the retargeted character could not be saved and read back" + LoggedReason());
   }
   return true;
}

bool FigureAdaptation::Convert(const std::string& folder)
{
   std::string python;
   {
      // The reader explains a missing interpreter on standard output.
      OutputDiversion quiet(folder + "python-lookup.txt");
      if (!Kelvo::GetPythonEXEPath(python))
      {
         // A failed lookup may leave text in python; clearing it makes the empty test below the
         // only sign of failure.
         python.clear();
      }
   }
   if (python.empty())
   {
      return Fail(mLine.input, "no python interpreter is configured in " + Kelvo::GetPythonConfigPath() +
                                  " (needed to convert an export)");
   }
   const std::string script = folder + SKELETON_SCRIPT;
   std::error_code error;
   // The module is copied into the folder that also holds the script path passed to the converter.
   std::filesystem::copy_file(std::filesystem::path(Kelvo::GetPythonScriptPath()).parent_path() / SCRIPT_MODULE,
                              folder + SCRIPT_MODULE, error);
   if (error)
   {
      return Fail(mLine.input, "the python module " + std::string(SCRIPT_MODULE) + " could not be copied (" +
                                  error.message() + ")");
   }
   const std::string messages = folder + "converter.txt";
   int status = 0;
   std::vector<std::string> arguments;
   {
      OutputDiversion quiet(messages);
      arguments = Kelvo::ConverterArguments(mLine.input, folder, script, python, mLine.faces);
      // Replacing the program keeps all other arguments from ConverterArguments but prefers the
      // converter installed beside this program.
      arguments.front() = ConverterProgram();
      // Everything the converter and the runner print goes to converter.txt; only the exit status
      // is kept here.
      status = Kelvo::RunProgram(arguments);
   }
   if (status != 0)
   {
      // The converter's own last words, not the runner's note on its status.
      const std::string last = LastLine(messages, "Program " + arguments.front() + " failed");
      return Fail(mLine.input, "the conversion failed (converter status " + std::to_string(status) + ")" +
                                  (last.empty() ? std::string() : ": " + last));
   }
   return true;
}
