#ifndef FIGURE_OUTPUTFILE_H
#define FIGURE_OUTPUTFILE_H

#include <fstream>
#include <string>

namespace Figure
{
   /// Opens a data file for writing (bytes as given: line feeds on every
   /// platform); throws std::runtime_error when it cannot be created.
   std::ofstream OpenDataFile(const std::string& path);
   /// Closes it; throws std::runtime_error when the writes failed.
   void CloseDataFile(std::ofstream& file, const std::string& path);
}

#endif
