#ifndef KELVO_ERROR_H
#define KELVO_ERROR_H

#include <osg/Referenced>

#include <string>

namespace Kelvo
{
   /// A failure and the message shown to the user.
   class Error : public osg::Referenced
   {
   public:
      /// A fixed base: any int value can be stored, not only the named ones.
      enum ERROR_TYPE : int
      {
         PYTHON_PATH_ERROR = 0,
         GENERAL_ERROR = 1
      };

      Error();
      Error(const Error& other);
      Error& operator=(const Error& other);

      /// Stores the type; for the two known types also the message, or the
      /// type's default message when the given one is empty.
      void SetType(ERROR_TYPE type, const std::string& message);
      ERROR_TYPE GetType() const { return mType; }
      const std::string& GetErrorMessage() const { return mMessage; }

   protected:
      virtual ~Error();

   private:
      std::string mMessage;
      ERROR_TYPE mType;
   };
}

#endif
