/*
 * Reads the RAMSIS export, the bone description and the face list into plain records, rejecting
 * bones the skeleton script could not use. The export stream is consumed in a fixed order: header
 * lines, joints, then skin points. Bones are checked one line at a time against those read before
 * them, so parents always precede children and ids equal list positions. Faces are read by name
 * and later resolved to skin-point indices, and unresolvable faces are dropped.
 */
#include <Trandle/ExportReader.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string_view>
#include <unordered_map>

namespace Trandle
{
   namespace
   {
      const int EXPORT_HEADER_LINES = 4;
      const std::string SKIN_POINT_SECTION = "SECTION SKIN_POINTS";
      const std::string END_SECTION = "ENDSECTION";
      const std::string NO_PARENT = "None";

      /// Python keywords and the names the skeleton script itself uses inside
      /// main(): a bone variable of the same name would break the script or,
      /// for "child", silently write wrong child ids.
      const std::set<std::string> RESERVED_NAMES = {
         "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def",
         "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is",
         "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield",
         "matrixUtils", "sys", "main", "fileName", "output", "child", "str", "len", "open"};

      /// The suffixes of the two variables the script adds for every bone.
      const char* const VARIABLE_SUFFIXES[] = {"", "Loc", "Rot"};

      /// Strict decimal number: the whole token, finite.
      bool ParseNumber(const std::string& token, float& value)
      {
         char* end = nullptr;
         value = std::strtof(token.c_str(), &end);
         // strtof stops at the first character it cannot use, so "12mm" fails because end is not
         // at the terminator; an overflow or "nan" is refused by isfinite.
         return !token.empty() && *end == '\0' && std::isfinite(value);
      }

      /// Reads three coordinates; on a token that is not a number reports it for
      /// the item and returns false.
      bool ReadPosition(std::istream& in, const std::string& path, const std::string& item, CalVector& position)
      {
         std::string tokens[3];
         // A stream that ends before three tokens gives false without a message, which ends the
         // caller's list silently.
         if (!(in >> tokens[0] >> tokens[1] >> tokens[2]))
         {
            return false;
         }
         float* coordinates[3] = {&position.x, &position.y, &position.z};
         for (int i = 0; i < 3; ++i)
         {
            // Coordinates before the bad one are already stored in position, but the caller's loop
            // stops and never keeps this item.
            if (!ParseNumber(tokens[i], *coordinates[i]))
            {
               std::cout << "File " << path << ": " << item << " has a coordinate that is not a number ("
                         << tokens[i] << "); the list ends here." << std::endl;
               return false;
            }
         }
         return true;
      }

      bool IsIdentifier(const std::string& name)
      {
         // ASCII only: "knee_L" passes, "2knee" and "knee-L" do not.
         const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
         const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
         return !name.empty() && isLetter(name[0]) &&
                std::all_of(name.begin(), name.end(), [&](char c) { return isLetter(c) || isDigit(c); });
      }

      bool RejectBone(const std::string& path, const std::string& problem)
      {
         std::cout << "File " << path << ": " << problem << std::endl;
         return false;
      }

