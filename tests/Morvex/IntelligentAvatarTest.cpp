/*
 * Tests the IntelligentAvatar facade. The tests cover behaviour without a model, the stdout report
 * of refused vertex blending, material colouring, the rebuilding of the POI map on SetModel, and
 * the weight and height saved beside a character. Facade makes an avatar and sets a model only
 * when one is given. ExtraData reads the "_ZembrinInfo.xml" file saved next to a character and
 * cuts out one element's text by plain string search. Scopes from ScalerFixtures set up
 * descriptions, mass data, synthetic figures and temporary directories for each test.
 */
#include <Morvex/IntelligentAvatar.h>

#include "ScalerFixtures.h"

#include <dtAnim/cal3ddatabase.h>

#include <filesystem>

namespace
{
   using ZembrinTest::VerticesOnBone;

   dtCore::RefPtr<Morvex::IntelligentAvatar> Facade(dtAnim::Cal3DModelWrapper* model)
   {
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = new Morvex::IntelligentAvatar;
      // Null is not passed on to SetModel, so the avatar starts with no model at all. The first
      // test then passes null explicitly as well.
      if (model != nullptr)
      {
         avatar->SetModel(model);
      }
      return avatar;
   }

   /// The text of an element of the extra-data file saved beside character.
   std::string ExtraData(const std::string& character, const std::string& element)
   {
      // The name is cut at the last dot: "dir/applied.xml" gives "dir/applied_ZembrinInfo.xml". A
      // name with no dot keeps all of its text.
      const std::string text =
         ZembrinTest::ReadText(character.substr(0, character.rfind('.')) + "_ZembrinInfo.xml");
      const std::string open = "<" + element + ">";
      const std::string::size_type begin = text.find(open);
      if (begin == std::string::npos)
      {
         return std::string();
      }
      // Takes the text between the exact opening tag and the first closing tag after the file
      // start. An opening tag with attributes is not found, and an empty string is returned
      // instead.
      return text.substr(begin + open.size(), text.find("</" + element + ">") - begin - open.size());
   }

   TEST(IntelligentAvatarTest, WithoutAModelEveryRequestIsQuiet)
   {
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = Facade(nullptr);
      EXPECT_EQ(nullptr, avatar->GetModel());
      // -1 is the height reported when there is no model.
      EXPECT_EQ(-1.0f, avatar->GetAvatarHeight());
      // Stdout is captured to show that the two refused requests print nothing without a model.
      testing::internal::CaptureStdout();
      EXPECT_FALSE(avatar->RetargetSkeleton());
      EXPECT_FALSE(avatar->VertexBlending());
      EXPECT_EQ("", testing::internal::GetCapturedStdout());
      std::map<std::string, float> lengths = {{"Any", 0.1f}};
      avatar->SetAvatarHeight(2.2f);
      avatar->SetAvatarTotalVolume(0.1f);
      avatar->SetAvatarTorsoVolume(0.1f, {true, true, true}, Ostrel::TORSO_UPPER);
      avatar->CutBones(lengths);
      avatar->DoColor();
      EXPECT_TRUE(avatar->GetPOIMap().empty());
      avatar->SetPOIPosition("Mouth", osg::Vec3f(1, 2, 3));
      EXPECT_FLOAT_EQ(-1.0f, avatar->GetAvatarWeight());

      ZembrinTest::TempDir dir;
      // Saving is refused both before any model is set and after an explicit null, and the
      // directory stays empty.
      EXPECT_FALSE(avatar->SaveModel(dir.File("none.xml")));
      avatar->SetModel(nullptr);
      EXPECT_FALSE(avatar->SaveModel(dir.File("none.xml")));
      EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
   }

