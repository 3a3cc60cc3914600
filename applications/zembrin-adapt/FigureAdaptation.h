#ifndef ZEMBRIN_ADAPT_FIGUREADAPTATION_H
#define ZEMBRIN_ADAPT_FIGUREADAPTATION_H

#include "AccuracyReport.h"
#include "CommandLine.h"
#include "SourceCache.h"

#include <dtCore/refptr.h>

#include <filesystem>
#include <memory>
#include <string>

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   class IntelligentAvatar;
}

/// Adapts one figure as the editor does when a user opens it (answering the
/// conversion question with --convert), applies and saves: the same library
/// calls in the same order, so the files are the editor's.
class FigureAdaptation
{
public:
   /// With a cache, the input is taken from it when it holds it, and stored
   /// in it once loaded.
   explicit FigureAdaptation(const CommandLine& line, SourceCache* cache = nullptr);
   ~FigureAdaptation();

   /// True when the figure was saved; otherwise nothing was written and
   /// Problem() names the file and what is wrong with it.
   bool Run();
   const std::string& Problem() const { return mProblem; }
   /// The saved figure measured, when the command line asked for it (a
   /// report, or a table row's record); null otherwise.
   const AccuracyReport* Report() const { return mReport.get(); }

private:
   /// The character (read back for the report first), and the glTF file when asked.
   bool SaveOutputs(const std::filesystem::path& output);
   bool MeasureTrialSave(const std::filesystem::path& output, std::string& problem);
   bool Load();
   bool LoadFromFile();
   bool LoadCharacter(const std::string& path);
   /// Gives the avatar the loaded model of the file at path.
   bool TakeLoaded(dtAnim::Cal3DModelWrapper* model, const std::string& path);
   /// Converts the export in a folder of its own (parallel runs must not
   /// share one) and loads the result, retargeted when asked.
   bool LoadExport();
   bool Convert(const std::string& folder);
   bool Fail(const std::string& file, const std::string& problem);
   /// The last error the libraries logged, as " (message)", or nothing.
   std::string LoggedReason() const;

   const CommandLine& mLine;
   SourceCache* mCache;
   /// A copy of the model last read from a file, as read (for the cache).
   std::shared_ptr<CalCoreModel> mLoaded;
   dtCore::RefPtr<Morvex::IntelligentAvatar> mAvatar;
   std::string mProblem;
   std::string mLastLogged;
   std::unique_ptr<AccuracyReport> mReport;
};

#endif
