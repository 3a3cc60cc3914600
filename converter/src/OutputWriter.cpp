/*
 * Writes the converter's three outputs: a Python script that rebuilds the skeleton through
 * matrixUtils and writes it as a SKELETON XML file when run, one MESH XML file per mesh, and a
 * character file that lists the skeleton and the mesh files. Each output goes through WriteFile,
 * which reports a failed open or write on standard output and returns false. WriteMesh first
 * updates the normals in the shared point list, so repeated calls keep changing them.
 */
#include <Trandle/OutputWriter.h>

#include <Kelvo/StringUtils.h>

#include <fstream>
#include <functional>
#include <iostream>

namespace Trandle
{
   namespace
   {
      // Translations and positions are divided by this value, so 1500 becomes 1.5.
      const float MILLIMETRES_PER_METRE = 1000.0f;

      /// Writes a file through the writer; false, with the message, when the file
      /// cannot be created or written completely.
      bool WriteFile(const std::string& path, const std::function<void(std::ostream&)>& writer,
                     const std::string& failure)
      {
         std::ofstream out(path, std::ios::binary | std::ios::trunc);
         if (out.is_open())
         {
            writer(out);
            out.close();
         }
         // A failed open leaves the stream closed with failbit set. A failed write or close also
         // sets failbit. Success is therefore the only case that ends closed with no failure.
         if (!out.is_open() && !out.fail())
         {
            return true;
         }
         std::cout << failure << std::endl;
         return false;
      }

      std::string CannotOpen(const std::string& path)
      {
         return "File " + path + " could not be opened.";
      }

      void WriteValues(std::ostream& out, const float* values, int count, float divisor)
      {
         for (int i = 0; i < count; ++i)
         {
            // Values {1500, 0, -250} with divisor 1000 are written as "1.5, 0, -0.25", which the
            // script reads as a Python tuple.
            out << (i > 0 ? ", " : "") << values[i] / divisor;
         }
      }

      void WriteBoneConstruction(std::ostream& out, const std::vector<Bone>& bones, const Bone& bone)
      {
         const std::string& n = bone.name;
         const float translation[3] = {bone.translation.x, bone.translation.y, bone.translation.z};
         const float rotation[4] = {bone.rotation.x, bone.rotation.y, bone.rotation.z, bone.rotation.w};
         out << "\n    " << n << "Loc = ";
         WriteValues(out, translation, 3, MILLIMETRES_PER_METRE);
         out << "\n    " << n << "Rot = ";
         WriteValues(out, rotation, 4, 1.0f);
         // The bone name is used as a Python variable, and bone.parent is a position in bones. The
         // parent's variable must therefore be assigned earlier in the script, meaning it must
         // come earlier in bones, or the script stops with a name error when run.
         out << "\n    " << n << " = matrixUtils.Bone(" << bone.id << ", "
             << (bone.parent < 0 ? std::string("None") : bones[bone.parent].name) << ", '" << n << "', " << n
             << "Loc, " << n << "Rot)\n";
      }

      void WriteBoneOutput(std::ostream& out, const std::string& n)
      {
         // Emits script lines that read id, name, children, loc, rot, lloc, lrot and parent from
         // the bone object built above, and write one BONE element. A missing parent becomes
         // PARENTID -1.
         out << "\n"
             << R"(    output.write("    <BONE ID=" + '"' + str()" << n << R"(.id) + '"' + " NAME=" + '"' + )" << n
             << R"(.name + '"' + ' NUMCHILDS="' + str(len()" << n << R"(.children)) + '">' + '\n'))" << "\n"
             << R"(    output.write("        <TRANSLATION>%f %f %f</TRANSLATION>" % \)" << "\n"
             << "        (" << n << ".loc[0], " << n << ".loc[1], " << n << R"(.loc[2]) + '\n'))" << "\n"
             << R"(    output.write("        <ROTATION>%f %f %f %f</ROTATION>" % \)" << "\n"
             << "        (" << n << ".rot[0], " << n << ".rot[1], " << n << ".rot[2], " << n
             << R"(.rot[3]) + '\n'))" << "\n"
             << R"(    output.write("        <LOCALTRANSLATION>%f %f %f</LOCALTRANSLATION>" % \)" << "\n"
             << "        (" << n << ".lloc[0], " << n << ".lloc[1], " << n << R"(.lloc[2]) + '\n'))" << "\n"
             << R"(    output.write("        <LOCALROTATION>%f %f %f %f</LOCALROTATION>" % \)" << "\n"
             << "        (" << n << ".lrot[0], " << n << ".lrot[1], " << n << ".lrot[2], " << n
             << R"(.lrot[3]) + '\n'))" << "\n"
             << "    if " << n << ".parent == None:\n"
             << R"(        output.write("        <PARENTID>-1</PARENTID>" + '\n'))" << "\n"
             << "    else:\n"
             << R"(        output.write("        <PARENTID>" + str()" << n
             << R"(.parent.id) + "</PARENTID>" + '\n'))" << "\n"
             << "    for child in " << n << ".children:\n"
             << R"(        output.write("        <CHILDID>" + str(child.id) + "</CHILDID>" + '\n'))" << "\n"
             << R"(    output.write("    </BONE>" + '\n'))" << "\n";
      }

