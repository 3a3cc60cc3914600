#ifndef MORVEX_HEADPOINT_H
#define MORVEX_HEADPOINT_H

#include <Morvex/SpecialPoint.h>

namespace Morvex
{
   /// A landmark of the head mesh "KO" (eyes, ears, mouth), index 0 to 4.
   class HeadPoint : public SpecialPoint
   {
   public:
      HeadPoint(int index, dtAnim::Cal3DModelWrapper* model);

   protected:
      virtual ~HeadPoint();

   private:
      /// An index outside the table gives an unnamed point at (0, 0, 0).
      void Init(int index);
   };
}

#endif
