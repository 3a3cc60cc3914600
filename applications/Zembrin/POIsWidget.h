#ifndef POISWIDGET_H
#define POISWIDGET_H

#include "SpecialPointEnvelope.h"

#include <QDockWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

/// The special-point panel: lists the result character's special points,
/// shows the selected one's position and reports moves and visibility.
class POIsWidget : public QDockWidget
{
   Q_OBJECT

public:
   explicit POIsWidget(const QString& title, QWidget* parent = nullptr);

signals:
   void UpdateSpecialPoint(SpecialPointEnvelope& point);
   void SpecialPointVisibilityChanged(SpecialPointEnvelope& point);

public slots:
   // Public so that the main window can connect the viewer to them.
   void OnEnableSpecialPoints(bool enable);
   void OnLoadSpecialPoints(SpecialPointVector& specialPoints);

private slots:
   void OnSpecialPointChanged(int index);
   /// The user set coordinate axis (0 x, 1 y, 2 z) of the selected point.
   void OnSpecialPointPositionChanged(int axis, double value);
   void OnSetCurrentSpecialPointVisible(bool checked);
   void OnSetAllSpecialPointVisible(bool visible);

private:
   QDoubleSpinBox* CreateCoordinateSpinBox();
   /// Fills the spin boxes without reporting a move: only the user moves points.
   void ShowPosition(const osg::Vec3f& position);
   bool IsListedPoint(int index) const;

   QCheckBox* mCurrentBox;
   QCheckBox* mAllBox;
   QComboBox* mPointList;
   QDoubleSpinBox* mX;
   QDoubleSpinBox* mY;
   QDoubleSpinBox* mZ;
   SpecialPointVector mPoints;
};

#endif
