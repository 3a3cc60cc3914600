#ifndef ZEMBRIN_TESTS_SHIPPEDFILES_H
#define ZEMBRIN_TESTS_SHIPPEDFILES_H

// Independent readers of the shipped data files, written from their formats as
// their readers in the system see them, so that the tests do not take the
// generator's word for what it wrote.

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ZembrinTest
{
   struct Vec
   {
      double x = 0.0;
      double y = 0.0;
      double z = 0.0;
   };

   /// A RAMSIS export: joints by name, skin points in order, masses by segment.
   struct RamsisExport
   {
      std::map<std::string, Vec> joints;   ///< by the joint's second token (its bone)
      std::vector<std::pair<std::string, Vec>> points;
      std::map<std::string, Vec> pointsByName;
      std::vector<std::pair<std::string, double>> masses;
   };

   RamsisExport ReadExport(const std::string& path);

   /// HSBonesDescription.txt: bone name and parent ("None" for the root), in order.
   std::vector<std::pair<std::string, std::string>> ReadBoneDescription(const std::string& path);

   /// HSFaces.txt: the three vertex names of every face in the converter's
   /// order (tokens 3, 7 and 5).
   std::vector<std::array<std::string, 3>> ReadFaces(const std::string& path);

   /// (first field, rest of the line) of every line of a section, as the
   /// description file readers split them.
   std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& path, const std::string& begin,
                                                                 const std::string& end);

   /// joint_bone.dat rows (KORIMO bone, RAMSIS bone or "\"\"").
   std::vector<std::pair<std::string, std::string>> ReadJointBones(const std::string& path);

   /// The meshes the converter builds: for every bone, the faces that name it
   /// inside a vertex name, and the mesh's vertex names in first-use order.
   struct ConvertedMesh
   {
      std::vector<std::size_t> faces;
      std::vector<std::string> vertices;
   };
   std::map<std::string, ConvertedMesh> BuildMeshes(const std::vector<std::string>& bones,
                                                     const std::vector<std::array<std::string, 3>>& faces);
}

#endif
