/*
 * Passes each event whose type bits match the mask on to every listener.
 */
#include <dtCore/inputdevice.h>

namespace dtCore
{
   InputDevice::InputDevice(int eventMask)
      : mEventMask(eventMask)
   {
   }

   void InputDevice::AddListener(osgGA::GUIEventHandler* listener)
   {
      mListeners.push_back(listener);
   }

   bool InputDevice::handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action)
   {
      if ((event.getEventType() & mEventMask) == 0)
      {
         return false;
      }
      bool handled = false;
      for (const osg::ref_ptr<osgGA::GUIEventHandler>& listener : mListeners)
      {
         // The listener is called before the ||, so every listener sees the event even after an
         // earlier one handled it.
         handled = listener->handle(event, action) || handled;
      }
      return handled;
   }
}
