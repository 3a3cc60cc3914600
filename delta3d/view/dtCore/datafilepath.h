#ifndef DTCORE_DATAFILEPATH_H
#define DTCORE_DATAFILEPATH_H

#include <string>

namespace dtCore
{
   /// Folders searched for data files (fonts, models), as one string with the
   /// entries separated by ";". Empty entries are dropped.
   void SetDataFilePathList(const std::string& pathList);
   std::string GetDataFilePathList();
}

#endif
