/*
 * Writes a Cal3D skeleton, mesh or material to the format FormatOf picks from the path. A binary
 * path goes through Cal3D's saver in SaveBinary. Any other path is written as XML through one
 * TextOutput: the part element carries the version and counts as attributes, and child elements
 * follow in the order the XML reader takes them. No write is checked where it happens. TextOutput
 * keeps the first failure and Close reports it, so each Save returns false with a reason for a
 * failed open, write or close, or a value XML cannot hold.
 */
#include <Cal3DIO/PartSaver.h>

#include "TextOutput.h"

#include <cal3d/corebone.h>
#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/error.h>
#include <cal3d/global.h>
#include <cal3d/saver.h>

#include <cerrno>
#include <cstring>

namespace Cal3DIO
{
   namespace
   {
      TextOutput& operator<<(TextOutput& out, const CalVector& vector)
      {
         return out << vector.x << " " << vector.y << " " << vector.z;
      }

      TextOutput& operator<<(TextOutput& out, const CalQuaternion& rotation)
      {
         return out << rotation.x << " " << rotation.y << " " << rotation.z << " " << rotation.w;
      }

      TextOutput& operator<<(TextOutput& out, const CalCoreMaterial::Color& color)
      {
         // Each channel is cast to int, the integer overload TextOutput has, so it is written as a
         // decimal number.
         return out << int(color.red) << " " << int(color.green) << " " << int(color.blue) << " " << int(color.alpha);
      }

      void WriteBone(TextOutput& out, int id, CalCoreBone& bone)
      {
         // NUMCHILDS comes from the same list the CHILDID loop walks, so the count matches the
         // elements written.
         const std::list<int>& children = bone.getListChildId();
         out << "<BONE ID=\"" << id << "\" NAME=\"";
         // A name XML cannot carry fails the whole save at Close, although its escaped text is
         // still written.
         out.Escaped(bone.getName()) << "\" NUMCHILDS=\"" << int(children.size()) << "\">\n"
            << "<TRANSLATION>" << bone.getTranslation() << "</TRANSLATION>\n"
            << "<ROTATION>" << bone.getRotation() << "</ROTATION>\n"
            << "<LOCALTRANSLATION>" << bone.getTranslationBoneSpace() << "</LOCALTRANSLATION>\n"
            << "<LOCALROTATION>" << bone.getRotationBoneSpace() << "</LOCALROTATION>\n"
            << "<PARENTID>" << bone.getParentId() << "</PARENTID>\n";
         for (const int child : children)
         {
            out << "<CHILDID>" << child << "</CHILDID>\n";
         }
         out << "</BONE>\n";
      }

      void WriteVertex(TextOutput& out, CalCoreSubmesh& submesh, int id)
      {
         // id indexes the vertex vector, every texture coordinate set and the physical properties
         // alike.
         const CalCoreSubmesh::Vertex& vertex = submesh.getVectorVertex()[id];
         out << "<VERTEX ID=\"" << id << "\" NUMINFLUENCES=\"" << int(vertex.vectorInfluence.size()) << "\">\n"
             << "<POS>" << vertex.position << "</POS>\n"
             << "<NORM>" << vertex.normal << "</NORM>\n";
         // -1 means no collapse, so COLLAPSEID and COLLAPSECOUNT are left out; the reader restores
         // -1 and 0 when they are absent.
         if (vertex.collapseId != -1)
         {
            out << "<COLLAPSEID>" << vertex.collapseId << "</COLLAPSEID>\n"
                << "<COLLAPSECOUNT>" << vertex.faceCollapseCount << "</COLLAPSECOUNT>\n";
         }
         // One TEXCOORD per set, in set order, so their number equals the NUMTEXCOORDS written in
         // the submesh head.
         for (const std::vector<CalCoreSubmesh::TextureCoordinate>& set : submesh.getVectorVectorTextureCoordinate())
         {
            out << "<TEXCOORD>" << set[id].u << " " << set[id].v << "</TEXCOORD>\n";
         }
         for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
         {
            out << "<INFLUENCE ID=\"" << influence.boneId << "\">" << influence.weight << "</INFLUENCE>\n";
         }
         // PHYSIQUE is written exactly when the submesh has springs, the same condition under
         // which the reader demands it.
         if (submesh.getSpringCount() > 0)
         {
            out << "<PHYSIQUE>" << submesh.getVectorPhysicalProperty()[id].weight << "</PHYSIQUE>\n";
         }
         out << "</VERTEX>\n";
      }

