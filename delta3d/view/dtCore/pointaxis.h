#ifndef DTCORE_POINTAXIS_H
#define DTCORE_POINTAXIS_H

#include <dtCore/transformable.h>

#include <osg/Geometry>
#include <osgText/Text>

#include <string>

namespace dtCore
{
   /// Three coloured axis lines (x red, y green, z blue) with optional text labels
   /// at their ends, showing the orientation of the transform they hang under.
   /// Every point axis of the process is listed, in creation order, so that one
   /// call can switch all of them.
   class PointAxis : public Transformable
   {
   public:
      enum AXIS
      {
         XAXIS = 0,
         YAXIS,
         ZAXIS,
         NUMAXES
      };

      /// Parts that Enable and Disable switch: the lines, one label, or all labels.
      enum FIELDS
      {
         AXES = 0,
         XLABEL,
         YLABEL,
         ZLABEL,
         LABELS,
         NUMFIELDS
      };

      enum AXISCOLOR
      {
         BLACK = 0,
         WHITE,
         RED,
         YELLOW,
         GREEN,
         CYAN,
         BLUE,
         MAGENTA,
         NUMAXISCOLORS
      };

      /// Lines of length 1 shown, labels empty and hidden.
      PointAxis();

      void Enable(int field);
      void Disable(int field);
      bool IsEnabled(int field) const;

      void SetLength(AXIS axis, float length);
      void SetLabel(AXIS axis, const std::string& label);
      void SetLabelColor(AXIS axis, AXISCOLOR color);
      /// Label height in pixels is this scale times 2.5.
      void SetCharacterScale(float scale);

      static int GetInstanceCount();
      static PointAxis* GetInstance(int index);

   protected:
      ~PointAxis() override;

   private:
      void UpdateVisibility();

      osg::ref_ptr<osg::Geode> mAxesGeode;
      osg::ref_ptr<osg::Geode> mLabelGeode;
      osg::ref_ptr<osg::Geometry> mLines;
      osg::ref_ptr<osgText::Text> mLabels[NUMAXES];
      bool mFields[NUMFIELDS];
   };
}

#endif
