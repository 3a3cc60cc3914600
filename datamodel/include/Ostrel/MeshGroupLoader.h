#ifndef OSTREL_MESHGROUPLOADER_H
#define OSTREL_MESHGROUPLOADER_H

#include <osg/Referenced>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace Ostrel
{
   /// The meshes of each body region, from the mesh-region section of the
   /// description file of the skeleton type validated last.
   class MeshGroupLoader : public osg::Referenced
   {
   public:
      MeshGroupLoader();

      /// The mesh names of region in file order (the file is read again on each
      /// call); valid until the next call on this object.
      std::vector<std::string>& GetRegionMeshVec(std::string region);

   protected:
      virtual ~MeshGroupLoader();

   private:
      typedef std::multimap<std::string, std::string> RegionMeshMap;

      /// Reloads the region table; false (table kept) when the file cannot be opened.
      bool LoadMeshRegionMap();
      bool LoadMeshRegionMap(std::ifstream& file, RegionMeshMap& regions) const;

      std::vector<std::string> mMeshList;
      RegionMeshMap mRegionMeshMap;
   };
}

#endif
