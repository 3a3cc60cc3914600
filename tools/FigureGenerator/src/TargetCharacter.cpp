/*
 * Writes a HumanFigure out as a Cal3D character in a directory: a skeleton file with one bone per
 * figure bone, one mesh file per bone holding that segment's skin faces, one material file, and
 * avatar.xml naming them all. Bone i of GetBones becomes skeleton bone i and mesh i, and every
 * vertex of mesh i is weighted fully to bone i. Positions arrive in millimetres and are written in
 * metres. Each Cal3D write goes through Save, which throws std::runtime_error on failure and stops
 * the export.
 */
#include <Figure/DataWriter.h>

#include <Figure/FaceOrder.h>

#include "OutputFile.h"

#include <cal3d/coremesh.h>
#include <cal3d/corematerial.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/corebone.h>
#include <cal3d/saver.h>

#include <map>
#include <stdexcept>

namespace Figure
{
   namespace
   {
      const char* const SKELETON_FILE = "KorimoAvatar.xsf";
      const char* const MATERIAL_NAME = "Skin";

      // Divides each coordinate by 1000 and narrows it to float; for example (1500, 0, -250) mm
      // becomes (1.5, 0, -0.25) m.
      CalVector ToMetres(const osg::Vec3d& millimetres)
      {
         return CalVector(static_cast<float>(millimetres.x() / 1000.0), static_cast<float>(millimetres.y() / 1000.0),
                          static_cast<float>(millimetres.z() / 1000.0));
      }

      /// Where each KORIMO bone stands: on its RAMSIS joint, except the lower
      /// torso, which sits halfway up to the middle torso as retargeting places it.
      osg::Vec3d KorimoPosition(const HumanFigure& figure, const Bone& bone)
      {
         if (bone.korimo == "LowerTorso_j")
         {
            // Scales the UBW joint by half toward the coordinate origin: a UBW joint at (0, 0,
            // 1000) puts the lower torso at (0, 0, 500).
            return figure.GetBones()[figure.SegmentIndex("UBW")].joint * 0.5;
         }
         return bone.joint;
      }

      void Save(bool saved, const std::string& path)
      {
         if (!saved)
         {
            throw std::runtime_error("cannot write " + path);
         }
      }

      /// Identity rotations: every bone is described by translations alone.
      void WriteSkeleton(const HumanFigure& figure, const std::string& path)
      {
         cal3d::RefPtr<CalCoreSkeleton> skeleton = new CalCoreSkeleton();
         const std::vector<Bone>& bones = figure.GetBones();
         const CalQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
         for (const Bone& bone : bones)
         {
            CalCoreBone* core = new CalCoreBone(bone.korimo);
            const osg::Vec3d position = KorimoPosition(figure, bone);
            // The parent's segment index is used both into bones and into the skeleton, so a
            // parent must come earlier in GetBones than its children; getCoreBone(parent) below
            // needs the parent already added.
            const int parent = bone.parent.empty() ? -1 : figure.SegmentIndex(bone.parent);
            // A child's translation is relative to its parent's KORIMO position, and the root's is
            // absolute: a child at (0, 0, 1000) under a parent at (0, 0, 600) gets (0, 0, 0.4) m.
            const osg::Vec3d relative =
               parent < 0 ? position : position - KorimoPosition(figure, bones[parent]);
            core->setParentId(parent);
            core->setTranslation(ToMetres(relative));
            core->setRotation(identity);
            // With identity rotations, the inverse of the bind pose is just the negated absolute
            // position, which moves a mesh point into this bone's space.
            core->setTranslationBoneSpace(ToMetres(-position));
            core->setRotationBoneSpace(identity);
            core->setCoreSkeleton(skeleton.get());
            const int id = skeleton->addCoreBone(core);
            skeleton->mapCoreBoneName(id, bone.korimo);
            if (parent >= 0)
            {
               skeleton->getCoreBone(parent)->addChildId(id);
            }
         }
         // Derives the bones' absolute transforms from the relative ones before the skeleton is
         // saved.
         skeleton->calculateState();
         Save(CalSaver::saveCoreSkeleton(path, skeleton.get()), path);
      }

