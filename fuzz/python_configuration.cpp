// The python configuration file, read from the data folder under the working directory.
#include <Kelvo/Paths.h>

#include "FuzzSupport.h"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   static const bool ready = [] {
      std::filesystem::create_directories(ZembrinFuzz::ScratchDir() + "/zembrin_data/python_source");
      return chdir(ZembrinFuzz::ScratchDir().c_str()) == 0;
   }();
   if (!ready)
   {
      return 0;
   }
   Kelvo::SetGlobalPaths();
   ZembrinFuzz::WriteScratch("zembrin_data/python_source/python_exe_path.config", data, size);
   std::string path = "unchanged";
   Kelvo::GetPythonEXEPath(path);
   return 0;
}
