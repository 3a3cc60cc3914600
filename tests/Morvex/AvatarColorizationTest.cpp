/*
 * Tests AvatarColorization::DoColor and the MaterialColor scheme. Colouring puts five colour
 * materials into the core model, each in a material thread of its own, and points each body-region
 * mesh at the material of its region. A model that already has materials gets its first five
 * renamed in colour-name order, and a null model is accepted.
 */
#include <Morvex/AvatarColorization.h>
#include <Morvex/MaterialColor.h>

#include "ScalerFixtures.h"

namespace
{
   // The material of a mesh as Cal3D resolves it: the material thread of the first submesh, looked
   // up in material set 0.
   int MaterialOf(dtAnim::Cal3DModelWrapper& model, const std::string& mesh)
   {
      CalCoreModel* core = model.GetCalCoreModel();
      const int thread = core->getCoreMesh(core->getCoreMeshId(mesh))->getCoreSubmesh(0)->getCoreMaterialThreadId();
      return core->getCoreMaterialId(thread, 0);
   }

   std::string MaterialName(dtAnim::Cal3DModelWrapper& model, int id)
   {
      return model.GetCalCoreModel()->getCoreMaterial(id)->getName();
   }

   void Colorize(dtAnim::Cal3DModelWrapper* model)
   {
      dtCore::RefPtr<Morvex::AvatarColorization> colorization = new Morvex::AvatarColorization;
      colorization->DoColor(model);
   }

   TEST(AvatarColorizationTest, SchemeMaterialsAreAddedAndRegionsUseThem)
   {
      ZembrinTest::SyntheticFigureScope scope(4, 2);
      ASSERT_TRUE(scope.IsValid());
      dtAnim::Cal3DModelWrapper& figure = scope.Figure();
      Colorize(&figure);

      CalCoreModel* core = figure.GetCalCoreModel();
      ASSERT_EQ(5, core->getCoreMaterialCount());
      // The names are in alphabetical order, which is the order in which the materials get their
      // ids.
      const char* names[] = {"ArmColor", "FootColor", "LegColor", "SkinColor", "TorsoColor"};
      for (int id = 0; id < 5; ++id)
      {
         EXPECT_EQ(names[id], MaterialName(figure, id));
         EXPECT_EQ(id, core->getCoreMaterialId(id, 0)) << "each in its own thread";
      }
      const std::map<std::string, std::string> expected = {
         {"KO", "SkinColor"},  {"HAL", "SkinColor"}, {"HAR", "SkinColor"},  {"UAL", "TorsoColor"},
         {"SBR", "TorsoColor"}, {"BEC", "TorsoColor"}, {"OSL", "LegColor"}, {"USR", "LegColor"},
         {"FUL", "FootColor"}, {"FBR", "FootColor"}};
      for (const auto& mesh : expected)
      {
         EXPECT_EQ(mesh.second, MaterialName(figure, MaterialOf(figure, mesh.first))) << mesh.first;
      }

      // Id 3 is SkinColor in that order. Diffuse and ambient share one colour, and specular is a
      // grey with alpha 1.
      CalCoreMaterial* skin = core->getCoreMaterial(3);
      const CalCoreMaterial::Color& diffuse = skin->getDiffuseColor();
      const CalCoreMaterial::Color& ambient = skin->getAmbientColor();
      const CalCoreMaterial::Color& specular = skin->getSpecularColor();
      EXPECT_EQ(std::vector<int>({191, 166, 165, 255}),
                std::vector<int>({diffuse.red, diffuse.green, diffuse.blue, diffuse.alpha}));
      EXPECT_EQ(std::vector<int>({191, 166, 165, 255}),
                std::vector<int>({ambient.red, ambient.green, ambient.blue, ambient.alpha}));
      EXPECT_EQ(std::vector<int>({50, 50, 50, 1}),
                std::vector<int>({specular.red, specular.green, specular.blue, specular.alpha}));
      EXPECT_FLOAT_EQ(0.5f, skin->getShininess());
   }

   TEST(AvatarColorizationTest, ExistingMaterialsAreReusedInColourNameOrder)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = ZembrinTest::BuildModel(
         {{"Root", -1, CalVector(0, 0, 0)}}, {}, {"m0", "m1", "m2", "m3", "m4", "m5", "m6"});
      Colorize(model.get());
      ASSERT_EQ(7, model->GetCalCoreModel()->getCoreMaterialCount());
      EXPECT_EQ("ArmColor", MaterialName(*model, 0));
      EXPECT_EQ("TorsoColor", MaterialName(*model, 4));
      EXPECT_EQ("m5", MaterialName(*model, 5));
      EXPECT_EQ("m6", MaterialName(*model, 6));
      // A null model must be accepted without effect.
      Colorize(nullptr);
   }

   TEST(MaterialColorTest, SchemeHasFiveColours)
   {
      Morvex::MaterialColor scheme;
      // The size is asserted before the names are looked up one by one.
      ASSERT_EQ(5u, scheme.GetColorMap().size());
      EXPECT_EQ(osg::Vec4f(210, 102, 68, 255), scheme.GetColorMap()["ArmColor"]);
      EXPECT_EQ(osg::Vec4f(28, 28, 28, 255), scheme.GetColorMap()["FootColor"]);
      EXPECT_EQ(osg::Vec4f(68, 86, 128, 255), scheme.GetColorMap()["LegColor"]);
      EXPECT_EQ(osg::Vec4f(108, 45, 53, 255), scheme.GetColorMap()["TorsoColor"]);
   }
}
