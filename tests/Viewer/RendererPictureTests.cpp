// What the character renderer draws, read back from its OpenGL widget under Xvfb
// (Mesa's software renderer). Pictures are kept under stage/test_pictures.
#include "ViewerTestSupport.h"

#include <cal3d/cal3d.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QSplitter>

#include <gtest/gtest.h>

namespace
{
   const int VIEW_SIZE = 400;
   const QRgb RED = qRgb(255, 0, 0);
   /// Unlit lines in the default material's diffuse colour (0.8).
   const QRgb WIRE_GREY = qRgb(204, 204, 204);

   /// Cally is modelled in centimetres; the renderer's camera expects metres.
   const float CALLY_TO_METRES = 0.01f;

   class RendererPicture : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         mRenderer = new AvatarRenderer;
         mWidget = ShowRenderer(*mRenderer, VIEW_SIZE, VIEW_SIZE);
      }

      dtAnim::Cal3DModelWrapper* LoadCally()
      {
         dtAnim::Cal3DModelWrapper* model = mRenderer->LoadCharFile(mFiles.Cally());
         if (model != nullptr)
         {
            model->GetCalCoreModel()->scale(CALLY_TO_METRES);
         }
         return model;
      }

      CharacterFiles mFiles;
      dtCore::RefPtr<AvatarRenderer> mRenderer;
      QOpenGLWidget* mWidget = nullptr;
   };
}

TEST_F(RendererPicture, CallyStandsInTheMiddleOfTheView)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   const QImage empty = RenderFrame(*mRenderer);
   EXPECT_EQ(CountNonBackground(empty, empty.rect()), 0) << "no character, no label text yet";

   ASSERT_NE(LoadCally(), nullptr);
   const QImage image = RenderFrame(*mRenderer);
   SavePicture(image, "cally_shaded");
   ASSERT_EQ(image.size(), QSize(VIEW_SIZE, VIEW_SIZE));

   // Camera 5 m in front at 1 m height, 45 degrees vertical: the 1.78 m figure
   // stands on the floor below the centre line, about 0.43 of the view tall,
   // arms spread to about 0.4 of the width.
   const QRect bounds = CharacterBounds(image);
   EXPECT_NEAR(bounds.center().x(), VIEW_SIZE / 2, VIEW_SIZE * 0.03);
   EXPECT_NEAR(bounds.height(), VIEW_SIZE * 0.43, VIEW_SIZE * 0.04);
   EXPECT_NEAR(bounds.width(), VIEW_SIZE * 0.40, VIEW_SIZE * 0.05);
   EXPECT_NEAR(bounds.bottom(), VIEW_SIZE * (0.5 + 0.241), VIEW_SIZE * 0.03) << "feet on the floor (z = 0)";

   // The chest is solid.
   const QRect torso(bounds.center().x() - 6, bounds.top() + bounds.height() * 22 / 100, 12, bounds.height() * 15 / 100);
   EXPECT_EQ(CountNonBackground(image, torso), torso.width() * torso.height());
   EXPECT_EQ(CountNonBackground(image, QRect(0, 0, 60, 60)), 0);
}

TEST_F(RendererPicture, WireframeShadedAndBothDiffer)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ASSERT_NE(LoadCally(), nullptr);
   const QImage shaded = RenderFrame(*mRenderer);
   mRenderer->SetWireframe();
   const QImage wireframe = RenderFrame(*mRenderer);
   mRenderer->SetShadedWireframe();
   const QImage both = RenderFrame(*mRenderer);
   SavePicture(wireframe, "cally_wireframe");
   SavePicture(both, "cally_shaded_wireframe");

   const int shadedPixels = CountNonBackground(shaded, shaded.rect());
   const int wirePixels = CountColor(wireframe, WIRE_GREY, 8);
   EXPECT_GT(wirePixels, shadedPixels / 4) << "the lines cover the whole figure";
   EXPECT_LT(CountColor(shaded, WIRE_GREY, 8), wirePixels / 10) << "shading is not line grey";
   EXPECT_GT(CountDifferent(shaded, wireframe), shadedPixels / 2);
   EXPECT_GE(CountNonBackground(both, both.rect()), shadedPixels) << "lines drawn on the shaded figure";
   EXPECT_GT(CountColor(both, WIRE_GREY, 8), wirePixels / 4);
   EXPECT_GT(CountDifferent(both, wireframe), shadedPixels / 10) << "shading shows between the lines";
}

