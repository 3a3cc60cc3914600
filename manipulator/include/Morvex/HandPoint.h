#ifndef MORVEX_HANDPOINT_H
#define MORVEX_HANDPOINT_H

#include <Morvex/SpecialPoint.h>

namespace Morvex
{
   /// A fingertip or palm landmark, index 0 to 5 left hand, 6 to 11 right hand.
   class HandPoint : public SpecialPoint
   {
   public:
      HandPoint(int index, dtAnim::Cal3DModelWrapper* model);

   protected:
      virtual ~HandPoint();

   private:
      /// An index outside the table gives an unnamed point at (0, 0, 0).
      void Init(int index);
   };
}

#endif
