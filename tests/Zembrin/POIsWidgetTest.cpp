/*
 * Tests the points-of-interest panel through the signals it emits as its combo box, spin boxes and
 * check boxes are driven. The fixture copies every UpdateSpecialPoint into mMoved and every
 * SpecialPointVisibilityChanged into mShown, so each test can count and inspect what was reported.
 * LoadThreePoints enables the panel before loading, because the controls stay disabled until
 * OnEnableSpecialPoints(true). Controls are found by object name, by type, or through
 * ZembrinTest::FindLabelled with a text.
 */
#include "POIsWidget.h"
#include "QtTestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace
{
   class POIsWidgetTest : public ::testing::Test
   {
   protected:
      POIsWidgetTest()
      {
         ZembrinTest::Application();
         mPanel.reset(new POIsWidget("POIs Editor"));
         // Each emitted point is copied into a vector, in emission order.
         QObject::connect(mPanel.get(), &POIsWidget::UpdateSpecialPoint,
                          [this](SpecialPointEnvelope& point) { mMoved.push_back(point); });
         QObject::connect(mPanel.get(), &POIsWidget::SpecialPointVisibilityChanged,
                          [this](SpecialPointEnvelope& point) { mShown.push_back(point); });
      }

      void LoadThreePoints()
      {
         // The order matters: the list shows the points as given, and the visibility test expects
         // signals in this order.
         SpecialPointVector points = {{"LeftEye", osg::Vec3f(0.031f, -0.08f, 1.65f), true},
                                      {"Mouth", osg::Vec3f(0.0f, -0.09f, 1.581f), true},
                                      {"Heel_Left", osg::Vec3f(0.1f, 0.05f, 0.0f), true}};
         mPanel->OnEnableSpecialPoints(true);
         mPanel->OnLoadSpecialPoints(points);
      }

      QDoubleSpinBox* Coordinate(const char* name) const { return mPanel->findChild<QDoubleSpinBox*>(name); }
      // Takes the first QComboBox child, matching no name.
      QComboBox* List() const { return mPanel->findChild<QComboBox*>(); }

      QCheckBox* Box(const QString& text) const { return ZembrinTest::FindLabelled<QCheckBox>(mPanel.get(), text); }

      std::unique_ptr<POIsWidget> mPanel;
      SpecialPointVector mMoved;
      SpecialPointVector mShown;
   };
}

TEST_F(POIsWidgetTest, DisabledUntilEnabled)
{
   EXPECT_FALSE(List()->isEnabled());
   EXPECT_FALSE(Coordinate("ySpinBox")->isEnabled());
   EXPECT_FALSE(Box("All Visible")->isEnabled());
   mPanel->OnEnableSpecialPoints(true);
   EXPECT_TRUE(List()->isEnabled());
   EXPECT_TRUE(Box("Current Visible")->isEnabled());
   mPanel->OnEnableSpecialPoints(false);
   EXPECT_FALSE(Coordinate("xSpinBox")->isEnabled());
}

TEST_F(POIsWidgetTest, LoadingAndSelectingShowPositionsToTheMillimetreWithoutReportingMoves)
{
   LoadThreePoints();
   ASSERT_EQ(List()->count(), 3);
   EXPECT_EQ(List()->itemText(2), "Heel_Left");
   EXPECT_EQ(List()->currentIndex(), 0);
   // The float 0.031f widened to double is not exactly 0.031, so exact equality means the box
   // rounds to three decimals, the millimetre.
   EXPECT_DOUBLE_EQ(Coordinate("xSpinBox")->value(), 0.031);
   EXPECT_DOUBLE_EQ(Coordinate("zSpinBox")->value(), 1.65);

   List()->setCurrentIndex(1);
   EXPECT_DOUBLE_EQ(Coordinate("ySpinBox")->value(), -0.09);
   EXPECT_DOUBLE_EQ(Coordinate("zSpinBox")->value(), 1.581);
   // Changing the selection fills the boxes without reporting a move.
   EXPECT_TRUE(mMoved.empty());

   // An empty list keeps the previous one.
   SpecialPointVector none;
   // Loading an empty vector changes neither the list nor its selection.
   mPanel->OnLoadSpecialPoints(none);
   EXPECT_EQ(List()->count(), 3);
   EXPECT_EQ(List()->currentIndex(), 1);
}

