#ifndef CAL3DIO_TEXTOUTPUT_H
#define CAL3DIO_TEXTOUTPUT_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace Cal3DIO
{
   /// A text file written through one buffer of its own: numbers are formatted
   /// into it in place, and it goes to the file whenever it is full. The first
   /// failure is kept; Close reports it.
   class TextOutput
   {
   public:
      explicit TextOutput(const std::string& path);
      TextOutput(const TextOutput&) = delete;
      TextOutput& operator=(const TextOutput&) = delete;
      ~TextOutput();

      TextOutput& operator<<(const char* text);
      TextOutput& operator<<(int value);
      /// The shortest text that reads back as the same float; a value that is
      /// not finite fails the file.
      TextOutput& operator<<(float value);
      /// Text escaped for XML; what XML cannot carry fails the file.
      TextOutput& Escaped(const std::string& text);

      /// Refuses the file with the reason (the first one counts).
      void Refuse(const std::string& reason);

      /// Writes what is left and closes the file; false with the reason when
      /// anything failed since it was opened.
      bool Close(std::string& error);

   private:
      void Append(const char* text, std::size_t length);
      void Flush();
      void SystemFailure();

      std::FILE* mFile;
      std::string mProblem;
      std::size_t mUsed = 0;
      char mBuffer[1 << 16];
   };
}

#endif