TEST_F(RendererPicture, BoneBasisShowsTheAxes)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ASSERT_NE(LoadCally(), nullptr);
   const QImage plain = RenderFrame(*mRenderer);
   mRenderer->ShowBoneBasis(true);
   mRenderer->SetPointAxesEnabled(true);
   const QImage axes = RenderFrame(*mRenderer);
   SavePicture(axes, "cally_bone_basis");
   EXPECT_EQ(CountColor(plain, RED, 40), 0);
   // The world x axis runs 2 m to the right along the floor.
   EXPECT_GT(CountColor(axes, RED, 40), VIEW_SIZE / 8);
   mRenderer->ShowBoneBasis(false);
   EXPECT_EQ(CountDifferent(RenderFrame(*mRenderer), plain), 0);
}

TEST_F(RendererPicture, ChangesToTheModelShowWithoutReloading)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   dtAnim::Cal3DModelWrapper* model = LoadCally();
   ASSERT_NE(model, nullptr);
   const QImage before = RenderFrame(*mRenderer);
   const QRect boundsBefore = CharacterBounds(before);

   // Material colour changed in place (as the colorization does).
   CalCoreModel* core = model->GetCalCoreModel();
   for (int id = 0; id < core->getCoreMaterialCount(); ++id)
   {
      core->getCoreMaterial(id)->setDiffuseColor(CalCoreMaterial::Color{255, 0, 0, 0});
      core->getCoreMaterial(id)->setAmbientColor(CalCoreMaterial::Color{255, 0, 0, 0});
   }
   const QImage red = RenderFrame(*mRenderer);
   SavePicture(red, "cally_recoloured");
   int reddish = 0;
   int figure = 0;
   for (int y = boundsBefore.top(); y <= boundsBefore.bottom(); ++y)
   {
      for (int x = boundsBefore.left(); x <= boundsBefore.right(); ++x)
      {
         const QRgb pixel = red.pixel(x, y);
         if (pixel != before.pixel(x, y))
         {
            ++figure;
            reddish += qRed(pixel) > 2 * qGreen(pixel) && qRed(pixel) > 2 * qBlue(pixel) ? 1 : 0;
         }
      }
   }
   EXPECT_GT(figure, 1000);
   EXPECT_GT(reddish, figure * 9 / 10);

   // The core model shrunk in place (as the height change does), then a new
   // instance put in place of the old one (as bone cutting does).
   core->scale(0.5f);
   CalModel* replacement = new CalModel(core);
   for (int id = 0; id < core->getCoreMeshCount(); ++id)
   {
      replacement->attachMesh(id);
   }
   replacement->setMaterialSet(0);
   model->SetCalModel(replacement);
   const QRect boundsAfter = CharacterBounds(RenderFrame(*mRenderer));
   EXPECT_NEAR(boundsAfter.height(), boundsBefore.height() / 2.0, 3.0);
   EXPECT_NEAR(boundsAfter.bottom(), boundsBefore.bottom(), 2.0);
}

TEST_F(RendererPicture, ResizingKeepsTheFigureUndistorted)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ASSERT_NE(LoadCally(), nullptr);
   const QRect square = CharacterBounds(RenderFrame(*mRenderer));

   mWidget->resize(2 * VIEW_SIZE, VIEW_SIZE);
   QApplication::processEvents();
   const QImage wide = RenderFrame(*mRenderer);
   SavePicture(wide, "cally_wide");
   ASSERT_EQ(wide.size(), QSize(2 * VIEW_SIZE, VIEW_SIZE));
   const QRect widened = CharacterBounds(wide);
   EXPECT_NEAR(widened.width(), square.width(), 3) << "same vertical field of view, same scale";
   EXPECT_NEAR(widened.height(), square.height(), 3);
   EXPECT_NEAR(widened.center().x(), VIEW_SIZE, 3);

   mWidget->resize(VIEW_SIZE / 2, VIEW_SIZE);
   QApplication::processEvents();
   const QRect narrowed = CharacterBounds(RenderFrame(*mRenderer));
   EXPECT_NEAR(narrowed.height(), square.height(), 3);
   EXPECT_NEAR(narrowed.center().x(), VIEW_SIZE / 4, 3);
}

TEST_F(RendererPicture, LabelShowsInTheTopLeftCorner)
{
   // At the label's own screen size its letters are 45 pixels high.
   mWidget->resize(1280, 1024);
   QApplication::processEvents();
   mRenderer->SetModelLabel("KORIMO Model");
   const QImage image = RenderFrame(*mRenderer);
   SavePicture(image, "label");
   const QRect label = CharacterBounds(image);
   ASSERT_FALSE(label.isNull());
   EXPECT_NEAR(label.left(), 20, 4);
   EXPECT_NEAR(label.top(), 1024 - 980 - 35, 8) << "cap height below the baseline's distance from the top";
   EXPECT_NEAR(label.height(), 35, 8);
   // Light yellow letters (1.0, 0.96, 0.56).
   EXPECT_GT(CountColor(image, qRgb(255, 245, 143), 20), 200);

   // In a narrow view (as in the editor's split window) the letters keep their shape.
   mWidget->resize(640, 1024);
   QApplication::processEvents();
   const QRect narrow = CharacterBounds(RenderFrame(*mRenderer));
   EXPECT_NEAR(narrow.width(), label.width(), 4);
   EXPECT_NEAR(narrow.height(), label.height(), 2);
}

