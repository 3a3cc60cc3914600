/*
 * Tests the adaptation panel's controls, the bone-length tree with its editing delegate, and
 * ApplyOptions::Reset, with no viewer attached. Each fixture makes sure the shared Qt application
 * exists, builds a fresh AdaptorWidget and records whatever its ApplyModifications signal carries.
 * Apply() clears that record, calls the panel's apply slot and returns what was sent, so each
 * check sees only the latest emission. Controls are looked up by object name or by their label's
 * text, so renaming a widget in the panel breaks these lookups.
 */
#include "AdaptorWidget.h"
#include "BoneItemDelegate.h"
#include "QtTestApplication.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

#include <optional>

namespace
{
   class AdaptorWidgetTest : public ::testing::Test
   {
   protected:
      AdaptorWidgetTest()
      {
         // The application has to exist before any widget is constructed.
         ZembrinTest::Application();
         mPanel.reset(new AdaptorWidget("Zembrin"));
         QObject::connect(mPanel.get(), &AdaptorWidget::ApplyModifications,
                          [this](ApplyOptions& options) { mSent = options; });
      }

      template <class T>
      T* Control(const char* name) const
      {
         T* control = mPanel->findChild<T*>(name);
         // A missing control fails the test and reports its name, but null is still returned to
         // the caller.
         EXPECT_NE(control, nullptr) << name;
         return control;
      }

      template <class T>
      T* Labelled(const QString& text) const
      {
         return ZembrinTest::FindLabelled<T>(mPanel.get(), text);
      }

      QStandardItemModel* BoneModel() const
      {
         // Assumes the panel holds a tree view whose model is a QStandardItemModel; qobject_cast
         // yields null otherwise.
         return qobject_cast<QStandardItemModel*>(mPanel->findChild<QTreeView*>()->model());
      }

      ApplyOptions Apply()
      {
         // Cleared first, so a panel that emits nothing shows up as an empty optional instead of
         // the previous Apply's options.
         mSent.reset();
         mPanel->OnApplyTriggered();
         EXPECT_TRUE(mSent.has_value());
         // Falls back to default options when nothing arrived, so the caller's checks still run
         // after the recorded failure.
         return mSent.value_or(ApplyOptions());
      }

      std::unique_ptr<AdaptorWidget> mPanel;
      std::optional<ApplyOptions> mSent;
   };

   Ostrel::BoneGroupMap TwoRegions()
   {
      Ostrel::BoneGroupMap regions;
      regions["Torso"] = {{"Spine", 0.4523f}, {"Neck", 1.234f}};
      regions["LeftArm"] = {{"Clavicle", 0.15f}, {"Spine", 0.9f}};
      return regions;
   }
}

TEST_F(AdaptorWidgetTest, VolumeSlidersAndSpinBoxesFollowEachOther)
{
   // Both pairs scale the same way: the slider's integer is the spin box value times 100.
   for (const char* pair : {"total", "torso"})
   {
      SCOPED_TRACE(pair);
      QSlider* slider = Control<QSlider>((std::string(pair) + "Slider").c_str());
      QDoubleSpinBox* spinBox = Control<QDoubleSpinBox>((std::string(pair) + "SpinBox").c_str());
      EXPECT_EQ(slider->value(), 100);
      EXPECT_DOUBLE_EQ(spinBox->value(), 1.0);

      // The expected 114 and 1.14 show that the slider's integer decides, and the box is set back
      // to slider / 100.
      spinBox->setValue(1.15);
      EXPECT_EQ(slider->value(), 114);
      EXPECT_DOUBLE_EQ(spinBox->value(), 1.14);

      slider->setValue(250);
      EXPECT_DOUBLE_EQ(spinBox->value(), 2.5);
   }
}