      /// One segment's mesh, its vertices numbered as the converter numbers them,
      /// bound rigidly to the segment's KORIMO bone.
      void WriteMesh(const HumanFigure& figure, std::size_t segment, const std::string& path)
      {
         const std::vector<SkinFace>& faces = figure.GetSegmentFaces()[segment];
         const std::vector<SkinPoint>& points = figure.GetSkin().GetPoints();
         // order lists the figure's point ids in the order the faces first use them; local maps
         // each id back to its vertex number in this mesh.
         const std::vector<int> order = FirstUseOrder(faces);
         std::map<int, int> local;
         for (std::size_t i = 0; i < order.size(); ++i)
         {
            local[order[i]] = static_cast<int>(i);
         }
         std::vector<osg::Vec3d> normals(order.size());
         for (const SkinFace& face : faces)
         {
            const osg::Vec3d& a = points[face.a].position;
            // The unnormalised cross product is summed into each corner's normal, so larger faces
            // weigh more; the sums are normalised when the vertices are written.
            const osg::Vec3d normal = (points[face.b].position - a) ^ (points[face.c].position - a);
            for (int id : {face.a, face.b, face.c})
            {
               normals[local[id]] += normal;
            }
         }

         CalCoreSubmesh* submesh = new CalCoreSubmesh();
         submesh->reserve(static_cast<int>(order.size()), 0, static_cast<int>(faces.size()), 0);
         submesh->setCoreMaterialThreadId(0);
         for (std::size_t i = 0; i < order.size(); ++i)
         {
            CalCoreSubmesh::Vertex vertex;
            vertex.position = ToMetres(points[order[i]].position);
            normals[i].normalize();
            vertex.normal = CalVector(static_cast<float>(normals[i].x()), static_cast<float>(normals[i].y()),
                                      static_cast<float>(normals[i].z()));
            // The bone id is the segment index, which matches the skeleton because WriteSkeleton
            // adds the bones in the same GetBones order.
            vertex.vectorInfluence.push_back(CalCoreSubmesh::Influence{static_cast<int>(segment), 1.0f});
            vertex.collapseId = -1;
            vertex.faceCollapseCount = 0;
            submesh->setVertex(static_cast<int>(i), vertex);
         }
         for (std::size_t f = 0; f < faces.size(); ++f)
         {
            CalCoreSubmesh::Face face;
            // Faces keep the figure's corner order but use this mesh's local vertex numbers.
            face.vertexId[0] = static_cast<CalIndex>(local[faces[f].a]);
            face.vertexId[1] = static_cast<CalIndex>(local[faces[f].b]);
            face.vertexId[2] = static_cast<CalIndex>(local[faces[f].c]);
            submesh->setFace(static_cast<int>(f), face);
         }
         cal3d::RefPtr<CalCoreMesh> mesh = new CalCoreMesh();
         mesh->addCoreSubmesh(submesh);
         Save(CalSaver::saveCoreMesh(path, mesh.get()), path);
      }

      void WriteMaterial(const std::string& path)
      {
         cal3d::RefPtr<CalCoreMaterial> material = new CalCoreMaterial();
         const CalCoreMaterial::Color skin = {191, 166, 165, 255};
         const CalCoreMaterial::Color specular = {50, 50, 50, 255};
         material->setAmbientColor(skin);
         material->setDiffuseColor(skin);
         material->setSpecularColor(specular);
         material->setShininess(0.5f);
         Save(CalSaver::saveCoreMaterial(path, material.get()), path);
      }
   }

   std::string TargetMeshName(const Bone& bone)
   {
      // Drops the last two characters of the KORIMO name and appends Skin: LowerTorso_j gives
      // LowerTorsoSkin.
      return bone.korimo.substr(0, bone.korimo.size() - 2) + "Skin";
   }

   void WriteTargetCharacter(const HumanFigure& figure, const std::string& directory)
   {
      // The skeleton is written before avatar.xml is opened, so a failing skeleton write throws
      // before any character file exists.
      WriteSkeleton(figure, directory + "/" + SKELETON_FILE);
      const std::string xml = directory + "/avatar.xml";
      std::ofstream file = OpenDataFile(xml);
      file << "<character name=\"KorimoAvatar\">\n";
      file << "<skeleton fileName=\"" << SKELETON_FILE << "\"/>\n";
      for (std::size_t s = 0; s < figure.GetBones().size(); ++s)
      {
         const std::string name = TargetMeshName(figure.GetBones()[s]);
         WriteMesh(figure, s, directory + "/" + name + ".xmf");
         file << "<mesh fileName=\"" << name << ".xmf\" name=\"" << name << "\"/>\n";
      }
      WriteMaterial(directory + "/" + MATERIAL_NAME + ".xrf");
      file << "<material fileName=\"" << MATERIAL_NAME << ".xrf\" name=\"" << MATERIAL_NAME << "\"/>\n";
      file << "</character>\n";
      CloseDataFile(file, xml);
   }
}