TEST_F(RendererPicture, MovingAShownViewIntoAnotherWindowIsReported)
{
   RenderFrame(*mRenderer);
   LogCapture log;
   // Qt gives the widget a new OpenGL context when it changes top-level window.
   QWidget host;
   host.resize(VIEW_SIZE, VIEW_SIZE);
   mWidget->setParent(&host);
   host.show();
   QApplication::processEvents();
   RenderFrame(*mRenderer);
   EXPECT_TRUE(log.Contains("dtQt::OSGAdapterWidget::initializeGL", LogCapture::ANY_LINE,
                            "A 3D view was moved to another window after it was shown and cannot draw there: "
                            "place 3D views in their window before showing it.",
                            dtUtil::Log::LOG_ERROR));
   mWidget->setParent(nullptr);
}

TEST_F(RendererPicture, ReleasingARendererTakesItsViewOutOfTheWindowThatHoldsIt)
{
   // The editor's shutdown: the views sit in a splitter when the renderers go.
   QSplitter splitter;
   dtCore::RefPtr<AvatarRenderer> second = new AvatarRenderer;
   splitter.addWidget(mWidget);
   splitter.addWidget(ShowRenderer(*second));
   splitter.show();
   QApplication::processEvents();
   RenderFrame(*mRenderer);
   ASSERT_EQ(splitter.count(), 2);

   second = nullptr;
   mRenderer = nullptr;
   QApplication::processEvents();
   EXPECT_EQ(splitter.count(), 0);
}

namespace
{
   /// How a character is shown: whole (touching no edge) and large.
   void ExpectFramedWhole(const QImage& image)
   {
      const QRect bounds = CharacterBounds(image);
      ASSERT_FALSE(bounds.isNull());
      EXPECT_GT(bounds.left(), 0);
      EXPECT_GT(bounds.top(), 0);
      EXPECT_LT(bounds.right(), image.width() - 1);
      EXPECT_LT(bounds.bottom(), image.height() - 1);
      EXPECT_GT(std::max(bounds.width(), bounds.height()), image.width() / 2)
         << bounds.width() << " x " << bounds.height();
   }
}

TEST_F(RendererPicture, FramingShowsCharactersOfAnySizeAndFacingWhole)
{
   const QString korimo = QStringLiteral(ZEMBRIN_SOURCE_DIR "/zembrin_data/retarget_model/avatar.xml");
   const osg::Vec3 minusX(-1.0f, 0.0f, 0.0f);
   const osg::Vec3 minusY(0.0f, -1.0f, 0.0f);
   struct Case
   {
      const char* name;
      QString file;
      float scale;
      osg::Vec3 facing;
   };
   std::vector<Case> cases = {{"korimo_facing_minus_x", korimo, 1.0f, minusX},
                              {"korimo_taken_as_facing_minus_y", korimo, 1.0f, minusY}};
   if (!mFiles.Cally().isEmpty())
   {
      cases.push_back({"cally_in_centimetres", mFiles.Cally(), 1.0f, minusY});
      cases.push_back({"cally_in_metres", mFiles.Cally(), CALLY_TO_METRES, minusY});
   }
   for (const Case& shown : cases)
   {
      SCOPED_TRACE(shown.name);
      dtAnim::Cal3DModelWrapper* model = mRenderer->LoadCharFile(shown.file);
      ASSERT_NE(model, nullptr);
      model->GetCalCoreModel()->scale(shown.scale);
      mRenderer->SetFacing(shown.facing);
      for (AvatarRenderer::ViewSide side : {AvatarRenderer::FRONT, AvatarRenderer::LEFT, AvatarRenderer::TOP})
      {
         SCOPED_TRACE(int(side));
         mRenderer->ViewFrom(side);
         const QImage image = RenderFrame(*mRenderer);
         SavePicture(image, QString("framed_%1_%2").arg(shown.name).arg(int(side)));
         ExpectFramedWhole(image);
      }
   }

   // The KORIMO character faces -x: from its front the spread arms show, from
   // its left side they hide behind the body.
   ASSERT_NE(mRenderer->LoadCharFile(korimo), nullptr);
   mRenderer->SetFacing(minusX);
   mRenderer->ViewFrom(AvatarRenderer::FRONT);
   const QRect front = CharacterBounds(RenderFrame(*mRenderer));
   mRenderer->ViewFrom(AvatarRenderer::LEFT);
   const QRect left = CharacterBounds(RenderFrame(*mRenderer));
   EXPECT_GT(front.width(), 1.3 * left.width());
}
