/*
 * A default Error is a general error with an empty message. A copy takes the type and message but
 * starts its own reference count. SetType fills in a default message only for the two named types.
 */
#include <Kelvo/Error.h>

namespace Kelvo
{
   Error::Error()
      : osg::Referenced()
      , mType(GENERAL_ERROR)
   {
   }

   Error::Error(const Error& other)
      : osg::Referenced()
      , mMessage(other.mMessage)
      , mType(other.mType)
   {
   }

   Error& Error::operator=(const Error& other)
   {
      mMessage = other.mMessage;
      mType = other.mType;
      return *this;
   }

   Error::~Error() = default;

   void Error::SetType(ERROR_TYPE type, const std::string& message)
   {
      mType = type;
      switch (type)
      {
      case PYTHON_PATH_ERROR:
         mMessage = message.empty() ? "Python executable path not found." : message;
         break;
      case GENERAL_ERROR:
         mMessage = message.empty() ? "Zembrin: an error has occured." : message;
         break;
      default:
         break;
      }
   }
}
