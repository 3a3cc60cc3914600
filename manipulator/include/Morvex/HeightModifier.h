#ifndef MORVEX_HEIGHTMODIFIER_H
#define MORVEX_HEIGHTMODIFIER_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

namespace Morvex
{
   /// Measures the standing height of a character and rescales its skeleton to
   /// a wanted height (z is the vertical axis, heights in model units).
   class HeightModifier : public osg::Referenced
   {
   public:
      explicit HeightModifier(dtAnim::Cal3DModelWrapper* model);
      HeightModifier(const HeightModifier& other);
      HeightModifier& operator=(const HeightModifier& other);

      /// Vertical extent of the bind-pose mesh vertices, including the plane z = 0.
      float GetAvatarHeight() const;
      /// Scales every bone offset (except the feet's) by height / current height;
      /// nothing changes when either is within 0.01 of the other or of 0.
      void SetAvatarHeight(float height);

   protected:
      virtual ~HeightModifier();

   private:
      void SetTotalHeight(float factor);

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
   };
}

#endif
