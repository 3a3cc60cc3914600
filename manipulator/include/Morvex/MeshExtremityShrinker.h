#ifndef MORVEX_MESHEXTREMITYSHRINKER_H
#define MORVEX_MESHEXTREMITYSHRINKER_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

class CalCoreBone;
class CalVector;

namespace Morvex
{
   /// Pulls back the part of a bone's mesh that lies beyond a new segment end:
   /// every vertex whose projection on the segment axis falls past the end
   /// slides along the axis onto it, leaving a flat cut there.
   class MeshExtremityShrinker : public osg::Referenced
   {
   public:
      explicit MeshExtremityShrinker(dtAnim::Cal3DModelWrapper* model);
      MeshExtremityShrinker(const MeshExtremityShrinker& other);
      MeshExtremityShrinker& operator=(const MeshExtremityShrinker& other);

      /// Shrinks the mesh of bone (the segment's start, at its bind-pose joint)
      /// to end at end, a point in the bind pose the vertices are stored in.
      void ShrinkExtremityMesh(CalCoreBone* bone, const CalVector& end);

   protected:
      virtual ~MeshExtremityShrinker();

   private:
      /// Id of the bone's mesh, or -1.
      int GetAssociatedMesh(int boneId) const;

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
   };
}

#endif
