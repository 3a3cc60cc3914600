#ifndef ZEMBRIN_TESTS_CONVERTEDSAMPLE_H
#define ZEMBRIN_TESTS_CONVERTEDSAMPLE_H

// Converting RAMSIS exports with the staged Trandle, for tests that need a
// converted character.

#include <string>

namespace ZembrinTest
{
   /// Path of a file of the shipped RAMSIS data (zembrin_data/ramsis_exp/name).
   std::string RamsisDataPath(const std::string& name);

   /// Converts the export with the staged Trandle, started through a command line
   /// built as the editor builds it, into directory (created when missing; the
   /// skeleton script and a copy of matrixUtils.py go there too), using the
   /// shipped bone description and face list and the configured python. Returns
   /// the path of the character XML (directory + "/RamsisAvatar.xml"), or an
   /// empty string when the conversion failed (the converter's messages are on
   /// standard output). A generated export brings its own bone description and
   /// face list: supportDirectory names their folder.
   std::string ConvertExport(const std::string& exportPath, const std::string& directory,
                             const std::string& supportDirectory = std::string());

   /// ConvertExport for a sample export of zembrin_data/ramsis_exp, by file name
   /// (for example "Adult175.exp").
   std::string ConvertSample(const std::string& exportName, const std::string& directory);
}

#endif
