/*
 * Fills a dock panel's table with one row per body measure, in the order of the Measure
 * enumeration, so a row number is also the measure index that KeyOf turns into a key.
 * OnInputMeasured fills the input column and empties the result. OnResultMeasured fills the
 * result, checks the stature request, then checks every typed target, colouring and tipping result
 * cells that miss. OnTargetsRefused marks target cells before the result of the same Apply
 * arrives, and sets mRefused so that the next ShowTargetMisses keeps those marks once and then
 * clears the flag.
 */
#include "MeasurementsWidget.h"

#include <Morvex/FigureMeasurement.h>
#include <Morvex/MeasureTargetSolver.h>

#include <QBrush>
#include <QHeaderView>
#include <QTableWidget>

#include <cmath>

namespace
{
   /// A result further than this from its request is marked.
   const double REQUEST_TOLERANCE = 0.001;
   const QColor MISSED(200, 0, 0);

   QString MetresText(double metres)
   {
      // NaN, a measure the figure lacks landmarks for, shows as a dash; other values show three
      // decimals, so 1.7524 reads 1.752.
      return std::isnan(metres) ? QString("-") : QString::number(metres, 'f', 3);
   }

   std::string KeyOf(int row)
   {
      // Works only because rows are laid out in the order of the Measure enumeration, row 0 being
      // its first value.
      return Morvex::FigureMeasurement::GetKey(static_cast<Morvex::FigureMeasurement::Measure>(row));
   }

   bool IsShare(const std::string& key)
   {
      // Mass and every key containing circumference get a relative tolerance; any other key counts
      // as a length.
      return key == "mass" || key.find("circumference") != std::string::npos;
   }

   /// How far a target may be missed: 1 mm of a length, 0.5 % of a girth or mass.
   double TargetTolerance(const std::string& key, double target)
   {
      // For example, a circumference target of 0.9 allows 0.0045, while a length target of 1.75
      // allows 0.001.
      return IsShare(key) ? 0.005 * target : 0.001;
   }

   QString MissText(const std::string& key, double target, double reached)
   {
      const double miss = std::fabs(reached - target);
      // A girth of 0.91 against a 0.9 target reads 1.11 %; a length 0.002 off reads 2.0 mm.
      return IsShare(key) ? QString("Misses the target by %1 %").arg(100.0 * miss / target, 0, 'f', 2)
                          : QString("Misses the target by %1 mm").arg(1000.0 * miss, 0, 'f', 1);
   }
}

MeasurementsWidget::MeasurementsWidget(const QString& title, QWidget* parent)
   : QDockWidget(title, parent)
   , mRefused(false)
   , mTable(new QTableWidget(Morvex::FigureMeasurement::MEASURE_COUNT, 5))
{
   setObjectName("measurementsPanel");
   mTable->setObjectName("measurementsTable");
   // Units under the column names keep the table narrow enough for a side panel.
   mTable->setHorizontalHeaderLabels({"Measure", "Input\n(m)", "Result\n(m)", "Requested\n(m)", "Target"});
   mTable->verticalHeader()->hide();
   // Editing starts on double click, the platform edit key or typing; a single click only selects.
   mTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
   for (int row = 0; row < Morvex::FigureMeasurement::MEASURE_COUNT; ++row)
   {
      const auto measure = static_cast<Morvex::FigureMeasurement::Measure>(row);
      // The header names metres; other units are named in the row.
      QString label = Morvex::FigureMeasurement::GetLabel(measure);
      const QString unit = Morvex::FigureMeasurement::GetUnit(measure);
      // A row whose unit is not metres gets its unit appended to the label in parentheses; the
      // measure cell can be neither selected nor edited.
      mTable->setItem(row, MEASURE_COLUMN, new QTableWidgetItem(unit == "m" ? label : label + " (" + unit + ")"));
      mTable->item(row, MEASURE_COLUMN)->setFlags(Qt::ItemIsEnabled);
      for (int column = INPUT_COLUMN; column <= TARGET_COLUMN; ++column)
      {
         QTableWidgetItem* item = new QTableWidgetItem;
         item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
         // Only the target of a measure the solver reaches can be typed.
         const bool editable = column == TARGET_COLUMN && Morvex::MeasureTargetSolver::IsTargetKey(KeyOf(row));
         // Every other data cell is enabled but neither selectable nor editable, so it only gets
         // text from the Show methods.
         item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemIsEnabled);
         mTable->setItem(row, column, item);
      }
   }
   mTable->resizeColumnsToContents();
   // The panel asks for the width of all its columns.
   mTable->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
   setWidget(mTable);
}

