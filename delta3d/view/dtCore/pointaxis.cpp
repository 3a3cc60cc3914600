/*
 * Builds a transformable that shows three unit axis lines and three screen-facing text labels at
 * their tips, and lists every live instance in a process-wide vector. The lines share one geometry
 * whose vertices are stored as (origin, tip) pairs axis by axis, so SetLength edits vertex
 * 2*axis+1. The labels sit in a separate geode. Enable and Disable flip entries of mFields, and
 * UpdateVisibility turns them into node masks. The constructor adds the object to the list and the
 * destructor removes it.
 */
#include <dtCore/pointaxis.h>

#include <osg/Geode>
#include <osg/LineWidth>

#include <algorithm>
#include <vector>

namespace dtCore
{
   namespace
   {
      // Label size in screen coordinates is the scale times this; e.g. scale 4 gives 10 pixels.
      const float PIXELS_PER_CHARACTER_SCALE = 2.5f;

      std::vector<PointAxis*>& Instances()
      {
         // A function-local static, so the list exists before any PointAxis constructor uses it.
         static std::vector<PointAxis*> instances;
         return instances;
      }

      osg::Vec3 UnitAxis(int axis)
      {
         osg::Vec3 direction;
         // Vec3 is zero-initialised, so only the chosen component becomes 1; axis must be 0, 1 or
         // 2.
         direction[axis] = 1.0f;
         return direction;
      }

      osg::Vec4 ColorValue(PointAxis::AXISCOLOR color)
      {
         // Indexed by AXISCOLOR, so this order must follow the enum's.
         static const osg::Vec4 values[PointAxis::NUMAXISCOLORS] = {
            osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f), osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f),
            osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f), osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f),
            osg::Vec4(0.0f, 1.0f, 0.0f, 1.0f), osg::Vec4(0.0f, 1.0f, 1.0f, 1.0f),
            osg::Vec4(0.0f, 0.0f, 1.0f, 1.0f), osg::Vec4(1.0f, 0.0f, 1.0f, 1.0f)};
         return values[color];
      }

      osg::ref_ptr<osg::Geometry> MakeLines()
      {
         osg::ref_ptr<osg::Geometry> lines = new osg::Geometry;
         osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
         osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
         const PointAxis::AXISCOLOR axisColors[] = {PointAxis::RED, PointAxis::GREEN, PointAxis::BLUE};
         for (int axis = 0; axis < PointAxis::NUMAXES; ++axis)
         {
            // Vertices 0-1 are x, 2-3 are y and 4-5 are z, each with matching colours, drawn as
            // three GL_LINES.
            vertices->push_back(osg::Vec3());
            vertices->push_back(UnitAxis(axis));
            colors->push_back(ColorValue(axisColors[axis]));
            colors->push_back(ColorValue(axisColors[axis]));
         }
         lines->setVertexArray(vertices.get());
         lines->setColorArray(colors.get(), osg::Array::BIND_PER_VERTEX);
         lines->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, vertices->size()));
         // With lighting off, the lines show their vertex colours unshaded.
         lines->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
         return lines;
      }
   }

   PointAxis::PointAxis()
      : mAxesGeode(new osg::Geode)
      , mLabelGeode(new osg::Geode)
      , mLines(MakeLines())
      , mFields{true, false, false, false, false}
   {
      mAxesGeode->addDrawable(mLines.get());
      mLabelGeode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
      for (int axis = 0; axis < NUMAXES; ++axis)
      {
         mLabels[axis] = new osgText::Text;
         mLabels[axis]->setAxisAlignment(osgText::TextBase::SCREEN);
         mLabels[axis]->setCharacterSizeMode(osgText::TextBase::SCREEN_COORDS);
         mLabels[axis]->setPosition(UnitAxis(axis));
         mLabelGeode->addDrawable(mLabels[axis].get());
      }
      // Labels start 2.5 pixels high until SetCharacterScale is called again.
      SetCharacterScale(1.0f);
      GetOSGNode()->addChild(mAxesGeode.get());
      GetOSGNode()->addChild(mLabelGeode.get());
      // Applies the initial mFields to the node masks.
      UpdateVisibility();
      Instances().push_back(this);
   }

   PointAxis::~PointAxis()
   {
      std::vector<PointAxis*>& instances = Instances();
      // Every object is added as the constructor's last step, so find succeeds here.
      instances.erase(std::find(instances.begin(), instances.end(), this));
   }

   void PointAxis::Enable(int field)
   {
      // Out-of-range fields are ignored.
      if (field >= 0 && field < NUMFIELDS)
      {
         mFields[field] = true;
         UpdateVisibility();
      }
   }

   void PointAxis::Disable(int field)
   {
      if (field >= 0 && field < NUMFIELDS)
      {
         mFields[field] = false;
         UpdateVisibility();
      }
   }

   bool PointAxis::IsEnabled(int field) const
   {
      return field >= 0 && field < NUMFIELDS && mFields[field];
   }

   void PointAxis::UpdateVisibility()
   {
      mAxesGeode->setNodeMask(mFields[AXES] ? ~0u : 0u);
      for (int axis = 0; axis < NUMAXES; ++axis)
      {
         // A label shows when its own field or LABELS is on, so disabling XLABEL while LABELS is
         // on leaves x's label visible.
         const bool shown = mFields[LABELS] || mFields[XLABEL + axis];
         mLabels[axis]->setNodeMask(shown ? ~0u : 0u);
      }
   }

   void PointAxis::SetLength(AXIS axis, float length)
   {
      osg::Vec3Array* vertices = static_cast<osg::Vec3Array*>(mLines->getVertexArray());
      (*vertices)[2 * axis + 1] = UnitAxis(axis) * length;
      vertices->dirty();
      // The line's extent changed, so the cached bound must be recomputed.
      mLines->dirtyBound();
      // The label moves with the tip.
      mLabels[axis]->setPosition(UnitAxis(axis) * length);
   }

   void PointAxis::SetLabel(AXIS axis, const std::string& label)
   {
      mLabels[axis]->setText(label);
   }

   void PointAxis::SetLabelColor(AXIS axis, AXISCOLOR color)
   {
      mLabels[axis]->setColor(ColorValue(color));
   }

   void PointAxis::SetCharacterScale(float scale)
   {
      for (const osg::ref_ptr<osgText::Text>& label : mLabels)
      {
         label->setCharacterSize(scale * PIXELS_PER_CHARACTER_SCALE);
      }
   }

   int PointAxis::GetInstanceCount()
   {
      return static_cast<int>(Instances().size());
   }

   PointAxis* PointAxis::GetInstance(int index)
   {
      // An out-of-range index gives null. Indices of later instances shift down by one when an
      // earlier instance is destroyed.
      return index >= 0 && index < GetInstanceCount() ? Instances()[index] : nullptr;
   }
}
