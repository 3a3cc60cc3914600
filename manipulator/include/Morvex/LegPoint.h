#ifndef MORVEX_LEGPOINT_H
#define MORVEX_LEGPOINT_H

#include <Morvex/SpecialPoint.h>

namespace Morvex
{
   /// A heel or gait landmark of a foot, index 0 to 3.
   class LegPoint : public SpecialPoint
   {
   public:
      LegPoint(int index, dtAnim::Cal3DModelWrapper* model);

   protected:
      virtual ~LegPoint();

   private:
      /// An index outside the table gives an unnamed point at (0, 0, 0).
      void Init(int index);
   };
}

#endif