void MeasurementsWidget::OnInputMeasured(const std::vector<double>& measures)
{
   ShowColumn(INPUT_COLUMN, measures);
   // The stale result is dropped, so ShowRequest, with 0.0 meaning no request, empties the stature
   // request and finds nothing to mark.
   mResult.clear();
   ShowColumn(RESULT_COLUMN, mResult);
   ShowRequest(Morvex::FigureMeasurement::STATURE, 0.0);
}

void MeasurementsWidget::OnResultMeasured(const std::vector<double>& measures, double requestedStature)
{
   mResult = measures;
   // ShowColumn resets every result cell's colour and tip first, so the checks after it start from
   // unmarked cells; a missed target's tip replaces a request tip on the same cell.
   ShowColumn(RESULT_COLUMN, mResult);
   ShowRequest(Morvex::FigureMeasurement::STATURE, requestedStature);
   ShowTargetMisses();
}

std::map<std::string, double> MeasurementsWidget::GetTargets() const
{
   std::map<std::string, double> targets;
   for (int row = 0; row < mTable->rowCount(); ++row)
   {
      bool number = false;
      // Text is trimmed first, so " 1.8 " counts; text that is not a number, zero or negative is
      // left out, and only keys the solver accepts are kept.
      const double value = mTable->item(row, TARGET_COLUMN)->text().trimmed().toDouble(&number);
      if (number && value > 0.0 && Morvex::MeasureTargetSolver::IsTargetKey(KeyOf(row)))
      {
         targets[KeyOf(row)] = value;
      }
   }
   return targets;
}

void MeasurementsWidget::ShowTargetMisses()
{
   const std::map<std::string, double> targets = GetTargets();
   for (int row = 0; row < mTable->rowCount(); ++row)
   {
      // The marks of a refusal belong to the Apply that measures this result.
      QTableWidgetItem* target = mTable->item(row, TARGET_COLUMN);
      // Target cells are reset only when no refusal is pending; otherwise the marks
      // OnTargetsRefused set just before this result stay.
      if (!mRefused)
      {
         target->setForeground(QBrush());
         target->setToolTip(QString());
      }
      const auto asked = targets.find(KeyOf(row));
      // A row past the end of the result counts as NaN.
      const double reached = row < int(mResult.size()) ? mResult[row] : std::nan("");
      // Written as a negated <= so that a NaN result, which compares false, counts as a miss.
      if (asked != targets.end() && !(std::fabs(reached - asked->second) <= TargetTolerance(asked->first, asked->second)))
      {
         QTableWidgetItem* result = mTable->item(row, RESULT_COLUMN);
         result->setForeground(QBrush(MISSED));
         result->setToolTip(MissText(asked->first, asked->second, reached));
      }
   }
   // Clearing the flag makes refusal marks last through one result only.
   mRefused = false;
}

void MeasurementsWidget::OnTargetsRefused(const QString& reason)
{
   mRefused = true;
   for (const auto& target : GetTargets())
   {
      // Matching is by substring of the reason text, so each typed target whose key appears
      // anywhere in it is marked; targets not typed in are never marked.
      if (reason.contains(QString::fromStdString(target.first)))
      {
         for (int row = 0; row < mTable->rowCount(); ++row)
         {
            if (KeyOf(row) == target.first)
            {
               mTable->item(row, TARGET_COLUMN)->setForeground(QBrush(MISSED));
               mTable->item(row, TARGET_COLUMN)->setToolTip(reason);
            }
         }
      }
   }
}

// Besides the text, the colour and tip of every cell in the column are reset; rows beyond the end
// of the vector become empty.
void MeasurementsWidget::ShowColumn(Column column, const std::vector<double>& measures)
{
   for (int row = 0; row < mTable->rowCount(); ++row)
   {
      QTableWidgetItem* item = mTable->item(row, column);
      item->setText(row < int(measures.size()) ? MetresText(measures[row]) : QString());
      item->setForeground(QBrush());
      item->setToolTip(QString());
   }
   mTable->resizeColumnsToContents();
}

void MeasurementsWidget::ShowRequest(int row, double requested)
{
   // Zero or negative means nothing was asked: the Requested cell is emptied and nothing is
   // marked.
   const bool asked = requested > 0.0;
   mTable->item(row, REQUESTED_COLUMN)->setText(asked ? MetresText(requested) : QString());
   QTableWidgetItem* result = mTable->item(row, RESULT_COLUMN);
   const double reached = row < int(mResult.size()) ? mResult[row] : std::nan("");
   const double miss = std::fabs(reached - requested);
   // Example: 1.752 reached against 1.750 requested misses by 0.002, above the 0.001 tolerance, so
   // the tip reads 2.0 mm; a NaN result is marked as well.
   if (asked && !(miss <= REQUEST_TOLERANCE))
   {
      result->setForeground(QBrush(MISSED));
      result->setToolTip(QString("Misses the request by %1 mm").arg(miss * 1000.0, 0, 'f', 1));
   }
   mTable->resizeColumnsToContents();
}
