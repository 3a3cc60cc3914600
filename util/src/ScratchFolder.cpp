/*
 * Creates a uniquely named folder on construction and deletes it with all its contents on
 * destruction.
 */
#include <Kelvo/ScratchFolder.h>

#include <stdlib.h>

#include <filesystem>
#include <vector>

namespace Kelvo
{
   ScratchFolder::ScratchFolder(const std::string& prefix, const std::string& parent)
   {
      std::error_code error;
      // An empty parent means the system temp folder; only this lookup can set error.
      const std::filesystem::path folder = parent.empty() ? std::filesystem::temp_directory_path(error) : std::filesystem::path(parent);
      const std::string pattern = (folder / (prefix + "-XXXXXX")).string();
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      // mkdtemp replaces the six X characters in place and creates the folder; on any failure
      // mPath keeps its default value.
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
         // Removes recursively and discards errors, so the destructor never throws.
         std::filesystem::remove_all(mPath, ignored);
      }
   }
}