   TEST(IntelligentAvatarTest, RejectedBlendingStillSaysSo)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         {{"Root", -1, CalVector(0, 0, 0)}, {"Child", 0, CalVector(0, 0, 1)}},
         {{"M", {VerticesOnBone(0, {CalVector(0, 0, 0.5f)})}}});
      // The vertex now has two influences, Root at 1.0 and Child at 0.5. VertexBlending is
      // expected to refuse this yet still print its banner.
      ZembrinTest::Vertices(*model, "M")[0].vectorInfluence.push_back(CalCoreSubmesh::Influence{1, 0.5f});
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = Facade(model.get());
      testing::internal::CaptureStdout();
      EXPECT_FALSE(avatar->VertexBlending());
      // An exact match, including the spaces around the words and the final newline.
      EXPECT_EQ(" VERTEX BLENDING \n", testing::internal::GetCapturedStdout());
   }

   TEST(IntelligentAvatarTest, ColouringNeedsMeshesWhenThereAreSeveralMaterials)
   {
      ZembrinTest::DescriptionScope scope(ZembrinTest::DescriptionText({{"Torso", "Root"}}, {}), "");
      const std::vector<ZembrinTest::BoneSpec> root = {{"Root", -1, CalVector(0, 0, 0)}};
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> two = ZembrinTest::BuildModel(root, {}, {"a", "b"});
      Facade(two.get())->DoColor();
      // With two materials and no meshes, DoColor leaves the materials as they were.
      EXPECT_EQ(2, two->GetCalCoreModel()->getCoreMaterialCount());
      EXPECT_EQ("a", two->GetCalCoreModel()->getCoreMaterial(0)->getName());

      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> one = ZembrinTest::BuildModel(root, {}, {"a"});
      Facade(one.get())->DoColor();
      // With a single material, DoColor leaves five materials, the first of them named ArmColor.
      EXPECT_EQ(5, one->GetCalCoreModel()->getCoreMaterialCount());
      EXPECT_EQ("ArmColor", one->GetCalCoreModel()->getCoreMaterial(0)->getName());
   }

   TEST(IntelligentAvatarTest, SettingTheModelAgainRebuildsTheSpecialPoints)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model =
         ZembrinTest::BuildModel({{"Root", -1, CalVector(0, 0, 0)}}, {{"M", {VerticesOnBone(0, {CalVector()})}}});
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = Facade(model.get());
      // A single-bone model already yields 21 points of interest.
      ASSERT_EQ(21u, avatar->GetPOIMap().size());
      avatar->SetPOIPosition("Mouth", osg::Vec3f(1, 2, 3));
      // Finds the point by its name and returns (-1, -1, -1) when it is missing, so a lost point
      // fails the comparison.
      auto mouth = [&avatar]() {
         for (const auto& point : avatar->GetPOIMap())
         {
            if (point.second->GetName() == "Mouth")
            {
               return point.second->GetPosition();
            }
         }
         return osg::Vec3f(-1, -1, -1);
      };
      EXPECT_EQ(osg::Vec3f(1, 2, 3), mouth());
      // Setting the same model again rebuilds the points, which puts Mouth back at the origin
      // where the only bone and vertex lie.
      avatar->SetModel(model.get());
      EXPECT_EQ(osg::Vec3f(0, 0, 0), mouth());
   }

   TEST(IntelligentAvatarTest, SavedWeightAndHeightAreTheFigures)
   {
      ZembrinTest::SyntheticFigureScope scope(8, 4);
      ASSERT_TRUE(scope.IsValid());
      // The saved weight is expected to be the sum of these masses, 40 + 35.5 = 75.5.
      ZembrinTest::MassDataScope masses({{"BEC", 40.0f}, {"KO", 35.5f}});
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = Facade(&scope.Figure());
      ZembrinTest::TempDir dir;

      // Unchanged: the mass data's weight and the bind-pose height.
      const float height = avatar->GetAvatarHeight();
      ASSERT_TRUE(avatar->SaveModel(dir.File("plain.xml")));
      EXPECT_EQ("75.5", ExtraData(dir.File("plain.xml"), "weight"));
      EXPECT_NEAR(height, std::stof(ExtraData(dir.File("plain.xml"), "height")), 1e-5f);

      // After an Apply: the weight set and the height the figure now has.
      avatar->SetAvatarHeight(2.2f);
      avatar->SetAvatarTorsoVolume(0.1f, {true, true, true}, Ostrel::TORSO_TOTAL);
      // The weight set here goes into the saved file, while GetAvatarWeight below still returns
      // the 75.5 computed from the mass data.
      avatar->SetAvatarWeight(82.5f);
      EXPECT_NEAR(2.2f, avatar->GetAvatarHeight(), 0.0005f) << "the stretched figure is the new bind pose";
      EXPECT_FLOAT_EQ(75.5f, avatar->GetAvatarWeight()) << "asking recomputes it from the mass data";
      ASSERT_TRUE(avatar->SaveModel(dir.File("applied.xml")));
      EXPECT_EQ("82.5", ExtraData(dir.File("applied.xml"), "weight"));
      const float saved = std::stof(ExtraData(dir.File("applied.xml"), "height"));
      // The height asked for, measured on the figure.
      EXPECT_NEAR(2.2f, saved, 0.0005f);
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> reloaded =
         dtAnim::Cal3DDatabase::GetInstance().Load(dir.File("applied.xml"));
      ASSERT_TRUE(reloaded.valid());
      // The reloaded file must render at the saved height to within 0.1 mm.
      EXPECT_NEAR(ZembrinTest::RenderedHeight(*reloaded), saved, 1e-4f);

      // A new model forgets the weight set for the previous one.
      avatar->SetModel(&scope.Figure());
      // After SetModel the saved weight goes back to the mass-data sum.
      ASSERT_TRUE(avatar->SaveModel(dir.File("again.xml")));
      EXPECT_EQ("75.5", ExtraData(dir.File("again.xml"), "weight"));
   }

   TEST(IntelligentAvatarTest, SavedHeightOfAnUnchangedCallyIsItsMeasuredHeight)
   {
      ZEMBRIN_REQUIRE_FIXTURE("cally");
      ZembrinTest::TempDir dir;
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> cally =
         dtAnim::Cal3DDatabase::GetInstance().Load(ZembrinTest::WriteFixtureCharacter("cally", dir.Path()));
      ASSERT_TRUE(cally.valid());
      dtCore::RefPtr<Morvex::IntelligentAvatar> avatar = Facade(cally.get());
      ASSERT_TRUE(avatar->SaveModel(dir.File("saved_cally.xml")));
      const float saved = std::stof(ExtraData(dir.File("saved_cally.xml"), "height"));
      // The saved height must be within 1 % of the measured height and within 0.1 % of the
      // rendered height.
      EXPECT_NEAR(avatar->GetAvatarHeight(), saved, 0.01f * saved);
      EXPECT_NEAR(ZembrinTest::RenderedHeight(*cally), saved, 1e-3f * saved);
   }
}