      /// Each point's normal becomes the triangle's normal, or the mean of the
      /// two when it already has one. A degenerate triangle has no direction and
      /// leaves the normals alone.
      void AccumulateNormals(const Mesh& mesh, std::vector<SkinPoint>& points)
      {
         for (const Triangle& triangle : mesh.triangles)
         {
            SkinPoint* corner[3];
            for (int k = 0; k < 3; ++k)
            {
               corner[k] = &points[mesh.points[triangle.vertices[k]]];
            }
            // The % operator is the cross product of two edges meeting at corner 1, so the
            // direction follows the corner order. A zero length means the corners are collinear or
            // coincide.
            CalVector normal = (corner[2]->position - corner[1]->position) % (corner[0]->position - corner[1]->position);
            if (normal.length() == 0.0f)
            {
               continue;
            }
            normal.normalize();
            for (SkinPoint* point : corner)
            {
               const bool unset = point->normal.x == 0.0f && point->normal.y == 0.0f && point->normal.z == 0.0f;
               // This is a running average, not a true mean. Unit normals a, b and c give ((a + b)
               // / 2 + c) / 2, so later triangles weigh more. Points shared between meshes keep
               // accumulating across WriteMesh calls.
               point->normal = unset ? normal : (point->normal + normal) / 2.0f;
            }
         }
      }

      void WriteScriptText(std::ostream& out, const std::vector<Bone>& bones)
      {
         out << "modules ={u'matrixUtils': [0, '', u'matrixUtils.py'],\n"
             << " u'matrixUtils2': [0, '', u'matrixUtils2.py']}\n\n"
             << "import matrixUtils\n"
             << "import sys\n\n"
             << "def add(x,y): return str(x) + ' ' + str(y)\n\n"
             << "def main():\n"
             << "    fileName = sys.argv[1];\n"
             << "    output = open(fileName, 'w')\n";
         for (const Bone& bone : bones)
         {
            WriteBoneConstruction(out, bones, bone);
         }
         // Every bone is constructed before any is written, so each bone's output code can refer
         // to its children and parent.
         out << "\n" << R"(    output.write("<SKELETON VERSION='1000' NUMBONES=')" << bones.size() << R"('>" + '\n'))" << "\n";
         for (const Bone& bone : bones)
         {
            WriteBoneOutput(out, bone.name);
         }
         out << R"(    output.write("</SKELETON>" + '\n'))" << "\n"
             << "    output.close()\n\n"
             << "if __name__ == '__main__':\n"
             << "    main()\n";
      }
   }

   bool WriteSkeletonScript(const std::string& path, const std::vector<Bone>& bones)
   {
      return WriteFile(path, [&](std::ostream& out) { WriteScriptText(out, bones); },
                       "File" + path + " could not be load ");
   }

   bool WriteMesh(const std::string& path, const Mesh& mesh, std::vector<SkinPoint>& points)
   {
      // Normals are updated before the file is opened, so the points change even when writing
      // fails.
      AccumulateNormals(mesh, points);
      return WriteFile(path, [&](std::ostream& out) {
         out << "<MESH VERSION=\"1000\" NUMSUBMESH=\"1\">\n"
             << "    <SUBMESH NUMVERTICES=\"" << mesh.points.size() << "\" NUMFACES=\"" << mesh.triangles.size()
             << "\" MATERIAL=\"0\" NUMLODSTEPS=\"0\" NUMSPRINGS=\"0\" NUMTEXCOORDS=\"0\">\n";
         for (std::size_t id = 0; id < mesh.points.size(); ++id)
         {
            const SkinPoint& point = points[mesh.points[id]];
            const CalVector position = point.position / MILLIMETRES_PER_METRE;
            out << "        <VERTEX ID=\"" << id << "\" NUMINFLUENCES=\"1\">\n"
                << "            <POS>" << position.x << " " << position.y << " " << position.z << "</POS>\n"
                << "            <NORM>" << point.normal.x << " " << point.normal.y << " " << point.normal.z
                << "</NORM>\n"
                << "            <INFLUENCE ID=\"" << mesh.boneIndex << "\">1.0</INFLUENCE>\n"
                << "        </VERTEX>\n";
         }
         for (const Triangle& triangle : mesh.triangles)
         {
            out << "        <FACE VERTEXID=\"" << triangle.vertices[0] << " " << triangle.vertices[1] << " "
                << triangle.vertices[2] << "\" />\n";
         }
         out << "    </SUBMESH>\n"
             << "</MESH>\n";
      }, CannotOpen(path));
   }

   bool WriteCharacterFile(const std::string& path, const std::string& skeletonPath, const std::vector<Mesh>& meshes)
   {
      return WriteFile(path, [&](std::ostream& out) {
         out << "<character name=\"RamsisAvatar\">\n"
             << "<skeleton fileName=\"" << Kelvo::XmlAttributeValue(FileNamePart(skeletonPath)) << "\"/>\n\n";
         for (const Mesh& mesh : meshes)
         {
            out << "<mesh fileName=\"" << mesh.name << ".xmf\"  name=\"" << mesh.name << "\"/>\n";
         }
         out << "</character>";
      }, CannotOpen(path));
   }

   std::string FileNamePart(const std::string& path)
   {
      // A backslash is searched for only when there is no slash. "a/b\c" yields "b\c", while "a\b"
      // yields "b".
      std::string::size_type separator = path.find_last_of('/');
      if (separator == std::string::npos)
      {
         separator = path.find_last_of('\\');
      }
      return separator == std::string::npos ? path : path.substr(separator + 1);
   }
}