TEST_F(AdaptorWidgetTest, ApplyWithNothingCheckedRequestsNothing)
{
   // The weight comes from the loaded character while its box stays unchecked.
   QString weight("72.5");
   mPanel->OnSetAvatarWeight(weight);
   const ApplyOptions sent = Apply();
   EXPECT_FALSE(sent.convert);
   // These are the defaults. A value of -1 marks a measure as not requested, seamlessFix is on,
   // and all three axes of direction are set.
   EXPECT_TRUE(sent.seamlessFix);
   EXPECT_FLOAT_EQ(sent.height, -1.0f);
   EXPECT_FLOAT_EQ(sent.totalVolume, -1.0f);
   EXPECT_FLOAT_EQ(sent.torsoVolume, -1.0f);
   EXPECT_EQ(sent.torsoRegion, Ostrel::TORSO_TOTAL);
   EXPECT_TRUE(sent.direction.x && sent.direction.y && sent.direction.z);
   EXPECT_TRUE(sent.boneLengths.empty());
   // An unchecked weight is not sent: the result keeps the input's weight.
   EXPECT_FLOAT_EQ(sent.weight, -1.0f);
}

TEST_F(AdaptorWidgetTest, ApplySendsTheCheckedValues)
{
   Labelled<QCheckBox>("Height (m)")->setChecked(true);
   Control<QDoubleSpinBox>("heightSpinBox")->setValue(1.85);
   Labelled<QCheckBox>("Total Volume")->setChecked(true);
   Control<QSlider>("totalSlider")->setValue(110);
   Labelled<QCheckBox>("Torso Volume")->setChecked(true);
   Control<QSlider>("torsoSlider")->setValue(120);

   // Each radio button maps to one region value. Total comes last, so the loop leaves the panel on
   // the region the defaults use.
   const struct
   {
      const char* button;
      Ostrel::TORSO_REGION region;
   } regions[] = {{"Upper", Ostrel::TORSO_UPPER}, {"Lower", Ostrel::TORSO_LOWER}, {"Total", Ostrel::TORSO_TOTAL}};
   for (const auto& choice : regions)
   {
      SCOPED_TRACE(choice.button);
      Labelled<QRadioButton>(choice.button)->setChecked(true);
      const ApplyOptions sent = Apply();
      EXPECT_FLOAT_EQ(sent.height, 1.85f);
      // Volumes go out as percentages: slider 110 becomes 110.0, not 1.1.
      EXPECT_FLOAT_EQ(sent.totalVolume, 110.0f);
      EXPECT_FLOAT_EQ(sent.torsoVolume, 120.0f);
      EXPECT_EQ(sent.torsoRegion, choice.region);
   }

   // 0 % is sent as it is; the viewer treats it as not requested.
   Control<QSlider>("totalSlider")->setValue(0);
   EXPECT_FLOAT_EQ(Apply().totalVolume, 0.0f);

   // Heights are asked to the millimetre.
   Control<QDoubleSpinBox>("heightSpinBox")->setValue(1.755);
   EXPECT_FLOAT_EQ(Apply().height, 1.755f);
}

TEST_F(AdaptorWidgetTest, WeightsOfRealPeopleReachApplyUnclipped)
{
   const struct
   {
      const char* shown;
      float sent;
   } cases[] = {{"0", 0.0f}, {"142.3", 142.3f}, {"300", 300.0f}, {"1000", 300.0f}};
   Labelled<QCheckBox>("Weight (kg)")->setChecked(true);
   for (const auto& weight : cases)
   {
      SCOPED_TRACE(weight.shown);
      QString text(weight.shown);
      mPanel->OnSetAvatarWeight(text);
      EXPECT_FLOAT_EQ(Apply().weight, weight.sent);
   }
}

TEST_F(AdaptorWidgetTest, ClearingUnchecksTheBoxesAndResetsTheSliders)
{
   for (const char* box : {"Height (m)", "Weight (kg)", "Total Volume", "Torso Volume"})
   {
      Labelled<QCheckBox>(box)->setChecked(true);
   }
   Control<QSlider>("totalSlider")->setValue(40);
   Control<QSlider>("torsoSlider")->setValue(250);
   QString height("1.7");
   mPanel->OnSetAvatarHeight(height);

   // Clearing unchecks all four boxes and resets both volume pairs to 100, but it leaves the
   // height value set just before.
   mPanel->OnClearAdaptorWidget();

   for (const char* box : {"Height (m)", "Weight (kg)", "Total Volume", "Torso Volume"})
   {
      EXPECT_FALSE(Labelled<QCheckBox>(box)->isChecked()) << box;
   }
   EXPECT_EQ(Control<QSlider>("totalSlider")->value(), 100);
   EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>("torsoSpinBox")->value(), 1.0);
   // 1.7 remains because clearing affects only the height box, not the height value.
   EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>("heightSpinBox")->value(), 1.7);
}