      void WriteSubmesh(TextOutput& out, CalCoreSubmesh& submesh)
      {
         const int vertexCount = submesh.getVertexCount();
         // The head's counts come from the same submesh whose vertices, springs and faces follow,
         // so the reader's comparison of counts with elements holds.
         out << "<SUBMESH NUMVERTICES=\"" << vertexCount << "\" NUMFACES=\"" << submesh.getFaceCount()
             << "\" MATERIAL=\"" << submesh.getCoreMaterialThreadId() << "\" NUMLODSTEPS=\"" << submesh.getLodCount()
             << "\" NUMSPRINGS=\"" << submesh.getSpringCount() << "\" NUMTEXCOORDS=\""
             << int(submesh.getVectorVectorTextureCoordinate().size()) << "\">\n";
         for (int id = 0; id < vertexCount; ++id)
         {
            WriteVertex(out, submesh, id);
         }
         // Springs are written before faces because the reader takes every spring first and then
         // every face.
         for (const CalCoreSubmesh::Spring& spring : submesh.getVectorSpring())
         {
            out << "<SPRING VERTEXID=\"" << spring.vertexId[0] << " " << spring.vertexId[1] << "\" COEF=\""
                << spring.springCoefficient << "\" LENGTH=\"" << spring.idleLength << "\"/>\n";
         }
         for (const CalCoreSubmesh::Face& face : submesh.getVectorFace())
         {
            // Corners are cast to int, the one integer overload TextOutput has, whatever width
            // CalIndex is.
            out << "<FACE VERTEXID=\"" << int(face.vertexId[0]) << " " << int(face.vertexId[1]) << " "
                << int(face.vertexId[2]) << "\"/>\n";
         }
         out << "</SUBMESH>\n";
      }

      /// The reason of a failed save of Cal3D's, with the system's when it set one.
      std::string Cal3DFailure()
      {
         // A nonzero errno is added in parentheses as the system's text. SaveBinary clears it
         // before the save, so only a value set during the save appears.
         const std::string reason = CalError::getLastErrorDescription();
         return errno != 0 ? reason + " (" + std::strerror(errno) + ")" : reason;
      }

      /// A binary part through Cal3D's saver, which reports a failed open but not a short write.
      template <class Part>
      bool SaveBinary(const std::string& path, Part& part, bool (*save)(const std::string&, Part*), std::string& error)
      {
         // Cleared so that Cal3DFailure reports only an errno set by this save.
         errno = 0;
         if (!save(path, &part))
         {
            error = Cal3DFailure();
            return false;
         }
         return true;
      }
   }

   bool SaveCoreSkeleton(const std::string& path, CalCoreSkeleton& skeleton, std::string& error)
   {
      // The binary branch never opens a TextOutput, so no XML file is created for a binary path.
      if (FormatOf(path) == PartFormat::BINARY)
      {
         return SaveBinary(path, skeleton, &CalSaver::saveCoreSkeleton, error);
      }
      std::vector<CalCoreBone*>& bones = skeleton.getVectorCoreBone();
      TextOutput out(path);
      out << "<SKELETON VERSION=\"" << Cal::LIBRARY_VERSION << "\" NUMBONES=\"" << int(bones.size()) << "\">\n";
      for (std::size_t id = 0; id < bones.size(); ++id)
      {
         // A bone's ID is its position in the vector, and NUMBONES is the vector's size.
         WriteBone(out, int(id), *bones[id]);
      }
      out << "</SKELETON>\n";
      // Close flushes and closes the file. Its result is the save's, with the first problem put in
      // error.
      return out.Close(error);
   }

   bool SaveCoreMesh(const std::string& path, CalCoreMesh& mesh, std::string& error)
   {
      if (FormatOf(path) == PartFormat::BINARY)
      {
         return SaveBinary(path, mesh, &CalSaver::saveCoreMesh, error);
      }
      TextOutput out(path);
      // NUMSUBMESH equals the number of SUBMESH elements written below, which the reader checks.
      out << "<MESH VERSION=\"" << Cal::LIBRARY_VERSION << "\" NUMSUBMESH=\"" << mesh.getCoreSubmeshCount() << "\">\n";
      for (CalCoreSubmesh* submesh : mesh.getVectorCoreSubmesh())
      {
         WriteSubmesh(out, *submesh);
      }
      out << "</MESH>\n";
      return out.Close(error);
   }

   bool SaveCoreMaterial(const std::string& path, CalCoreMaterial& material, std::string& error)
   {
      if (FormatOf(path) == PartFormat::BINARY)
      {
         return SaveBinary(path, material, &CalSaver::saveCoreMaterial, error);
      }
      TextOutput out(path);
      // AMBIENT, DIFFUSE, SPECULAR and SHININESS, then the MAP elements, is the order
      // ReadMaterialElements demands.
      out << "<MATERIAL VERSION=\"" << Cal::LIBRARY_VERSION << "\" NUMMAPS=\"" << material.getMapCount() << "\">\n"
          << "<AMBIENT>" << material.getAmbientColor() << "</AMBIENT>\n"
          << "<DIFFUSE>" << material.getDiffuseColor() << "</DIFFUSE>\n"
          << "<SPECULAR>" << material.getSpecularColor() << "</SPECULAR>\n"
          << "<SHININESS>" << material.getShininess() << "</SHININESS>\n";
      for (const CalCoreMaterial::Map& map : material.getVectorMap())
      {
         out << "<MAP>";
         // Map file names are escaped like bone names; one that XML cannot carry fails the save.
         out.Escaped(map.strFilename) << "</MAP>\n";
      }
      out << "</MATERIAL>\n";
      return out.Close(error);
   }
}
