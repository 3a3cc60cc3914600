#ifndef MEASUREMENTSWIDGET_H
#define MEASUREMENTSWIDGET_H

#include <QDockWidget>

#include <vector>

class QTableWidget;

/// The body measures of the input and the result character side by side, in
/// metres to the millimetre, with the stature asked for beside the one
/// reached; a result that misses its request by more than 1 mm is marked.
class MeasurementsWidget : public QDockWidget
{
   Q_OBJECT

public:
   explicit MeasurementsWidget(const QString& title, QWidget* parent = nullptr);

   /// Columns of the table.
   enum Column
   {
      MEASURE_COLUMN,
      INPUT_COLUMN,
      RESULT_COLUMN,
      REQUESTED_COLUMN
   };

public slots:
   /// A new input character: its measures (metres, not a number where it
   /// lacks the landmarks, in the order of Morvex::FigureMeasurement); the
   /// result and request columns empty.
   void OnInputMeasured(const std::vector<double>& measures);
   /// After Apply: the result's measures and the stature asked for (not a
   /// positive number when none was).
   void OnResultMeasured(const std::vector<double>& measures, double requestedStature);

private:
   void ShowColumn(Column column, const std::vector<double>& measures);
   void ShowRequest(int row, double requested);

   QTableWidget* mTable;
   /// The result's measures as they came, unrounded.
   std::vector<double> mResult;
};

#endif
