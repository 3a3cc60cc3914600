/*
 * Skins a Cal3D model into an OSG geode once per frame, as a node update callback. operator()
 * drops repeat visits within a frame and works out the elapsed simulation time. Update advances
 * the model and walks every mesh and submesh through CalRenderer, growing or shrinking the geode
 * so that drawable i matches the i-th submesh visited. Fill then copies that submesh's positions,
 * normals, faces and diffuse colour into its geometry. Two scratch vectors held by the object are
 * reused on every call so they are not reallocated each frame.
 */
#include <dtAnim/skinningupdater.h>

#include <cal3d/cal3d.h>

#include <osg/Geometry>
#include <osg/Material>
#include <osg/NodeVisitor>

#include <limits>

namespace dtAnim
{
   namespace
   {
      // Fill hands the unsigned face vector's storage to getFaces as CalIndex*, which only works
      // with equal element sizes.
      static_assert(sizeof(CalIndex) == sizeof(GLuint), "Cal3D faces are read straight into OSG's index arrays");

      // Each geometry built here has a vertex array, a normal array, a DrawElementsUInt at
      // primitive set 0 and a Material. Fill and SetMaterialColor cast to these types without
      // checking.
      osg::ref_ptr<osg::Geometry> NewSubmeshGeometry()
      {
         osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
         // Dynamic, with no display list, because the arrays are rewritten every frame.
         geometry->setDataVariance(osg::Object::DYNAMIC);
         geometry->setUseDisplayList(false);
         geometry->setUseVertexBufferObjects(true);
         geometry->setVertexArray(new osg::Vec3Array);
         geometry->setNormalArray(new osg::Vec3Array, osg::Array::BIND_PER_VERTEX);
         geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES));
         osg::ref_ptr<osg::Material> material = new osg::Material;
         // Black specular, so only the diffuse and ambient colours set each frame tint the
         // surface.
         material->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
         geometry->getOrCreateStateSet()->setAttributeAndModes(material.get());
         return geometry;
      }

      /// Removes triangles that name a vertex the submesh does not have (an
      /// edited mesh may hold them): drawing them would read past the arrays.
      void DropFacesOutside(unsigned int vertexCount, std::vector<unsigned int>& faces)
      {
         // Compacts in place: kept never passes face, so writes never overtake reads. E.g. faces
         // {0,1,2, 0,1,9} with 3 vertices keeps {0,1,2}. A trailing partial triple is also dropped
         // by the resize.
         std::size_t kept = 0;
         for (std::size_t face = 0; face + 2 < faces.size(); face += 3)
         {
            // Cal3D's indices are signed: a negative one reads as a huge unsigned value.
            if (faces[face] < vertexCount && faces[face + 1] < vertexCount && faces[face + 2] < vertexCount)
            {
               faces[kept++] = faces[face];
               faces[kept++] = faces[face + 1];
               faces[kept++] = faces[face + 2];
            }
         }
         faces.resize(kept);
      }

      void SetMaterialColor(CalRenderer& renderer, osg::Geometry& geometry)
      {
         unsigned char diffuse[4];
         renderer.getDiffuseColor(diffuse);
         // Opaque whatever alpha the material holds: exporters often write 0 there.
         const osg::Vec4 color(diffuse[0] / 255.0f, diffuse[1] / 255.0f, diffuse[2] / 255.0f, 1.0f);
         // The cast relies on NewSubmeshGeometry having put a Material into the state set.
         osg::Material* material = static_cast<osg::Material*>(
            geometry.getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
         material->setDiffuse(osg::Material::FRONT_AND_BACK, color);
         material->setAmbient(osg::Material::FRONT_AND_BACK, color);
      }
   }

   SkinningUpdater::SkinningUpdater(Cal3DModelWrapper* wrapper)
      : mWrapper(wrapper)
      , mLastFrame(std::numeric_limits<unsigned int>::max())
      , mLastTime(0.0)
   {
   }

   void SkinningUpdater::operator()(osg::Node* node, osg::NodeVisitor* visitor)
   {
      // The node sits in more than one display group: skin it once per frame.
      const osg::FrameStamp* stamp = visitor->getFrameStamp();
      osg::Geode* geode = node->asGeode();
      if (stamp != nullptr && geode != nullptr && stamp->getFrameNumber() != mLastFrame)
      {
         const bool first = mLastFrame == std::numeric_limits<unsigned int>::max();
         mLastFrame = stamp->getFrameNumber();
         // The first frame advances by 0, not by the whole simulation time since start.
         Update(*geode, first ? 0.0 : stamp->getSimulationTime() - mLastTime);
         mLastTime = stamp->getSimulationTime();
      }
      // Traversal continues on repeated visits too, so children still receive their callbacks.
      traverse(node, visitor);
   }

   void SkinningUpdater::Update(osg::Geode& geode, double deltaSeconds)
   {
      CalModel* model = mWrapper->GetCalModel();
      // Counts the geometries filled: it is the index of the next drawable and, at the end, the
      // number of drawables to keep.
      unsigned int used = 0;
      if (model != nullptr)
      {
         model->update(static_cast<float>(deltaSeconds));
         CalRenderer* renderer = model->getRenderer();
         // With no model, or when rendering cannot begin, used stays 0 and every drawable is
         // removed below.
         if (renderer->beginRendering())
         {
            for (int mesh = 0; mesh < renderer->getMeshCount(); ++mesh)
            {
               for (int submesh = 0; submesh < renderer->getSubmeshCount(mesh); ++submesh)
               {
                  renderer->selectMeshSubmesh(mesh, submesh);
                  // Submeshes are walked in the same order each frame, so drawable i keeps
                  // matching the same submesh. A submesh beyond the current drawables gets a fresh
                  // geometry appended.
                  if (used == geode.getNumDrawables())
                  {
                     geode.addDrawable(NewSubmeshGeometry().get());
                  }
                  Fill(*renderer, *geode.getDrawable(used)->asGeometry());
                  ++used;
               }
            }
            renderer->endRendering();
         }
      }
      // Removes geometries left over from submeshes the model no longer has. E.g. 5 drawables and
      // 3 submeshes removes drawables 3 and 4.
      if (used < geode.getNumDrawables())
      {
         geode.removeDrawables(used, geode.getNumDrawables() - used);
      }
   }

   void SkinningUpdater::Fill(CalRenderer& renderer, osg::Geometry& geometry)
   {
      const int vertexCount = renderer.getVertexCount();
      osg::Vec3Array* vertices = static_cast<osg::Vec3Array*>(geometry.getVertexArray());
      osg::Vec3Array* normals = static_cast<osg::Vec3Array*>(geometry.getNormalArray());
      // Resized even to 0, so a submesh with no vertices draws nothing.
      vertices->resize(vertexCount);
      normals->resize(vertexCount);
      if (vertexCount > 0)
      {
         // One skinning pass for both (interleaved), then split into OSG's arrays.
         mInterleaved.resize(static_cast<std::size_t>(vertexCount) * 6);
         renderer.getVerticesAndNormals(mInterleaved.data());
         const float* source = mInterleaved.data();
         for (int i = 0; i < vertexCount; ++i, source += 6)
         {
            (*vertices)[i].set(source[0], source[1], source[2]);
            (*normals)[i].set(source[3], source[4], source[5]);
         }
      }
      vertices->dirty();
      normals->dirty();
      geometry.dirtyBound();

      // Faces rarely change: upload them only when they do.
      mFaceScratch.resize(static_cast<std::size_t>(renderer.getFaceCount()) * 3);
      if (!mFaceScratch.empty())
      {
         renderer.getFaces(reinterpret_cast<CalIndex*>(mFaceScratch.data()));
      }
      DropFacesOutside(static_cast<unsigned int>(vertexCount), mFaceScratch);
      osg::DrawElementsUInt* faces = static_cast<osg::DrawElementsUInt*>(geometry.getPrimitiveSet(0));
      // Comparing with the current indices avoids re-uploading the element buffer when nothing
      // changed.
      if (faces->asVector() != mFaceScratch)
      {
         faces->asVector() = mFaceScratch;
         faces->dirty();
      }
      SetMaterialColor(renderer, geometry);
   }
}
