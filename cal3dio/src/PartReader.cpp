#include <Cal3DIO/PartReader.h>

#include <Cal3DIO/FileRead.h>
#include <Cal3DIO/PartFormat.h>

#include "PartRules.h"
#include "XmlPartReader.h"

#include <cal3d/error.h>
#include <cal3d/loader.h>

#include <sstream>

namespace Cal3DIO
{
   namespace
   {
      /// One part from its file: XML read by our reader into a new object,
      /// binary checked and then loaded by Cal3D from the same bytes, so the
      /// file cannot change in between.
      template <class Part, class ReadXml, class LoadBinary>
      cal3d::RefPtr<Part> ReadPart(const std::string& path, PartKind kind, std::string& problem, ReadXml readXml,
                                   LoadBinary loadBinary)
      {
         std::string data;
         if (!ReadFileWithin(path, MAX_PART_FILE_BYTES, data, problem))
         {
            return nullptr;
         }
         if (FormatOf(path) == PartFormat::XML)
         {
            cal3d::RefPtr<Part> part = new Part;
            problem = readXml(data, *part);
            return problem.empty() ? part : nullptr;
         }
         problem = CheckBinaryData(data, kind);
         if (!problem.empty())
         {
            return nullptr;
         }
         // A stream, not Cal3D's buffer reader: that one reads on past the end
         // of the bytes wherever a layout differs from what the check knows.
         std::istringstream bytes(data);
         cal3d::RefPtr<Part> part = loadBinary(bytes);
         if (!part)
         {
            problem = CalError::getLastErrorDescription();
         }
         return part;
      }
   }

   CalCoreSkeletonPtr ReadCoreSkeleton(const std::string& path, std::string& problem)
   {
      return ReadPart<CalCoreSkeleton>(path, PartKind::SKELETON, problem, ReadXmlSkeleton,
                                       [](std::istream& bytes) { return CalLoader::loadCoreSkeleton(bytes); });
   }

   CalCoreMeshPtr ReadCoreMesh(const std::string& path, std::string& problem)
   {
      return ReadPart<CalCoreMesh>(path, PartKind::MESH, problem, ReadXmlMesh,
                                   [](std::istream& bytes) { return CalLoader::loadCoreMesh(bytes); });
   }

   CalCoreMaterialPtr ReadCoreMaterial(const std::string& path, std::string& problem)
   {
      return ReadPart<CalCoreMaterial>(path, PartKind::MATERIAL, problem, ReadXmlMaterial,
                                       [](std::istream& bytes) { return CalLoader::loadCoreMaterial(bytes); });
   }
}
