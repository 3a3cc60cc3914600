#ifndef TRANDLE_CONVERTER_H
#define TRANDLE_CONVERTER_H

#include <string>
#include <vector>

namespace Trandle
{
   /// Converts a RAMSIS export into a Cal3D character. The parameters, in order:
   /// export file, skeleton output file, mesh output directory (a prefix, ending
   /// with a separator), python script to generate, python interpreter, bone
   /// description, face list. An empty or absent parameter is missing; the
   /// skeleton file and mesh directory then default to the converted-avatar
   /// directory (Kelvo::SetGlobalPaths must have run), every other one stops the
   /// run. Returns 0 after a complete run, the interpreter's exit status when the
   /// skeleton script fails, and 1 when an input is rejected or an output cannot
   /// be written; nothing is written for a rejected input.
   int Convert(const std::vector<std::string>& parameters);
}

#endif
