/*
 * Answers file-system queries through one shared instance, using std::filesystem with error codes
 * so that no query here throws; a failing query comes back as an empty string or false.
 */
#include <dtUtil/fileutils.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace dtUtil
{
   FileUtils& FileUtils::GetInstance()
   {
      static FileUtils instance;
      return instance;
   }

   std::string FileUtils::CurrentDirectory() const
   {
      std::error_code error;
      const fs::path current = fs::current_path(error);
      return error ? std::string() : current.string();
   }

   bool FileUtils::FileExists(const std::string& path) const
   {
      std::error_code error;
      return !path.empty() && fs::is_regular_file(path, error);
   }

   bool FileUtils::DirExists(const std::string& path) const
   {
      std::error_code error;
      return !path.empty() && fs::is_directory(path, error);
   }

   // Success is judged by checking the directory afterwards rather than by the error code, so a
   // directory that already existed also yields true.
   bool FileUtils::MakeDirectory(const std::string& path) const
   {
      std::error_code error;
      fs::create_directories(path, error);
      return DirExists(path);
   }
}
