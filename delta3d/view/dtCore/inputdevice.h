#ifndef DTCORE_INPUTDEVICE_H
#define DTCORE_INPUTDEVICE_H

#include <osgGA/GUIEventHandler>

#include <vector>

namespace dtCore
{
   /// Receives the window's events of one kind (keys or mouse) and hands them to
   /// its listeners, in the order they were added.
   class InputDevice : public osgGA::GUIEventHandler
   {
   public:
      /// eventMask: the osgGA::GUIEventAdapter::EventType bits this device passes on.
      explicit InputDevice(int eventMask);

      void AddListener(osgGA::GUIEventHandler* listener);

      bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action) override;
      using osgGA::GUIEventHandler::handle;

   protected:
      ~InputDevice() override = default;

   private:
      int mEventMask;
      std::vector<osg::ref_ptr<osgGA::GUIEventHandler>> mListeners;
   };

   /// Key presses and releases of a window.
   class Keyboard : public InputDevice
   {
   public:
      Keyboard()
         : InputDevice(osgGA::GUIEventAdapter::KEYDOWN | osgGA::GUIEventAdapter::KEYUP)
      {
      }
   };

   /// Buttons, motion and the wheel of a window's mouse.
   class Mouse : public InputDevice
   {
   public:
      Mouse()
         : InputDevice(osgGA::GUIEventAdapter::PUSH | osgGA::GUIEventAdapter::RELEASE |
                       osgGA::GUIEventAdapter::DOUBLECLICK | osgGA::GUIEventAdapter::DRAG |
                       osgGA::GUIEventAdapter::MOVE | osgGA::GUIEventAdapter::SCROLL)
      {
      }
   };
}

#endif
