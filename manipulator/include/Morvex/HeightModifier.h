#ifndef MORVEX_HEIGHTMODIFIER_H
#define MORVEX_HEIGHTMODIFIER_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <string>

class CalCoreModel;
class CalCoreSkeleton;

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
      /// Vertical extent of the vertices as the skeleton poses them, including
      /// the plane z = 0: the height the character is shown and saved with.
      float GetPosedHeight() const;
      /// Makes the figure a scaled copy of itself, height tall within 0.5 mm as
      /// posed: every bone offset, the bind pose and every mesh vertex grow by
      /// one factor (about the origin, so a figure standing on z = 0 keeps its
      /// feet there), which keeps every length ratio and closed seam. Nothing
      /// changes when the posed height is already within 0.5 mm, or is below
      /// 0.01. A height that is not a positive number is refused: false, the
      /// reason in GetLastErrorMessage() and the log, and the figure is left
      /// as it was.
      bool SetAvatarHeight(float height);

      /// Why the last SetAvatarHeight refused; empty otherwise.
      const std::string& GetLastErrorMessage() const { return mLastError; }

   protected:
      virtual ~HeightModifier();

   private:
      CalCoreSkeleton* GetSkeleton() const;
      /// Records and logs why a height was refused; always false.
      bool Refuse(const std::string& message);
      /// Multiplies every bone offset, bind-pose offset and vertex position by factor.
      static void ScaleFigure(CalCoreModel& model, float factor);

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mModel;
      std::string mLastError;
   };
}

#endif
