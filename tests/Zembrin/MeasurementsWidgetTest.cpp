/*
 * Tests the measurements panel by driving its slots directly and reading back cells of its table,
 * which holds one row per measure and one column per kind of value. The fixture makes sure the
 * test application exists before building a fresh panel. Cell finds the child table named
 * "measurementsTable", and Measures builds the vector the slots take. The first test covers how
 * inputs, results and requests are shown and when a result is marked. The second covers which
 * target cells accept text, what GetTargets makes of it, the miss marks, and how long a refusal
 * mark lasts.
 */
#include "MeasurementsWidget.h"
#include "QtTestApplication.h"

#include <Morvex/FigureMeasurement.h>

#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
   using Measure = Morvex::FigureMeasurement;

   class MeasurementsWidgetTest : public ::testing::Test
   {
   protected:
      MeasurementsWidgetTest()
      {
         // Called before the panel is constructed, since Qt widgets need an application object to
         // exist first.
         ZembrinTest::Application();
         mPanel.reset(new MeasurementsWidget("Measurements"));
      }

      QTableWidgetItem* Cell(int row, MeasurementsWidget::Column column) const
      {
         // Relies on the panel filling every cell with an item; a missing table or item would give
         // a null pointer here.
         return mPanel->findChild<QTableWidget*>("measurementsTable")->item(row, column);
      }

      static std::vector<double> Measures(double stature)
      {
         // Every measure is 0.25 except two: stature carries the value under test, and span is
         // NaN, which the panel shows as "-".
         std::vector<double> measures(Measure::MEASURE_COUNT, 0.25);
         measures[Measure::STATURE] = stature;
         measures[Measure::SPAN] = std::nan("");
         return measures;
      }

      std::unique_ptr<MeasurementsWidget> mPanel;
   };
}

TEST_F(MeasurementsWidgetTest, ShowsInputAndResultToTheMillimetreAndMarksAMissedRequest)
{
   EXPECT_EQ(Cell(Measure::HIP_CIRCUMFERENCE, MeasurementsWidget::MEASURE_COLUMN)->text(), "Hip circumference");
   mPanel->OnInputMeasured(Measures(1.7504));
   EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::INPUT_COLUMN)->text(), "1.750");
   EXPECT_EQ(Cell(Measure::SPAN, MeasurementsWidget::INPUT_COLUMN)->text(), "-") << "a landmark the figure lacks";
   EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::RESULT_COLUMN)->text(), "");

   // With a request of 1.9, a reached 1.9004 shows as "1.900" and misses by 0.4 mm, so it is
   // unmarked. 1.9011 misses by 1.1 mm, so it is marked. A request of -1.0 means no request: the
   // requested cell stays empty and nothing is marked.
   const struct
   {
      double reached;
      double requested;
      bool marked;
   } cases[] = {{1.9004, 1.9, false}, {1.9011, 1.9, true}, {1.8, -1.0, false}};
   // The marked miss says by how much.
   for (const auto& c : cases)
   {
      mPanel->OnResultMeasured(Measures(c.reached), c.requested);
      QTableWidgetItem* result = Cell(Measure::STATURE, MeasurementsWidget::RESULT_COLUMN);
      EXPECT_EQ(result->text(), QString::number(c.reached, 'f', 3));
      EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::REQUESTED_COLUMN)->text(),
                c.requested > 0.0 ? QString::number(c.requested, 'f', 3) : QString());
      EXPECT_EQ(result->toolTip(), c.marked ? QString("Misses the request by 1.1 mm") : QString()) << c.reached;
      // A mark also sets a foreground brush on the result cell; an unmarked cell keeps the default
      // NoBrush.
      EXPECT_EQ(result->foreground().style() != Qt::NoBrush, c.marked) << c.reached;
      // A result must leave the input column as the last input set it.
      EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::INPUT_COLUMN)->text(), "1.750");
   }

   // A new input empties the result.
   mPanel->OnInputMeasured(Measures(1.6));
   EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::RESULT_COLUMN)->text(), "");
   EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::REQUESTED_COLUMN)->text(), "");
}

