/*
 * Converts between a ";"-separated string and the osgDB registry's data file path list.
 */
#include <dtCore/datafilepath.h>

#include <osgDB/Registry>

#include <sstream>

namespace dtCore
{
   // OSG keeps the list: everything read through osgDB (fonts included) searches it.
   void SetDataFilePathList(const std::string& pathList)
   {
      osgDB::FilePathList paths;
      std::istringstream entries(pathList);
      std::string entry;
      // E.g. "a;;b;" gives {a, b}: getline yields an empty entry between the doubled separators
      // and none after the trailing one.
      while (std::getline(entries, entry, ';'))
      {
         if (!entry.empty())
         {
            paths.push_back(entry);
         }
      }
      osgDB::Registry::instance()->setDataFilePathList(paths);
   }

   std::string GetDataFilePathList()
   {
      std::string pathList;
      for (const std::string& path : osgDB::Registry::instance()->getDataFilePathList())
      {
         // Separators go only between entries, so {a, b} gives "a;b".
         pathList += pathList.empty() ? path : ";" + path;
      }
      return pathList;
   }
}
