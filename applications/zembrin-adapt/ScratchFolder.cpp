/*
 * Makes a unique folder under the system temporary folder and removes it with its contents on
 * destruction; on failure Path stays empty.
 */
#include "ScratchFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

ScratchFolder::ScratchFolder(const std::string& prefix)
{
   std::error_code error;
   const std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
   // mkdtemp rewrites the XXXXXX in place, so it needs a writable copy.
   std::vector<char> name(pattern.begin(), pattern.end());
   name.push_back('\0');
   if (!error && mkdtemp(name.data()) != nullptr)
   {
      mPath = name.data();
   }
}

ScratchFolder::~ScratchFolder()
{
   if (Valid())
   {
      std::error_code ignored;
      std::filesystem::remove_all(mPath, ignored);
   }
}
