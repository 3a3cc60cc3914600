/*
 * Parses the shipped text files with plain stream reads and groups faces into per-bone meshes.
 * ReadExport moves one line index through the joint, skin-point and mass sections in that order,
 * so each section is searched for only after the one before it. Every reader stops at end of
 * input, so a missing or short file gives empty or partial results rather than an error.
 * BuildMeshes takes the bone names from ReadBoneDescription and the faces from ReadFaces, and
 * assigns each face to bones by substring matches on its vertex names.
 */
#include "ShippedFiles.h"

#include <fstream>
#include <set>
#include <sstream>

namespace ZembrinTest
{
   namespace
   {
      std::vector<std::string> Lines(const std::string& path)
      {
         // A path that cannot be opened yields no lines, so every reader built on this returns an
         // empty result for it.
         std::ifstream file(path);
         std::vector<std::string> lines;
         std::string line;
         while (std::getline(file, line))
         {
            lines.push_back(line);
         }
         return lines;
      }

      std::string Trim(const std::string& text)
      {
         const std::string::size_type first = text.find_first_not_of(" \t");
         // Cuts leading and trailing spaces and tabs: " a b\t" gives "a b", and an all-blank text
         // gives an empty string.
         return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
      }
   }

   RamsisExport ReadExport(const std::string& path)
   {
      RamsisExport data;
      const std::vector<std::string> lines = Lines(path);
      // The first four lines are skipped unread; joint lines then run until a line that contains
      // ENDSECTION anywhere in it.
      std::size_t i = 4;
      for (; i < lines.size() && lines[i].find("ENDSECTION") == std::string::npos; ++i)
      {
         std::istringstream fields(lines[i]);
         std::string joint;
         std::string bone;
         Vec p;
         fields >> joint >> bone >> p.x >> p.y >> p.z;
         // Keyed by the second token, so when two joint lines name the same bone only the later
         // position is kept.
         data.joints[bone] = p;
      }
      // Skips ahead to the line starting with SECTION SKIN_POINTS; the ++i that opens the next
      // loop steps over that header.
      while (i < lines.size() && lines[i].rfind("SECTION SKIN_POINTS", 0) != 0)
      {
         ++i;
      }
      for (++i; i < lines.size() && lines[i].rfind("ENDSECTION", 0) != 0; ++i)
      {
         std::istringstream fields(lines[i]);
         std::string name;
         Vec p;
         fields >> name >> p.x >> p.y >> p.z;
         data.points.emplace_back(name, p);
         // A repeated point name appears twice in points but only once in pointsByName, with the
         // later coordinates.
         data.pointsByName[name] = p;
      }
      // Unlike the prefix tests above, the mass header and end marker must match the whole line.
      while (i < lines.size() && lines[i] != "SECTION MASS")
      {
         ++i;
      }
      // i += 2 skips the SECTION MASS line and the line after it; the first field of each row is
      // read and discarded.
      for (i += 2; i < lines.size() && lines[i] != "ENDSECTION MASS"; ++i)
      {
         std::istringstream fields(lines[i]);
         std::string number;
         std::string name;
         double mass = 0.0;
         fields >> number >> name >> mass;
         data.masses.emplace_back(name, mass);
      }
      return data;
   }

   std::vector<std::pair<std::string, std::string>> ReadBoneDescription(const std::string& path)
   {
      std::vector<std::pair<std::string, std::string>> bones;
      std::ifstream file(path);
      std::string header;
      std::getline(file, header);
      std::string token[8];
      // A record is eight whitespace-separated tokens, whatever the line breaks; only the first
      // and fourth are kept, and reading stops at the first incomplete record.
      while (file >> token[0] >> token[1] >> token[2] >> token[3] >> token[4] >> token[5] >> token[6] >> token[7])
      {
         bones.emplace_back(token[0], token[3]);
      }
      return bones;
   }

   std::vector<std::array<std::string, 3>> ReadFaces(const std::string& path)
   {
      std::vector<std::array<std::string, 3>> faces;
      std::ifstream file(path);
      std::string token[7];
      // Each face is seven tokens with no header; tokens are stored as indices 2, 6, 4 in that
      // order.
      while (file >> token[0] >> token[1] >> token[2] >> token[3] >> token[4] >> token[5] >> token[6])
      {
         faces.push_back({token[2], token[6], token[4]});
      }
      return faces;
   }

   std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& path, const std::string& begin,
                                                                 const std::string& end)
   {
      std::vector<std::pair<std::string, std::string>> entries;
      bool inside = false;
      for (const std::string& line : Lines(path))
      {
         if (!inside)
         {
            // The begin line itself is consumed, so entries start on the line after it; with no
            // end line, reading runs to the end of the file.
            inside = line.rfind(begin, 0) == 0;
            continue;
         }
         if (line.rfind(end, 0) == 0)
         {
            break;
         }
         const std::string::size_type separator = line.find_first_of(" \t");
         if (separator != std::string::npos)
         {
            // Lines with no space or tab are dropped; "Key  value\t" gives ("Key", "value").
            entries.emplace_back(line.substr(0, separator), Trim(line.substr(separator)));
         }
      }
      return entries;
   }

   std::vector<std::pair<std::string, std::string>> ReadJointBones(const std::string& path)
   {
      std::vector<std::pair<std::string, std::string>> rows;
      bool inside = false;
      for (const std::string& line : Lines(path))
      {
         if (!inside)
         {
            inside = line.rfind("SECTION JOINT BONES EQUIVALENCE", 0) == 0;
            continue;
         }
         if (line.rfind("END SECTION JOINT BONES EQUIVALENCE", 0) == 0)
         {
            break;
         }
         const std::string::size_type comma = line.find(',');
         rows.emplace_back(line.substr(0, comma), Trim(line.substr(comma + 1)));
      }
      return rows;
   }

   std::map<std::string, ConvertedMesh> BuildMeshes(const std::vector<std::string>& bones,
                                                     const std::vector<std::array<std::string, 3>>& faces)
   {
      std::map<std::string, ConvertedMesh> meshes;
      for (const std::string& bone : bones)
      {
         ConvertedMesh mesh;
         std::set<std::string> seen;
         for (std::size_t f = 0; f < faces.size(); ++f)
         {
            bool belongs = false;
            for (const std::string& vertex : faces[f])
            {
               // Substring match: a face belongs to a bone when any of its vertex names contains
               // the bone name anywhere, so one face can enter several bones' meshes.
               belongs = belongs || vertex.find(bone) != std::string::npos;
            }
            if (!belongs)
            {
               continue;
            }
            mesh.faces.push_back(f);
            for (const std::string& vertex : faces[f])
            {
               // seen keeps each vertex name once per mesh, in first-use order across the mesh's
               // faces.
               if (seen.insert(vertex).second)
               {
                  mesh.vertices.push_back(vertex);
               }
            }
         }
         // A bone that no vertex name mentions gets no entry in the map.
         if (!mesh.faces.empty())
         {
            meshes[bone] = mesh;
         }
      }
      return meshes;
   }
}
