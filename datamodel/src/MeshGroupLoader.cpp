/*
 * Maps body regions to mesh names read from the description file chosen by the current skeleton
 * type. GetRegionMeshVec reloads that map on every call and copies one region's meshes into a
 * member vector, so the reference it returns is overwritten by the next call.
 */
#include <Ostrel/MeshGroupLoader.h>

#include <Ostrel/DescriptionFiles.h>
#include <Ostrel/SkeletonValidator.h>

#include "BoneRegionFile.h"

#include <dtUtil/log.h>

#include <fstream>

namespace Ostrel
{
   MeshGroupLoader::MeshGroupLoader() = default;

   MeshGroupLoader::~MeshGroupLoader() = default;

   std::vector<std::string>& MeshGroupLoader::GetRegionMeshVec(std::string region)
   {
      // The load result is not checked: if the file cannot be opened, the map keeps its earlier
      // contents.
      LoadMeshRegionMap();
      mMeshList.clear();
      const auto range = mRegionMeshMap.equal_range(region);
      for (auto entry = range.first; entry != range.second; ++entry)
      {
         mMeshList.push_back(entry->second);
      }
      return mMeshList;
   }

   bool MeshGroupLoader::LoadMeshRegionMap()
   {
      const DescriptionFileTable& files = GetDescriptionFileTable();
      const int type = SkeletonValidator::GetInstance()->GetSkeletonType();
      std::ifstream file;
      // The skeleton type from SkeletonValidator indexes the description file table; a type
      // outside the table leaves the stream closed and takes the error path.
      if (type >= 0 && type < static_cast<int>(files.size()))
      {
         file.open(files[type]);
      }
      if (!file.is_open())
      {
         dtUtil::Log::GetInstance().LogMessage("Ostrel::MeshGroupLoader::LoadMeshRegionMap", __LINE__,
            "Error: Input model file could not be opened.", dtUtil::Log::LOG_ERROR);
         return false;
      }
      mRegionMeshMap.clear();
      return LoadMeshRegionMap(file, mRegionMeshMap);
   }

   bool MeshGroupLoader::LoadMeshRegionMap(std::ifstream& file, RegionMeshMap& regions) const
   {
      // Every region/mesh pair that ReadSection hands over is added, and the result is true
      // whatever the section held.
      ReadSection(file, "SECTION MESH REGION", "END SECTION MESH REGION",
                  [&regions](const std::string& region, const std::string& mesh)
                  { regions.emplace(region, mesh); });
      return true;
   }
}
