#ifndef MORVEX_VERTEXBLENDER_H
#define MORVEX_VERTEXBLENDER_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <string>
#include <vector>

class CalCoreBone;
class CalCoreSkeleton;
class CalCoreSubmesh;

namespace Morvex
{
   /// The seamless fix: vertices near a joint of their single bone get weighted
   /// influences of the neighbouring bones, so that neighbouring segment meshes
   /// bend together. Applicable once per model.
   class VertexBlender : public osg::Referenced
   {
   public:
      explicit VertexBlender(dtAnim::Cal3DModelWrapper* model);
      VertexBlender(const VertexBlender& other);
      VertexBlender& operator=(const VertexBlender& other);

      /// True when the whole pass completed; false (see GetLastErrorMessage) for
      /// a missing model or a vertex that already has several influences.
      bool BlendVertex();
      const std::string& GetLastErrorMessage() const { return mLastError; }

   protected:
      virtual ~VertexBlender();

   private:
      bool ValidateInput() const;
      void InitBoneMeshList();
      /// Nearest ancestor of the bone that influences some vertex, or -1.
      int GetInfluenceParentBoneID(int boneId) const;

      bool BlendSubmesh(CalCoreSubmesh& submesh, const std::string& meshName, CalCoreSkeleton& skeleton) const;

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      std::vector<int> mBoneMeshList;
      std::string mLastError;
   };
}

#endif