      /// Checks one bone line against the bones read so far and adds it.
      bool AddBone(const std::string& path, const std::map<std::string, Joint>& joints, const std::string& name,
                   const std::string& jointName, const std::string& parentName, std::vector<Bone>& bones,
                   std::set<std::string>& variables)
      {
         if (!IsUsableBoneName(name))
         {
            return RejectBone(path, "bone name " + name + " cannot be used as a python variable of the skeleton "
                                    "script (it must be an identifier, no keyword and none of the script's names).");
         }
         // This is checked before the variables, so an exact repeat is reported as given twice
         // rather than as a clash.
         if (std::any_of(bones.begin(), bones.end(), [&](const Bone& b) { return b.name == name; }))
         {
            return RejectBone(path, "bone " + name + " is given twice.");
         }
         // Each bone claims its name and the name with Loc and Rot: after a bone "hip", a later
         // bone named "hipLoc" is refused although the bone names differ.
         for (const char* suffix : VARIABLE_SUFFIXES)
         {
            if (!variables.insert(name + suffix).second)
            {
               return RejectBone(path, "bone name " + name + " clashes with the script variable " + name + suffix +
                                       " of an earlier bone.");
            }
         }
         const auto joint = joints.find(jointName);
         if (joint == joints.end())
         {
            return RejectBone(path, "bone " + name + " is placed at joint " + jointName +
                                    ", which the export does not contain.");
         }
         Bone bone;
         // The id is the position the bone is about to take in the list, which parent and children
         // links and ComputeRelativeTranslations index by.
         bone.id = static_cast<int>(bones.size());
         bone.name = name;
         bone.position = joint->second.position;
         // The token None marks a root; any other parent must already be in the list, which keeps
         // every parent before its children.
         if (parentName != NO_PARENT)
         {
            const auto parent = std::find_if(bones.begin(), bones.end(), [&](const Bone& b) { return b.name == parentName; });
            if (parent == bones.end())
            {
               return RejectBone(path, "bone " + name + " has the parent " + parentName +
                                       ", which is not a bone given on an earlier line.");
            }
            bone.parent = parent->id;
            // The parent iterator is used before push_back, which may reallocate the vector and
            // invalidate it.
            parent->children.push_back(bone.id);
         }
         bones.push_back(bone);
         return true;
      }
   }

   bool ReadExport(const std::string& path, RamsisExport& data)
   {
      std::ifstream in(path);
      if (!in.is_open())
      {
         std::cout << "File " << path << " could not be load. " << std::endl;
         return false;
      }
      std::string line;
      // Header lines are skipped whatever they hold; a shorter file just ends the loop early.
      for (int i = 0; i < EXPORT_HEADER_LINES && std::getline(in, line); ++i)
      {
      }
      ReadJoints(in, path, data.joints);
      ReadSkinPoints(in, path, data.points);
      // Only the skin points are required here; an export without joints fails later in ReadBones,
      // when a bone names a missing joint.
      if (data.points.empty())
      {
         std::cout << "File " << path << " holds no skin point: the section \"" << SKIN_POINT_SECTION
                   << "\" is missing or empty." << std::endl;
         return false;
      }
      return true;
   }

   void ReadJoints(std::istream& in, const std::string& path, std::map<std::string, Joint>& joints)
   {
      Joint joint;
      // The name is tested before the tag is read; the end marker is a substring match, so any
      // token containing ENDSECTION ends the joints.
      while (in >> joint.name && joint.name.find(END_SECTION) == std::string::npos && in >> joint.tag &&
             ReadPosition(in, path, "joint " + joint.name, joint.position))
      {
         // operator[] overwrites, so a repeated joint name keeps the last entry.
         joints[joint.name] = joint;
      }
   }

   void ReadSkinPoints(std::istream& in, const std::string& path, std::vector<SkinPoint>& points)
   {
      std::string line;
      std::getline(in, line); // the rest of the line that ended the joints
      // Only the start of each line is compared; when no line matches, the stream ends and no
      // point is read.
      while (std::getline(in, line) && line.compare(0, SKIN_POINT_SECTION.size(), SKIN_POINT_SECTION) != 0)
      {
      }
      SkinPoint point;
      // Unlike the joints, the end marker must be the whole token.
      while (in >> point.name && point.name != END_SECTION &&
             ReadPosition(in, path, "skin point " + point.name, point.position))
      {
         point.index = static_cast<int>(points.size());
         points.push_back(point);
      }
   }

   bool IsUsableBoneName(const std::string& name)
   {
      return IsIdentifier(name) && RESERVED_NAMES.count(name) == 0;
   }

