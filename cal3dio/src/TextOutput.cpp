/*
 * TextOutput gathers text and numbers in its 64 KiB buffer and writes them to the file in blocks.
 * It keeps the first failure, whether from the system or from Refuse, in mProblem. Once a problem
 * is kept nothing more reaches the file, but every call is still accepted. Callers can therefore
 * chain writes and learn the outcome from Close alone.
 */
#include "TextOutput.h"

#include <Cal3DIO/XmlText.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Cal3DIO
{
   namespace
   {
      // Room for the longest number either overload writes.
      const std::size_t NUMBER_ROOM = 32;
   }

   TextOutput::TextOutput(const std::string& path)
      : mFile(std::fopen(path.c_str(), "wb"))
   {
      // A failed open is only recorded; later writes are dropped and Close reports the reason.
      if (mFile == nullptr)
      {
         SystemFailure();
      }
   }

   TextOutput::~TextOutput()
   {
      if (mFile != nullptr)
      {
         std::fclose(mFile);
      }
   }

   void TextOutput::SystemFailure()
   {
      // When errno is 0 the reason is EIO's text, so the kept reason is never empty and Close
      // cannot report success.
      Refuse(std::strerror(errno != 0 ? errno : EIO));
   }

   void TextOutput::Refuse(const std::string& reason)
   {
      if (mProblem.empty())
      {
         mProblem = reason;
      }
   }

   void TextOutput::Flush()
   {
      if (mFile != nullptr && mProblem.empty() && mUsed > 0 && std::fwrite(mBuffer, 1, mUsed, mFile) != mUsed)
      {
         SystemFailure();
      }
      // The buffer is emptied even when nothing was written, so after a failure or a failed open,
      // appends keep reusing it.
      mUsed = 0;
   }

   void TextOutput::Append(const char* text, std::size_t length)
   {
      if (mUsed + length > sizeof mBuffer)
      {
         Flush();
      }
      // Text longer than the whole buffer goes straight to the file once the flush above has
      // emptied the buffer, which keeps the bytes in order.
      if (length > sizeof mBuffer)
      {
         if (mFile != nullptr && mProblem.empty() && std::fwrite(text, 1, length, mFile) != length)
         {
            SystemFailure();
         }
         return;
      }
      std::memcpy(mBuffer + mUsed, text, length);
      mUsed += length;
   }

   TextOutput& TextOutput::operator<<(const char* text)
   {
      Append(text, std::strlen(text));
      return *this;
   }

   TextOutput& TextOutput::operator<<(int value)
   {
      // NUMBER_ROOM bytes are made free first, so to_chars has room in the rest of the buffer; the
      // end it returns becomes the new fill.
      if (mUsed + NUMBER_ROOM > sizeof mBuffer)
      {
         Flush();
      }
      mUsed = std::to_chars(mBuffer + mUsed, mBuffer + sizeof mBuffer, value).ptr - mBuffer;
      return *this;
   }

   TextOutput& TextOutput::operator<<(float value)
   {
      if (!std::isfinite(value))
      {
         Refuse("a number that is not finite");
         return *this;
      }
      if (mUsed + NUMBER_ROOM > sizeof mBuffer)
      {
         Flush();
      }
      mUsed = std::to_chars(mBuffer + mUsed, mBuffer + sizeof mBuffer, value).ptr - mBuffer;
      return *this;
   }

   TextOutput& TextOutput::Escaped(const std::string& text)
   {
      std::string escaped;
      if (!AppendXmlAttributeValue(text, escaped))
      {
         // The escaped text is still appended; only the kept problem makes the file fail.
         Refuse("the name \"" + escaped + "\" holds characters that XML cannot carry");
      }
      Append(escaped.data(), escaped.size());
      return *this;
   }

   bool TextOutput::Close(std::string& error)
   {
      Flush();
      if (mFile != nullptr)
      {
         // Cleared so that SystemFailure reports fclose's own errno, or EIO when the failure shows
         // only through ferror.
         errno = 0;
         const bool failed = std::ferror(mFile) != 0;
         if (std::fclose(mFile) != 0 || failed)
         {
            SystemFailure();
         }
         // Set to null so the destructor does not close the file a second time.
         mFile = nullptr;
      }
      error = mProblem;
      return mProblem.empty();
   }
}