TEST_F(AdaptorWidgetTest, ChangingAControlTicksItsBoxButANewCharacterTicksNothing)
{
   QString height("1.7");
   mPanel->OnSetAvatarHeight(height);
   QString weight("70");
   mPanel->OnSetAvatarWeight(weight);
   // Loading a character's height and weight must not tick their boxes. The clear also gives the
   // loop below a known start.
   mPanel->OnClearAdaptorWidget();
   for (const char* box : {"Height (m)", "Weight (kg)", "Total Volume", "Torso Volume"})
   {
      EXPECT_FALSE(Labelled<QCheckBox>(box)->isChecked()) << box;
   }
   const struct
   {
      const char* box;
      std::function<void()> change;
   } changes[] = {{"Height (m)", [this]() { Control<QDoubleSpinBox>("heightSpinBox")->setValue(1.8); }},
                  {"Weight (kg)", [this]() { Control<QDoubleSpinBox>("weightSpinBox")->setValue(75.0); }},
                  {"Total Volume", [this]() { Control<QDoubleSpinBox>("totalSpinBox")->setValue(1.2); }},
                  {"Torso Volume", [this]() { Control<QSlider>("torsoSlider")->setValue(90); }}};
   // The changes go through spin boxes and a slider, so both kinds of control are shown to tick
   // their box.
   for (const auto& change : changes)
   {
      change.change();
      EXPECT_TRUE(Labelled<QCheckBox>(change.box)->isChecked()) << change.box;
   }
   // All four boxes are ticked at once, so one Apply carries every value. The total spin box's 1.2
   // arrives as 120 percent.
   const ApplyOptions options = Apply();
   EXPECT_FLOAT_EQ(options.height, 1.8f);
   EXPECT_FLOAT_EQ(options.weight, 75.0f);
   EXPECT_FLOAT_EQ(options.totalVolume, 120.0f);
   EXPECT_FLOAT_EQ(options.torsoVolume, 90.0f);
}

TEST_F(AdaptorWidgetTest, BoneTreeListsRegionsInNameOrderWithMillimetreLengths)
{
   Ostrel::BoneGroupMap regions = TwoRegions();
   mPanel->OnNewBoneEntry(regions);
   QStandardItemModel* model = BoneModel();
   ASSERT_NE(model, nullptr);
   EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Region-Bone");
   EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Set Length (m)");
   ASSERT_EQ(model->rowCount(), 2);
   // Regions are listed in name order, so LeftArm is row 0 and Torso is row 1.
   QStandardItem* torso = model->item(1);
   EXPECT_EQ(model->item(0)->text(), "LeftArm");
   EXPECT_EQ(torso->text(), "Torso");
   EXPECT_TRUE(torso->isCheckable());
   EXPECT_EQ(torso->child(0, 0)->text(), "Spine");
   // 0.4523 is shown as 0.452: three decimals, which is millimetres written in metres.
   EXPECT_EQ(torso->child(0, 1)->text(), "0.452");
   EXPECT_EQ(torso->child(1, 1)->text(), "1.234");
}