   bool ReadBones(const std::string& path, const std::map<std::string, Joint>& joints, std::vector<Bone>& bones)
   {
      std::ifstream in(path);
      if (!in.is_open())
      {
         std::cout << "File " << path << "could not be opened." << std::endl;
         return false;
      }
      std::string line;
      // The first line of the bone description is skipped unread.
      std::getline(in, line);
      std::set<std::string> variables;
      std::string name, jointName, unused, parentName;
      // The parent is the fourth of eight tokens; a trailing line with fewer tokens ends the loop
      // and is ignored.
      while (in >> name >> jointName >> unused >> parentName >> unused >> unused >> unused >> unused)
      {
         if (!AddBone(path, joints, name, jointName, parentName, bones, variables))
         {
            return false;
         }
      }
      if (bones.empty())
      {
         return RejectBone(path, "no bone could be read, so there is nothing to convert.");
      }
      return true;
   }

   void ComputeRelativeTranslations(std::vector<Bone>& bones)
   {
      for (Bone& bone : bones)
      {
         // Parent positions are absolute and never changed here, so the order of processing does
         // not matter: a child at (0, 0, 500) under a parent at (0, 0, 400) gets (0, 0, 100).
         bone.translation = bone.position;
         if (bone.parent >= 0)
         {
            bone.translation -= bones[bone.parent].position;
         }
      }
   }

   bool ReadFaces(const std::string& path, std::vector<Face>& faces)
   {
      std::ifstream in(path);
      if (!in.is_open())
      {
         std::cout << "File " << path << " could not be opened." << std::endl;
         return false;
      }
      std::string unused;
      Face face;
      // The third token fills the first vertex, the seventh the second and the fifth the third; an
      // incomplete trailing face is dropped.
      while (in >> unused >> unused >> face.names[0] >> unused >> face.names[2] >> unused >> face.names[1])
      {
         faces.push_back(face);
      }
      return true;
   }

   // A face's points are those a walk over the skin points in index order finds:
   // a point named like the first vertex sets the first index, otherwise one
   // named like the second the second, otherwise the third; the walk stops once
   // all three are set. So a face naming one point twice is never resolved, and
   // with repeated skin-point names each index is the last point of its name up
   // to where the walk stops, the first occurrence of the name found last. The
   // occurrence lists give that without walking.
   void ResolveFaces(std::vector<Face>& faces, const std::vector<SkinPoint>& points)
   {
      // Keys view the names held in points, and each list is ascending because a point's index is
      // its position.
      std::unordered_map<std::string_view, std::vector<int>> occurrences;
      for (const SkinPoint& point : points)
      {
         occurrences[point.name].push_back(point.index);
      }
      std::vector<Face> resolved;
      resolved.reserve(faces.size());
      for (Face& face : faces)
      {
         const std::vector<int>* found[3] = {nullptr, nullptr, nullptr};
         int stop = -1;
         for (int k = 0; k < 3; ++k)
         {
            const auto it = occurrences.find(face.names[k]);
            if (it != occurrences.end())
            {
               found[k] = &it->second;
               // stop is where the walk ends, the largest of the three names' first occurrences,
               // and so is at or after the front of every list.
               stop = std::max(stop, it->second.front());
            }
         }
         const bool distinct = face.names[0] != face.names[1] && face.names[0] != face.names[2] &&
                               face.names[1] != face.names[2];
         if (!distinct || !found[0] || !found[1] || !found[2])
         {
            // The number printed is the position the face would have taken among the kept faces.
            std::cout << "the face " << resolved.size() << " has empty vertices" << std::endl;
            for (const std::string& name : face.names)
            {
               std::cout << "vertex1 " << name << std::endl;
            }
            continue;
         }
         for (int k = 0; k < 3; ++k)
         {
            // With a name at indices 2, 9 and 20 and stop 9, upper_bound points at 20, so the
            // index is 9; because stop is at least the front of the list, the step back never
            // leaves the list.
            face.indices[k] = *(std::upper_bound(found[k]->begin(), found[k]->end(), stop) - 1);
         }
         resolved.push_back(face);
      }
      faces.swap(resolved);
   }
}
