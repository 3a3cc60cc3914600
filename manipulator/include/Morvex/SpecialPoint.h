#ifndef MORVEX_SPECIALPOINT_H
#define MORVEX_SPECIALPOINT_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>
#include <osg/Vec3f>

#include <cal3d/coresubmesh.h>

#include <map>
#include <string>

namespace Morvex
{
   /// A named landmark on a character (eye, fingertip, heel...), placed
   /// initially on one vertex of one body-segment mesh.
   class SpecialPoint : public osg::Referenced
   {
   public:
      explicit SpecialPoint(dtAnim::Cal3DModelWrapper* model);
      SpecialPoint(const SpecialPoint& other);
      SpecialPoint& operator=(const SpecialPoint& other);

      void SetName(const std::string& name) { mName = name; }
      const std::string& GetName() const { return mName; }

      void SetBone(const std::string& bone) { mBone = bone; }
      const std::string& GetBone() const { return mBone; }

      void SetPosition(const osg::Vec3f& position) { mPosition = position; }
      osg::Vec3f& GetPosition() { return mPosition; }

      void SetLookAt(const osg::Vec3f& lookAt) { mLookAt = lookAt; }
      osg::Vec3f& GetLookAt() { return mLookAt; }

      void SetLookUp(const osg::Vec3f& lookUp) { mLookUp = lookUp; }
      osg::Vec3f& GetLookUp() { return mLookUp; }

      void SetVisible(bool visible) { mVisible = visible; }
      bool GetVisible() const { return mVisible; }

      /// The vertex the point was placed on: mesh name and vertex index (empty
      /// and -1 before the point was placed).
      const std::string& GetMeshName() const { return mMeshName; }
      int GetVertexIndex() const { return mVertexIndex; }
      /// That vertex in the model as it is now, or null when the model lacks it;
      /// with several submeshes the last one that is large enough, each later
      /// one with the next index, as the initial position was read.
      const CalCoreSubmesh::Vertex* FindSourceVertex() const;

   protected:
      /// Every point is a head, hand or leg point.
      virtual ~SpecialPoint() = 0;

      /// Bind-pose position of vertex index of the named core mesh; out is left
      /// unchanged when there is no model, no such mesh or too few vertices.
      void GetVertexPosition(const std::string& meshName, int index, osg::Vec3f& out) const;

      /// Sets name, bone and the position of the mesh's vertex ((0, 0, 0) when
      /// the vertex is missing).
      void Place(const std::string& name, const std::string& bone, const std::string& meshName, int vertex);

   private:
      const CalCoreSubmesh::Vertex* FindVertex(const std::string& meshName, int index) const;

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      std::string mName;
      std::string mBone;
      osg::Vec3f mPosition;
      osg::Vec3f mLookAt;
      osg::Vec3f mLookUp;
      bool mVisible;
      std::string mMeshName;
      int mVertexIndex;
   };

   /// Special points by group name ("Hand", "Head", "Leg").
   typedef std::multimap<std::string, dtCore::RefPtr<SpecialPoint>> SpecialPointMap;
}

#endif
