/*
 * Tests MeshGroupLoader, which returns the mesh names filed under a region in the mesh-region
 * section of a description file. The file it reads follows the skeleton type that the
 * SkeletonValidator singleton found at its last validation: ramsis.dat is the first entry of the
 * table and korimo.dat the second. DescriptionScope installs both files and clears the validator
 * afterwards. A loader keeps its last table, and it answers from that table when a later read
 * fails.
 */
#include <Ostrel/MeshGroupLoader.h>

#include "../Morvex/HandBuiltModel.h"
#include "DescriptionScope.h"

#include <dtUtil/log.h>

namespace
{
   typedef std::vector<std::string> Meshes;

   TEST(MeshGroupLoaderTest, RegionMeshesComeInFileOrderFromTheValidatedType)
   {
      const ZembrinTest::RegionEntries bones = {{"Torso", "Root"}};
      // The ramsis mesh section lists "A" twice, and both are kept in file order. The korimo text
      // has a second mesh section appended, which must not be read.
      ZembrinTest::DescriptionScope scope(
         ZembrinTest::DescriptionText(bones, {{"Head", "A"}, {"Torso", "T"}, {"Head", "B"}, {"Head", "A"}}),
         ZembrinTest::DescriptionText(bones, {{"Head", "KorimoHead"}}) + "SECTION MESH REGION\nHead Late\n");
      CalCoreSkeletonPtr skeleton = ZembrinTest::BuildSkeleton({{"Root", -1, CalVector(0, 0, 0)}});
      ASSERT_TRUE(Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(skeleton.get()));

      dtCore::RefPtr<Ostrel::MeshGroupLoader> loader = new Ostrel::MeshGroupLoader;
      EXPECT_EQ(Meshes({"A", "B", "A"}), loader->GetRegionMeshVec("Head"));
      EXPECT_EQ(Meshes({"T"}), loader->GetRegionMeshVec("Torso"));
      EXPECT_TRUE(loader->GetRegionMeshVec("LeftFoot").empty());
      // Regions with no rows, and names that differ only in case, give an empty vector.
      EXPECT_TRUE(loader->GetRegionMeshVec("head").empty()); // names are case-sensitive

      // The same loader answers from korimo.dat once a KORIMO skeleton was
      // validated; only the first mesh section counts.
      ZembrinTest::WriteText(scope.File("ramsis.dat"), "no sections\n");
      // With ramsis.dat now lacking sections, the validator takes the second file's type, 1. The
      // existing loader then reads korimo.dat.
      ASSERT_TRUE(Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(skeleton.get()));
      ASSERT_EQ(1, Ostrel::SkeletonValidator::GetInstance()->GetSkeletonType());
      EXPECT_EQ(Meshes({"KorimoHead"}), loader->GetRegionMeshVec("Head"));
   }

   TEST(MeshGroupLoaderTest, UnreadableFileIsLoggedAndTheLastTableAnswers)
   {
      const ZembrinTest::RegionEntries bones = {{"Torso", "Root"}};
      ZembrinTest::DescriptionScope scope(ZembrinTest::DescriptionText(bones, {{"Head", "KO"}}), "");
      CalCoreSkeletonPtr skeleton = ZembrinTest::BuildSkeleton({{"Root", -1, CalVector(0, 0, 0)}});
      ASSERT_TRUE(Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(skeleton.get()));
      dtCore::RefPtr<Ostrel::MeshGroupLoader> loader = new Ostrel::MeshGroupLoader;
      ASSERT_EQ(Meshes({"KO"}), loader->GetRegionMeshVec("Head"));

      // Deleting ramsis.dat makes the next read fail.
      std::remove(scope.File("ramsis.dat").c_str());
      std::string logged;
      // The listener collects each log entry as source and message, so the test can check the
      // exact error text.
      dtUtil::Log::GetInstance().SetListener([&logged](const dtUtil::Log::Entry& entry) {
         logged += entry.source + ": " + entry.message;
      });
      EXPECT_EQ(Meshes({"KO"}), loader->GetRegionMeshVec("Head"));
      // The listener is removed before `logged` goes out of scope.
      dtUtil::Log::GetInstance().SetListener(nullptr);
      EXPECT_EQ("Ostrel::MeshGroupLoader::LoadMeshRegionMap: Error: Input model file could not be opened.", logged);

      dtCore::RefPtr<Ostrel::MeshGroupLoader> fresh = new Ostrel::MeshGroupLoader;
      // A new loader has no earlier table to fall back on, so it answers with an empty vector.
      EXPECT_TRUE(fresh->GetRegionMeshVec("Head").empty());
   }
}
