#include "MeasurementsWidget.h"

#include <Morvex/FigureMeasurement.h>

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
      return std::isnan(metres) ? QString("-") : QString::number(metres, 'f', 3);
   }
}

MeasurementsWidget::MeasurementsWidget(const QString& title, QWidget* parent)
   : QDockWidget(title, parent)
   , mTable(new QTableWidget(Morvex::FigureMeasurement::MEASURE_COUNT, 4))
{
   setObjectName("measurementsPanel");
   mTable->setObjectName("measurementsTable");
   setFeatures(QDockWidget::NoDockWidgetFeatures);
   mTable->setHorizontalHeaderLabels({"Measure", "Input (m)", "Result (m)", "Requested (m)"});
   mTable->verticalHeader()->hide();
   mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
   for (int row = 0; row < Morvex::FigureMeasurement::MEASURE_COUNT; ++row)
   {
      const auto measure = static_cast<Morvex::FigureMeasurement::Measure>(row);
      // The header names metres; other units are named in the row.
      QString label = Morvex::FigureMeasurement::GetLabel(measure);
      const QString unit = Morvex::FigureMeasurement::GetUnit(measure);
      mTable->setItem(row, MEASURE_COLUMN, new QTableWidgetItem(unit == "m" ? label : label + " (" + unit + ")"));
      for (int column = INPUT_COLUMN; column <= REQUESTED_COLUMN; ++column)
      {
         QTableWidgetItem* item = new QTableWidgetItem;
         item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
         mTable->setItem(row, column, item);
      }
   }
   mTable->resizeColumnsToContents();
   setWidget(mTable);
}

void MeasurementsWidget::OnInputMeasured(const std::vector<double>& measures)
{
   ShowColumn(INPUT_COLUMN, measures);
   mResult.clear();
   ShowColumn(RESULT_COLUMN, mResult);
   ShowRequest(Morvex::FigureMeasurement::STATURE, 0.0);
}

void MeasurementsWidget::OnResultMeasured(const std::vector<double>& measures, double requestedStature)
{
   mResult = measures;
   ShowColumn(RESULT_COLUMN, mResult);
   ShowRequest(Morvex::FigureMeasurement::STATURE, requestedStature);
}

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
   const bool asked = requested > 0.0;
   mTable->item(row, REQUESTED_COLUMN)->setText(asked ? MetresText(requested) : QString());
   QTableWidgetItem* result = mTable->item(row, RESULT_COLUMN);
   const double reached = row < int(mResult.size()) ? mResult[row] : std::nan("");
   const double miss = std::fabs(reached - requested);
   if (asked && !(miss <= REQUEST_TOLERANCE))
   {
      result->setForeground(QBrush(MISSED));
      result->setToolTip(QString("Misses the request by %1 mm").arg(miss * 1000.0, 0, 'f', 1));
   }
   mTable->resizeColumnsToContents();
}
