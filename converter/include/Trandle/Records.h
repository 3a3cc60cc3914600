#ifndef TRANDLE_RECORDS_H
#define TRANDLE_RECORDS_H

#include <cal3d/quaternion.h>
#include <cal3d/vector.h>

#include <map>
#include <string>
#include <vector>

namespace Trandle
{
   /// A joint of the export, in millimetres.
   struct Joint
   {
      std::string name;
      std::string tag; ///< second token of the entry, kept but not used
      CalVector position;
   };

   /// A bone of the bone description, placed at its joint.
   struct Bone
   {
      int id = 0; ///< reading position, equal to the position in the bone list
      std::string name;
      CalVector translation; ///< relative to the parent, millimetres
      CalQuaternion rotation; ///< relative to the parent; the export has none
      int parent = -1; ///< position of the parent in the bone list, -1 for a root
      std::vector<int> children; ///< positions in the bone list, in reading order
      CalVector position; ///< absolute, millimetres
   };

   /// A skin point of the export, in millimetres. Meshes share skin points, and
   /// with them the normal that the mesh writer accumulates.
   struct SkinPoint
   {
      std::string name;
      CalVector position;
      CalVector normal{0.0f, 0.0f, 0.0f};
      int index = 0; ///< reading position
   };

   /// A triangle of the face list: vertex names in writing order and, once
   /// resolved, the skin points they name.
   struct Face
   {
      std::string names[3];
      int indices[3] = {-1, -1, -1};
   };

   /// Everything the converter reads from an export and its support files.
   struct RamsisExport
   {
      std::map<std::string, Joint> joints;
      std::vector<Bone> bones;
      std::vector<SkinPoint> points;
      std::vector<Face> faces;
   };
}

#endif