TEST_F(AdaptorWidgetTest, CheckingARegionSendsOnlyTheLengthsChangedByMoreThanHalfAMillimetre)
{
   Ostrel::BoneGroupMap regions = TwoRegions();
   mPanel->OnNewBoneEntry(regions);
   QStandardItemModel* model = BoneModel();
   const QModelIndex leftArm = model->index(0, 0);
   const QModelIndex torso = model->index(1, 0);

   // Checked but unchanged, the rounded lengths shown are not sent back.
   model->setData(torso, Qt::Checked, Qt::CheckStateRole);
   EXPECT_EQ(model->item(1)->child(1, 0)->checkState(), Qt::Checked);
   EXPECT_EQ(model->item(0)->child(0, 0)->checkState(), Qt::Unchecked);
   EXPECT_TRUE(Apply().boneLengths.empty());

   const struct
   {
      const char* typed;
      bool sent;
   } necks[] = {{"1.2344", false}, {"1.2334", true}, {"1.2", true}, {"1.234", false}};
   for (const auto& neck : necks)
   {
      model->setData(model->index(1, 1, torso), QString(neck.typed), Qt::EditRole);
      const std::map<std::string, float> lengths = Apply().boneLengths;
      EXPECT_EQ(lengths.count("Neck"), neck.sent ? 1u : 0u) << neck.typed;
      if (neck.sent)
      {
         EXPECT_FLOAT_EQ(lengths.at("Neck"), QString(neck.typed).toFloat());
      }
      // Only Neck can appear, because Spine under Torso is unchanged.
      EXPECT_EQ(lengths.size(), neck.sent ? 1u : 0u);
   }

   // "Spine" is listed under both regions: the first changed one in name order wins.
   model->setData(leftArm, Qt::Checked, Qt::CheckStateRole);
   model->setData(model->index(1, 1, leftArm), 0.5, Qt::EditRole);
   model->setData(model->index(0, 1, torso), 0.3, Qt::EditRole);
   std::map<std::string, float> expected = {{"Spine", 0.5f}};
   EXPECT_EQ(Apply().boneLengths, expected);

   model->setData(leftArm, Qt::Unchecked, Qt::CheckStateRole);
   model->setData(torso, Qt::Unchecked, Qt::CheckStateRole);
   // With both regions unchecked, nothing is sent, whatever was typed under them.
   EXPECT_TRUE(Apply().boneLengths.empty());
}

TEST_F(AdaptorWidgetTest, NewCharacterReplacesTheBoneTree)
{
   Ostrel::BoneGroupMap regions = TwoRegions();
   mPanel->OnNewBoneEntry(regions);
   // A region checked for the previous character must not carry over to the next one.
   BoneModel()->setData(BoneModel()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
   Ostrel::BoneGroupMap head;
   head["Head"] = {{"Skull", 0.2f}};
   mPanel->OnNewBoneEntry(head);
   ASSERT_EQ(BoneModel()->rowCount(), 1);
   // The replacement tree has no checked region, so no lengths are sent.
   EXPECT_TRUE(Apply().boneLengths.empty());
}

TEST(BoneItemDelegateTest, OnlyTheLengthColumnIsEdited)
{
   ZembrinTest::Application();
   // The delegate is driven directly, without a view, to check the editor it makes and what it
   // writes back.
   BoneItemDelegate delegate;
   QStandardItemModel model(1, 2);
   QWidget parent;
   QStyleOptionViewItem option;
   // Column 0 holds names, so it gets no editor.
   EXPECT_EQ(delegate.createEditor(&parent, option, model.index(0, 0)), nullptr);
   QDoubleSpinBox* editor =
      qobject_cast<QDoubleSpinBox*>(delegate.createEditor(&parent, option, model.index(0, 1)));
   ASSERT_NE(editor, nullptr);
   EXPECT_DOUBLE_EQ(editor->singleStep(), 0.1);
   EXPECT_EQ(editor->decimals(), 3);
   // An edit goes back as millimetre text.
   editor->setValue(0.4567);
   // 0.4567 is rounded up to 0.457 when written back.
   delegate.setModelData(editor, &model, model.index(0, 1));
   EXPECT_EQ(model.item(0, 1)->text(), "0.457");
   EXPECT_EQ(delegate.sizeHint(option, model.index(0, 1)), QSize(120, 20));
}

TEST(ApplyOptionsTest, ResetKeepsOnlyTheWeight)
{
   ApplyOptions options;
   options.convert = true;
   options.height = 1.8f;
   options.weight = 80.0f;
   options.totalVolume = 120.0f;
   options.torsoVolume = 90.0f;
   options.torsoRegion = Ostrel::TORSO_LOWER;
   options.direction.y = false;
   options.boneLengths["Spine"] = 0.3f;
   // Reset returns every field to the defaults checked in ApplyWithNothingCheckedRequestsNothing,
   // except the weight.
   options.Reset();
   EXPECT_FALSE(options.convert);
   EXPECT_FLOAT_EQ(options.height, -1.0f);
   EXPECT_FLOAT_EQ(options.totalVolume, -1.0f);
   EXPECT_FLOAT_EQ(options.torsoVolume, -1.0f);
   EXPECT_EQ(options.torsoRegion, Ostrel::TORSO_TOTAL);
   EXPECT_TRUE(options.direction.y);
   EXPECT_TRUE(options.boneLengths.empty());
   EXPECT_FLOAT_EQ(options.weight, 80.0f);
}
