#ifndef MEASUREMENTSWIDGET_H
#define MEASUREMENTSWIDGET_H

#include <QDockWidget>

#include <map>
#include <string>
#include <vector>

class QTableWidget;

/// The body measures of the input and the result character side by side, in
/// metres to the millimetre, with the stature asked for beside the one
/// reached; a result that misses its request by more than 1 mm is marked.
/// The Target column takes the measures the next Apply is to reach (those of
/// Morvex::MeasureTargetSolver); a result that misses its target (1 mm, or
/// 0.5 % for girths and mass) is marked, and so is a target that could not be
/// reached, with the reason.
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
      REQUESTED_COLUMN,
      TARGET_COLUMN
   };

   /// The targets typed in, by measure key; cells that hold no positive
   /// number are left out.
   std::map<std::string, double> GetTargets() const;

public slots:
   /// A new input character: its measures (metres, not a number where it
   /// lacks the landmarks, in the order of Morvex::FigureMeasurement); the
   /// result and request columns empty.
   void OnInputMeasured(const std::vector<double>& measures);
   /// After Apply: the result's measures and the stature asked for (not a
   /// positive number when none was).
   void OnResultMeasured(const std::vector<double>& measures, double requestedStature);
   /// The targets could not be reached: every target the reason names is
   /// marked, the reason in its tool tip, until the next Apply's result.
   void OnTargetsRefused(const QString& reason);

private:
   void ShowColumn(Column column, const std::vector<double>& measures);
   void ShowRequest(int row, double requested);
   void ShowTargetMisses();

   /// A refusal was marked since the last result: the result of the same
   /// Apply, which comes after it, keeps the marks.
   bool mRefused;
   QTableWidget* mTable;
   /// The result's measures as they came, unrounded.
   std::vector<double> mResult;
};

#endif