TEST_F(POIsWidgetTest, MovingACoordinateChangesOnlyThatCoordinateAndIsKept)
{
   LoadThreePoints();
   List()->setCurrentIndex(1);
   // One step takes y from -0.09 to -0.08, and one move is reported for the selected point.
   Coordinate("ySpinBox")->stepUp();
   ASSERT_EQ(mMoved.size(), 1u);
   EXPECT_EQ(mMoved[0].name, "Mouth");
   EXPECT_FLOAT_EQ(mMoved[0].position.x(), 0.0f);
   EXPECT_NEAR(mMoved[0].position.y(), -0.08f, 1e-6);
   // x and z are passed on as stored floats, not as the rounded values the boxes show.
   EXPECT_FLOAT_EQ(mMoved[0].position.z(), 1.581f) << "the other coordinates keep their exact values";

   // Selected again, the point shows where it was moved, and the next move
   // keeps the earlier one.
   List()->setCurrentIndex(0);
   List()->setCurrentIndex(1);
   // The first move is kept in the panel's copy of the point, so selecting it again shows the
   // moved y.
   EXPECT_NEAR(Coordinate("ySpinBox")->value(), -0.08, 1e-9);
   Coordinate("xSpinBox")->setValue(0.012);
   ASSERT_EQ(mMoved.size(), 2u);
   EXPECT_FLOAT_EQ(mMoved[1].position.x(), 0.012f);
   EXPECT_NEAR(mMoved[1].position.y(), -0.08f, 1e-6);
   EXPECT_FLOAT_EQ(mMoved[1].position.z(), 1.581f);
}

TEST_F(POIsWidgetTest, VisibilityReportsOneOrEveryPoint)
{
   LoadThreePoints();
   // Unchecking "All Visible" reports every point as hidden, one signal each.
   Box("All Visible")->setChecked(false);
   ASSERT_EQ(mShown.size(), 3u);
   const char* names[] = {"LeftEye", "Mouth", "Heel_Left"};
   for (size_t i = 0; i < mShown.size(); ++i)
   {
      EXPECT_EQ(mShown[i].name, names[i]);
      EXPECT_FALSE(mShown[i].visible);
   }

   mShown.clear();
   List()->setCurrentIndex(2);
   // Unchecking "Current Visible" reports only the selected point, here index 2.
   Box("Current Visible")->setChecked(false);
   ASSERT_EQ(mShown.size(), 1u);
   EXPECT_EQ(mShown[0].name, "Heel_Left");
   EXPECT_FALSE(mShown[0].visible);
}

TEST_F(POIsWidgetTest, ControlsWithoutPointsReportNothing)
{
   mPanel->OnEnableSpecialPoints(true);
   Box("Current Visible")->setChecked(false);
   Box("All Visible")->setChecked(false);
   // With no points loaded, none of these controls emits anything, even though the panel is
   // enabled.
   Coordinate("xSpinBox")->setValue(3.0);
   EXPECT_TRUE(mShown.empty());
   EXPECT_TRUE(mMoved.empty());
}

TEST_F(POIsWidgetTest, ANewListKeepsThePointSelectedAndTheBoxesNameTheirAxes)
{
   LoadThreePoints();
   List()->setCurrentIndex(List()->findText("Mouth"));
   // After an Apply: the same points, one of them moved, one gone.
   SpecialPointVector points = {{"LeftEye", osg::Vec3f(0.031f, -0.08f, 1.65f), true},
                                {"Mouth", osg::Vec3f(0.05f, -0.09f, 1.581f), true}};
   // The selection follows the name "Mouth", the boxes show its new x of 0.05, and reloading
   // reports no move.
   mPanel->OnLoadSpecialPoints(points);
   EXPECT_EQ(List()->currentText(), "Mouth");
   EXPECT_DOUBLE_EQ(Coordinate("xSpinBox")->value(), 0.05);
   EXPECT_TRUE(mMoved.empty());
   // A point the figure no longer has gives way to the first.
   List()->setCurrentIndex(List()->findText("LeftEye"));
   SpecialPointVector mouthOnly = {{"Mouth", osg::Vec3f(0.05f, -0.09f, 1.581f), true}};
   // LeftEye is missing from the new list, so the first point, Mouth, becomes current.
   mPanel->OnLoadSpecialPoints(mouthOnly);
   EXPECT_EQ(List()->currentText(), "Mouth");

   QStringList labels;
   for (QLabel* label : mPanel->findChildren<QLabel*>())
   {
      // Removing '&' strips the mnemonic markers, so the comparison uses the visible label text.
      labels.append(label->text().remove('&'));
   }
   for (const char* axis : {"X (m)", "Y (m)", "Z (m)"})
   {
      EXPECT_TRUE(labels.contains(axis)) << axis;
   }
}
