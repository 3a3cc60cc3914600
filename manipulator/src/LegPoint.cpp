/*
 * Places a special point on a leg landmark, chosen by index from a fixed table of names, mesh
 * names and vertex indices.
 */
#include <Morvex/LegPoint.h>

#include <iterator>

namespace Morvex
{
   namespace
   {
      struct LegLandmark
      {
         const char* name;
         const char* mesh;
         int vertex;
      };

      // The gait points come right before left, the reverse of the heels.
      const LegLandmark LEG_LANDMARKS[] = {
         {"Heel_Left", "FUL", 33}, {"Heel_Right", "FUR", 33}, {"Gait_Right", "FBR", 22}, {"Gait_Left", "FBL", 22}};
   }

   LegPoint::LegPoint(int index, dtAnim::Cal3DModelWrapper* model)
      : SpecialPoint(model)
   {
      Init(index);
   }

   LegPoint::~LegPoint() = default;

   void LegPoint::Init(int index)
   {
      // An index outside the table's four entries skips Place, so no landmark is set.
      if (index >= 0 && index < static_cast<int>(std::size(LEG_LANDMARKS)))
      {
         Place(LEG_LANDMARKS[index].name, "", LEG_LANDMARKS[index].mesh, LEG_LANDMARKS[index].vertex);
      }
   }
}
