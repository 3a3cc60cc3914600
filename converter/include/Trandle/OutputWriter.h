#ifndef TRANDLE_OUTPUTWRITER_H
#define TRANDLE_OUTPUTWRITER_H

#include <Trandle/MeshBuilder.h>
#include <Trandle/Records.h>

#include <string>
#include <vector>

namespace Trandle
{
   /// Writes the python script that, run with the skeleton file as its argument,
   /// writes the Cal3D XML skeleton with the help of the module matrixUtils
   /// (beside the script). False, with a message, when it cannot be written.
   bool WriteSkeletonScript(const std::string& path, const std::vector<Bone>& bones);

   /// Writes one Cal3D XML mesh. Accumulates each triangle's normal in its skin
   /// points first, so a point shared with meshes written earlier starts from the
   /// normal they left. False, with a message, when the file cannot be written.
   bool WriteMesh(const std::string& path, const Mesh& mesh, std::vector<SkinPoint>& points);

   /// Writes the character XML naming the skeleton by its file name and every
   /// mesh. False, with a message, when the file cannot be written.
   bool WriteCharacterFile(const std::string& path, const std::string& skeletonPath, const std::vector<Mesh>& meshes);

   /// The text behind the last '/' of a path, else behind its last '\', else
   /// the whole path.
   std::string FileNamePart(const std::string& path);
}

#endif
