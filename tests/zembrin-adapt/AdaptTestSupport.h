#ifndef ZEMBRIN_TESTS_ADAPTTESTSUPPORT_H
#define ZEMBRIN_TESTS_ADAPTTESTSUPPORT_H

#include <map>
#include <string>
#include <vector>

/// What the tests of zembrin-adapt share: running the staged program and
/// comparing saved figures.
namespace AdaptTest
{
   /// The staged program (beside zembrin_data, as users run it).
   std::string ProgramPath();
   /// Runs it with the arguments; its exit status. Output goes to the file
   /// when one is named.
   int RunAdapt(const std::vector<std::string>& arguments, const std::string& outputFile = std::string());
   /// Stature by Cal3D's own skinning, apart from the library's measures: the
   /// vertical extent of the skinned vertices, the floor at z = 0 unless a
   /// vertex lies below it.
   double SkinnedStature(const std::string& character);
   /// The shipped RAMSIS exports.
   std::vector<std::string> SampleExports();
   /// The figure files of a folder by name, their contents with the save time
   /// taken out.
   std::map<std::string, std::string> FigureFiles(const std::string& folder);
   void ExpectSameFigureFiles(const std::string& expectedFolder, const std::string& actualFolder);
   void ExpectKorimo(const std::string& character);
   /// A CSV file as lines with the named column emptied.
   std::vector<std::string> CsvLinesWithout(const std::string& path, const std::string& column);
}

#endif
