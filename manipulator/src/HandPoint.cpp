/*
 * Places one of twelve fixed hand landmarks on a Cal3D model. The index picks a row that names the
 * point, the bone it follows, and the mesh and vertex it sits on, and that row is handed to
 * SpecialPoint's Place. An index outside the table leaves the point unplaced.
 */
#include <Morvex/HandPoint.h>

#include <iterator>

namespace Morvex
{
   namespace
   {
      struct HandLandmark
      {
         const char* name;
         const char* bone;
         const char* mesh;
         int vertex;
      };

      // Row order fixes the index: 0 to 5 run from the left thumb to the left palm, and 6 to 11 do
      // the same for the right hand. Fingertips sit on vertex 16 and palms on vertex 24.
      const HandLandmark HAND_LANDMARKS[] = {
         {"LeftThumbFingertip", "LeftThumbFinger", "DG3L", 16},
         {"LeftIndexFingertip", "LeftIndexC", "ZG3L", 16},
         {"LeftMiddleFingertip", "LeftMiddleC", "MG3L", 16},
         {"LeftRingFingertip", "LeftRingC", "RG3L", 16},
         {"LeftLittleFingertip", "LeftPinkyC", "KG3L", 16},
         {"LeftPalm", "LeftPalm", "HAL", 24},
         {"RightThumbFingertip", "RightThumbC", "DG3R", 16},
         {"RightIndexFingertip", "RightIndexC", "ZG3R", 16},
         {"RightMiddleFingertip", "RightMiddleC", "MG3R", 16},
         {"RightRingFingertip", "RightRingC", "RG3R", 16},
         {"RightLittleFingertip", "RightPinkyC", "KG3R", 16},
         {"RightPalm", "RightPalm", "HAR", 24}};
   }

   HandPoint::HandPoint(int index, dtAnim::Cal3DModelWrapper* model)
      : SpecialPoint(model)
   {
      Init(index);
   }

   HandPoint::~HandPoint() = default;

   void HandPoint::Init(int index)
   {
      // An index below 0 or of 12 and above skips Place entirely.
      if (index >= 0 && index < static_cast<int>(std::size(HAND_LANDMARKS)))
      {
         const HandLandmark& landmark = HAND_LANDMARKS[index];
         Place(landmark.name, landmark.bone, landmark.mesh, landmark.vertex);
      }
   }
}
