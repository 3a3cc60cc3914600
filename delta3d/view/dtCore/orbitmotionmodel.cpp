/*
 * Turns key and mouse events into moves of a target transformable around a focal point that lies
 * mDistance ahead along the target's forward axis. handle sends key presses to HandleKey and all
 * other events to HandleMouse, and both turn them into Orbit, Pan or Zoom. Each of these reads the
 * target's current transform, so the focal point is derived afresh each time rather than stored.
 * Orbit recovers azimuth and elevation from the forward vector, and Place rebuilds the transform
 * from them. The last normalized mouse position is kept between events to compute drag deltas.
 */
#include <dtCore/orbitmotionmodel.h>

#include <algorithm>
#include <cmath>

namespace dtCore
{
   namespace
   {
      // One normalized unit is half the window, so dragging across half the window turns 90
      // degrees.
      const float DEGREES_PER_NORMALIZED_UNIT = 90.0f;
      const float DEGREES_PER_KEY = 5.0f;
      // Each wheel step or page key scales the distance by 1.1 or by its inverse.
      const float ZOOM_PER_STEP = 1.1f;
      // Keeps the elevation away from ±90, where forward would line up with the world z up vector
      // that Place uses.
      const float MAX_ELEVATION = 89.0f;
   }

   OrbitMotionModel::OrbitMotionModel(Keyboard* keyboard, Mouse* mouse)
      : mDistance(1.0f)
      , mLastX(0.0f)
      , mLastY(0.0f)
   {
      if (keyboard != nullptr)
      {
         keyboard->AddListener(this);
      }
      if (mouse != nullptr)
      {
         mouse->AddListener(this);
      }
   }

   void OrbitMotionModel::SetDistance(float distance)
   {
      // The floor keeps the distance positive; e.g. 0 or -3 becomes 1e-4.
      mDistance = std::max(distance, 1e-4f);
   }

   bool OrbitMotionModel::handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter&)
   {
      // With no target, or one already destroyed (the observer pointer is then invalid), no event
      // is consumed.
      if (!mTarget.valid())
      {
         return false;
      }
      if (event.getEventType() == osgGA::GUIEventAdapter::KEYDOWN)
      {
         return HandleKey(event.getKey());
      }
      return HandleMouse(event);
   }

   bool OrbitMotionModel::HandleMouse(const osgGA::GUIEventAdapter& event)
   {
      // The position is stored on every mouse event, pushes and moves included, so a drag's first
      // delta is measured from the previous event.
      const float x = event.getXnormalized();
      const float y = event.getYnormalized();
      const float dx = x - mLastX;
      const float dy = y - mLastY;
      mLastX = x;
      mLastY = y;
      switch (event.getEventType())
      {
      case osgGA::GUIEventAdapter::DRAG:
         if (event.getButtonMask() & osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
         {
            Orbit(-dx * DEGREES_PER_NORMALIZED_UNIT, -dy * DEGREES_PER_NORMALIZED_UNIT);
         }
         else if (event.getButtonMask() & osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON)
         {
            // The pan scales with the distance: e.g. dx 0.2 at distance 10 moves the target 1
            // unit.
            Pan(-dx * mDistance * 0.5f, -dy * mDistance * 0.5f);
         }
         else if (event.getButtonMask() & osgGA::GUIEventAdapter::MIDDLE_MOUSE_BUTTON)
         {
            // A vertical drag of 0.1 normalized units is one zoom step, since 1.1^(0.1 × 10) =
            // 1.1.
            Zoom(std::pow(ZOOM_PER_STEP, dy * 10.0f));
         }
         // A drag is consumed even when no listed button is held.
         return true;
      case osgGA::GUIEventAdapter::SCROLL:
         // Scrolling up multiplies the distance by 1.1 and scrolling down divides it by 1.1.
         Zoom(event.getScrollingMotion() == osgGA::GUIEventAdapter::SCROLL_UP ? ZOOM_PER_STEP : 1.0f / ZOOM_PER_STEP);
         return true;
      default:
         return false;
      }
   }

   bool OrbitMotionModel::HandleKey(int key)
   {
      switch (key)
      {
      case osgGA::GUIEventAdapter::KEY_Left:
         Orbit(-DEGREES_PER_KEY, 0.0f);
         return true;
      case osgGA::GUIEventAdapter::KEY_Right:
         Orbit(DEGREES_PER_KEY, 0.0f);
         return true;
      case osgGA::GUIEventAdapter::KEY_Up:
         Orbit(0.0f, DEGREES_PER_KEY);
         return true;
      case osgGA::GUIEventAdapter::KEY_Down:
         Orbit(0.0f, -DEGREES_PER_KEY);
         return true;
      case osgGA::GUIEventAdapter::KEY_Page_Up:
         Zoom(1.0f / ZOOM_PER_STEP);
         return true;
      case osgGA::GUIEventAdapter::KEY_Page_Down:
         Zoom(ZOOM_PER_STEP);
         return true;
      default:
         return false;
      }
   }

   void OrbitMotionModel::Orbit(float deltaAzimuth, float deltaElevation)
   {
      Transform xform;
      mTarget->GetTransform(xform);
      const osg::Vec3 forward = xform.GetForward();
      const osg::Vec3 focus = xform.GetTranslation() + forward * mDistance;
      // Azimuth is measured from the y axis towards x, as the target's heading.
      const float azimuth = osg::RadiansToDegrees(std::atan2(forward.x(), forward.y()));
      // Raised above the focal point, the target looks down.
      const float elevation = -osg::RadiansToDegrees(std::asin(std::clamp(forward.z(), -1.0f, 1.0f)));
      // Only the new elevation is clamped. The azimuth may grow without bound, which sin and cos
      // in Place absorb.
      Place(focus, azimuth + deltaAzimuth,
            std::clamp(elevation + deltaElevation, -MAX_ELEVATION, MAX_ELEVATION));
   }

   void OrbitMotionModel::Pan(float right, float up)
   {
      Transform xform;
      mTarget->GetTransform(xform);
      // The focal point moves along with the target, since it is derived from the target's pose.
      xform.SetTranslation(xform.GetTranslation() + xform.GetRight() * right + xform.GetUp() * up);
      mTarget->SetTransform(xform);
   }

   void OrbitMotionModel::Zoom(float factor)
   {
      Transform xform;
      mTarget->GetTransform(xform);
      // The focus is taken with the old distance, then the target is set back from it along the
      // same forward axis. E.g. distance 10 × 1.1 puts the target 11 behind the same focus.
      const osg::Vec3 focus = xform.GetTranslation() + xform.GetForward() * mDistance;
      SetDistance(mDistance * factor);
      xform.SetTranslation(focus - xform.GetForward() * mDistance);
      mTarget->SetTransform(xform);
   }

   void OrbitMotionModel::Place(const osg::Vec3& focus, float azimuth, float elevation)
   {
      const float a = osg::DegreesToRadians(azimuth);
      const float e = osg::DegreesToRadians(elevation);
      // The inverse of Orbit's decomposition: azimuth 0 and elevation 30 give forward (0, 0.866,
      // -0.5), pointing towards +y and down.
      const osg::Vec3 forward(std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), -std::sin(e));
      Transform xform;
      // The position lies mDistance back from the focus along forward, and the focus and world z
      // are passed with it.
      xform.Set(focus - forward * mDistance, focus, osg::Vec3(0.0f, 0.0f, 1.0f));
      mTarget->SetTransform(xform);
   }
}