TEST_F(MeasurementsWidgetTest, TargetsTypedInGoToApplyAndMissesAndRefusalsAreMarked)
{
   // Only the measures the solver reaches take a target.
   EXPECT_TRUE(Cell(Measure::SPAN, MeasurementsWidget::TARGET_COLUMN)->flags() & Qt::ItemIsEditable);
   EXPECT_TRUE(Cell(Measure::MASS, MeasurementsWidget::TARGET_COLUMN)->flags() & Qt::ItemIsEditable);
   EXPECT_FALSE(Cell(Measure::EYE_HEIGHT, MeasurementsWidget::TARGET_COLUMN)->flags() & Qt::ItemIsEditable);
   EXPECT_FALSE(Cell(Measure::STATURE, MeasurementsWidget::INPUT_COLUMN)->flags() & Qt::ItemIsEditable);

   // Surrounding spaces are trimmed, so " 1.000 " counts, but "long" and the non-positive "-5"
   // give no entry. Keys are lower-case measure names.
   Cell(Measure::STATURE, MeasurementsWidget::TARGET_COLUMN)->setText("1.80");
   Cell(Measure::CHEST_CIRCUMFERENCE, MeasurementsWidget::TARGET_COLUMN)->setText(" 1.000 ");
   Cell(Measure::SPAN, MeasurementsWidget::TARGET_COLUMN)->setText("long");
   Cell(Measure::MASS, MeasurementsWidget::TARGET_COLUMN)->setText("-5");
   const std::map<std::string, double> expected = {{"stature", 1.80}, {"chest_circumference", 1.0}};
   EXPECT_EQ(mPanel->GetTargets(), expected) << "text that is no positive number is no target";

   // Reached within 1 mm and 0.5 %: not marked; beyond: marked.
   std::vector<double> measures = Measures(1.8009);
   // Against targets of 1.80 and 1.0, stature misses by 0.9 mm and chest by 0.49 %, both inside
   // the limits.
   measures[Measure::CHEST_CIRCUMFERENCE] = 1.0049;
   mPanel->OnResultMeasured(measures, -1.0);
   EXPECT_TRUE(Cell(Measure::STATURE, MeasurementsWidget::RESULT_COLUMN)->toolTip().isEmpty());
   EXPECT_TRUE(Cell(Measure::CHEST_CIRCUMFERENCE, MeasurementsWidget::RESULT_COLUMN)->toolTip().isEmpty());
   // Now stature misses by 1.2 mm and chest by 0.60 %, both outside, and each tooltip states its
   // miss in its own unit.
   measures[Measure::STATURE] = 1.8012;
   measures[Measure::CHEST_CIRCUMFERENCE] = 0.9940;
   mPanel->OnResultMeasured(measures, -1.0);
   EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::RESULT_COLUMN)->toolTip(), "Misses the target by 1.2 mm");
   EXPECT_EQ(Cell(Measure::CHEST_CIRCUMFERENCE, MeasurementsWidget::RESULT_COLUMN)->toolTip(),
             "Misses the target by 0.60 %");

   // A refusal marks the targets it names with the reason.
   const QString reason = "The measures cannot be reached: outside what the figure can become: stature 1.8 m.";
   // The reason names only stature, so the chest target stays unmarked even though it is also set.
   mPanel->OnTargetsRefused(reason);
   EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::TARGET_COLUMN)->toolTip(), reason);
   EXPECT_NE(Cell(Measure::STATURE, MeasurementsWidget::TARGET_COLUMN)->foreground().style(), Qt::NoBrush);
   EXPECT_TRUE(Cell(Measure::CHEST_CIRCUMFERENCE, MeasurementsWidget::TARGET_COLUMN)->toolTip().isEmpty());
   // The result of the refused Apply keeps the mark; the next Apply's clears it.
   mPanel->OnResultMeasured(measures, -1.0);
   EXPECT_EQ(Cell(Measure::STATURE, MeasurementsWidget::TARGET_COLUMN)->toolTip(), reason);
   mPanel->OnResultMeasured(measures, -1.0);
   EXPECT_TRUE(Cell(Measure::STATURE, MeasurementsWidget::TARGET_COLUMN)->toolTip().isEmpty());
}
