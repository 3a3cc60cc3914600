#ifndef DTCORE_ORBITMOTIONMODEL_H
#define DTCORE_ORBITMOTIONMODEL_H

#include <dtCore/inputdevice.h>
#include <dtCore/transformable.h>

#include <osg/observer_ptr>

namespace dtCore
{
   /// Moves its target around a focal point that lies the orbit distance ahead
   /// of it. Left mouse button: orbit; right button: pan; middle button and wheel:
   /// distance. Arrow keys orbit, page up and down change the distance.
   class OrbitMotionModel : public osgGA::GUIEventHandler
   {
   public:
      /// Listens to both devices (either may be null).
      OrbitMotionModel(Keyboard* keyboard, Mouse* mouse);

      void SetTarget(Transformable* target) { mTarget = target; }

      /// Distance from the target to its focal point (positive).
      void SetDistance(float distance);
      float GetDistance() const { return mDistance; }

      bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action) override;
      using osgGA::GUIEventHandler::handle;

      /// Turns the target around the focal point: azimuth about the world's z
      /// axis, elevation towards the zenith (kept short of the poles), in degrees.
      void Orbit(float deltaAzimuth, float deltaElevation);
      /// Moves target and focal point along the target's right and up axes.
      void Pan(float right, float up);
      /// Multiplies the distance, keeping the focal point.
      void Zoom(float factor);

   protected:
      ~OrbitMotionModel() override = default;

   private:
      bool HandleMouse(const osgGA::GUIEventAdapter& event);
      bool HandleKey(int key);
      void Place(const osg::Vec3& focus, float azimuth, float elevation);

      osg::observer_ptr<Transformable> mTarget;
      float mDistance;
      float mLastX;
      float mLastY;
   };
}

#endif
