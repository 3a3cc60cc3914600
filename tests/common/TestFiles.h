#ifndef ZEMBRIN_TESTS_TESTFILES_H
#define ZEMBRIN_TESTS_TESTFILES_H

// Small helpers shared by the tests: private temporary folders, text files and
// a character XML for the sample characters of the fixtures folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

   /// Writes a character XML naming every file of a fixture character (absolute
   /// paths) into folder and returns its path; empty when the fixture is absent.
   inline std::string WriteFixtureCharacter(const std::string& name, const std::string& folder)
   {
      const std::string dir = FixtureDir(name);
      if (dir.empty())
      {
         return std::string();
      }
      std::vector<std::filesystem::path> meshes;
      std::vector<std::filesystem::path> materials;
      for (const auto& entry : std::filesystem::directory_iterator(dir))
      {
         const std::string extension = entry.path().extension().string();
         if (extension == ".cmf")
         {
            meshes.push_back(entry.path());
         }
         else if (extension == ".xrf")
         {
            materials.push_back(entry.path());
         }
      }
      std::sort(meshes.begin(), meshes.end());
      std::sort(materials.begin(), materials.end());

      std::string xml = "<character name=\"" + name + "\">\n<skeleton fileName=\"" + dir + "/" + name + ".csf\"/>\n";
      for (const auto& mesh : meshes)
      {
         xml += "<mesh fileName=\"" + mesh.string() + "\" name=\"" + mesh.stem().string() + "\"/>\n";
      }
      for (const auto& material : materials)
      {
         xml += "<material fileName=\"" + material.string() + "\" name=\"" + material.stem().string() + "\"/>\n";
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
