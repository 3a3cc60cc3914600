/*
 * Places one of five head landmarks on a Cal3D model, each tied to the bone "Head" and the mesh
 * "KO" at its own vertex; an index outside 0 to 4 leaves the point unplaced.
 */
#include <Morvex/HeadPoint.h>

#include <iterator>

namespace Morvex
{
   namespace
   {
      struct HeadLandmark
      {
         const char* name;
         int vertex;
      };

      // The position in this table is the index, so index 2 is RightEar on vertex 97.
      const HeadLandmark HEAD_LANDMARKS[] = {
         {"LeftEye", 120}, {"RightEye", 121}, {"RightEar", 97}, {"LeftEar", 96}, {"Mouth", 48}};
   }

   HeadPoint::HeadPoint(int index, dtAnim::Cal3DModelWrapper* model)
      : SpecialPoint(model)
   {
      Init(index);
   }

   HeadPoint::~HeadPoint() = default;

   void HeadPoint::Init(int index)
   {
      if (index >= 0 && index < static_cast<int>(std::size(HEAD_LANDMARKS)))
      {
         Place(HEAD_LANDMARKS[index].name, "Head", "KO", HEAD_LANDMARKS[index].vertex);
      }
   }
}
