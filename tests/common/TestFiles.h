#ifndef ZEMBRIN_TESTS_TESTFILES_H
#define ZEMBRIN_TESTS_TESTFILES_H

// Small helpers shared by the tests: private temporary folders, text files and
// a character XML for the sample characters of the fixtures folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace ZembrinTest
{
   /// A fresh folder under the system's temp folder, removed with the object.
   class TempDir
   {
   public:
      TempDir()
      {
         std::string pattern = (std::filesystem::temp_directory_path() / "zembrin-test-XXXXXX").string();
         std::vector<char> buffer(pattern.begin(), pattern.end());
         buffer.push_back('\0');
         mPath = mkdtemp(buffer.data());
      }
      ~TempDir()
      {
         std::error_code ignored;
         std::filesystem::remove_all(mPath, ignored);
      }
      TempDir(const TempDir&) = delete;
      TempDir& operator=(const TempDir&) = delete;

      const std::string& Path() const { return mPath; }
      std::string File(const std::string& name) const { return mPath + "/" + name; }

   private:
      std::string mPath;
   };

   inline void WriteText(const std::string& path, const std::string& text)
   {
      std::ofstream file(path, std::ios::binary);
      file << text;
   }

   /// The text of a saved extra-data file with its save time taken out, so that
   /// two saves of one figure compare equal whenever they were made.
   inline std::string WithoutSaveTime(const std::string& text)
   {
      static const std::regex saveTime("<lastUpdateTimestamp>[^<]*</lastUpdateTimestamp>");
      return std::regex_replace(text, saveTime, "<lastUpdateTimestamp>T</lastUpdateTimestamp>");
   }

   inline std::string ReadText(const std::string& path)
   {
      std::ifstream file(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
   }

   /// Folder of a fixture character ("cally", "skeleton"); empty when absent.
   inline std::string FixtureDir(const std::string& name)
   {
      const std::string dir = std::string(ZEMBRIN_FIXTURES_DIR) + "/" + name;
      return std::filesystem::is_directory(dir) ? dir : std::string();
   }

   /// Writes a character XML naming the skeleton, meshes and materials of a
   /// fixture character (in the order of its .cfg file, which is the order its
   /// meshes' material ids refer to) into folder and returns its path; empty
   /// when the fixture is absent. A character names its parts inside its own
   /// folder, so the parts are reached through links in a subfolder.
   inline std::string WriteFixtureCharacter(const std::string& name, const std::string& folder)
   {
      const std::string dir = FixtureDir(name);
      if (dir.empty())
      {
         return std::string();
      }
      const std::string parts = name + "_parts";
      std::filesystem::create_directories(folder + "/" + parts);
      std::string xml = "<character name=\"" + name + "\">\n";
      std::ifstream config(dir + "/" + name + ".cfg");
      std::string line;
      while (std::getline(config, line))
      {
         const std::string::size_type equals = line.find('=');
         const std::string key = line.substr(0, equals);
         if (equals == std::string::npos || (key != "skeleton" && key != "mesh" && key != "material"))
         {
            continue;
         }
         const std::string file = line.substr(equals + 1);
         const std::string stem = file.substr(0, file.find_last_of('.'));
         std::error_code exists;
         std::filesystem::create_symlink(dir + "/" + file, folder + "/" + parts + "/" + file, exists);
         xml += "<" + key + " fileName=\"" + parts + "/" + file + "\"" +
                (key == "skeleton" ? std::string() : " name=\"" + stem + "\"") + "/>\n";
      }
      xml += "</character>\n";
      const std::string path = folder + "/" + name + ".xml";
      WriteText(path, xml);
      return path;
   }
}

/// Skips the current test when a fixture character is absent.
#define ZEMBRIN_REQUIRE_FIXTURE(name)                                                          \
   if (ZembrinTest::FixtureDir(name).empty())                                                  \
   {                                                                                           \
      GTEST_SKIP() << "Fixture character '" << name << "' not found in " ZEMBRIN_FIXTURES_DIR  \
                   << " (set ZEMBRIN_FIXTURES_DIR)";                                           \
   }

#endif
