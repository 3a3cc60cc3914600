/*
 * Lays out a dock panel with a combo box of special points, three coordinate spin boxes and two
 * visibility check boxes, and keeps its own copy of the points in mPoints, index for index with
 * the combo entries. OnLoadSpecialPoints rebuilds both and shows the selected point's position,
 * and a change of selection refills the spin boxes with their signals blocked. Spin box edits and
 * check box toggles change the copy and emit the point, so the receiver moves or hides it. The
 * controls stay disabled until OnEnableSpecialPoints(true).
 */
#include "POIsWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

POIsWidget::POIsWidget(const QString& title, QWidget* parent)
   : QDockWidget(title, parent)
   , mCurrentBox(new QCheckBox("Current Visible"))
   , mAllBox(new QCheckBox("All Visible"))
   , mPointList(new QComboBox)
   , mX(CreateCoordinateSpinBox())
   , mY(CreateCoordinateSpinBox())
   , mZ(CreateCoordinateSpinBox())
{
   // Names for finding the controls (accessibility, tests).
   mX->setObjectName("xSpinBox");
   mY->setObjectName("ySpinBox");
   mZ->setObjectName("zSpinBox");
   QGroupBox* group = new QGroupBox;
   QGridLayout* grid = new QGridLayout(group);
   QLabel* pointLabel = new QLabel(tr("Special &point:"));
   pointLabel->setBuddy(mPointList);
   grid->addWidget(pointLabel, 1, 0);
   grid->addWidget(mPointList, 2, 0);
   grid->addWidget(new QLabel(tr("Position:")), 3, 0);
   QGroupBox* coordinates = new QGroupBox;
   QGridLayout* coordinateGrid = new QGridLayout(coordinates);
   const char* const axisNames[] = {"&X (m)", "&Y (m)", "&Z (m)"};
   QDoubleSpinBox* const axisBoxes[] = {mX, mY, mZ};
   for (int axis = 0; axis < 3; ++axis)
   {
      QLabel* label = new QLabel(tr(axisNames[axis]));
      label->setBuddy(axisBoxes[axis]);
      coordinateGrid->addWidget(label, 0, axis);
      coordinateGrid->addWidget(axisBoxes[axis], 1, axis);
   }
   grid->addWidget(coordinates, 4, 0);
   grid->addWidget(mCurrentBox, 5, 0);
   grid->addWidget(mAllBox, 6, 0);
   grid->setRowStretch(7, 1);
   mCurrentBox->setChecked(true);
   mAllBox->setChecked(true);
   setWidget(group);

   connect(mPointList, &QComboBox::currentIndexChanged, this, &POIsWidget::OnSpecialPointChanged);
   // Each spin box moves its own coordinate only: the others keep their exact
   // values, which the spin boxes show rounded.
   const QDoubleSpinBox* const axes[3] = {mX, mY, mZ};
   for (int axis = 0; axis < 3; ++axis)
   {
      // The lambda captures the axis index, so one slot serves all three boxes.
      connect(axes[axis], &QDoubleSpinBox::valueChanged, this,
              [this, axis](double value) { OnSpecialPointPositionChanged(axis, value); });
   }
   connect(mCurrentBox, &QCheckBox::toggled, this, &POIsWidget::OnSetCurrentSpecialPointVisible);
   connect(mAllBox, &QCheckBox::toggled, this, &POIsWidget::OnSetAllSpecialPointVisible);

   // Every control starts disabled until points are enabled from outside.
   OnEnableSpecialPoints(false);
}

QDoubleSpinBox* POIsWidget::CreateCoordinateSpinBox()
{
   QDoubleSpinBox* spinBox = new QDoubleSpinBox;
   // Plus or minus 1000 m, with three decimals and a 1 cm step per arrow press.
   spinBox->setRange(-1000.0, 1000.0);
   // Metres to the millimetre.
   spinBox->setDecimals(3);
   spinBox->setSingleStep(0.01);
   return spinBox;
}

void POIsWidget::OnEnableSpecialPoints(bool enable)
{
   for (QWidget* control : std::initializer_list<QWidget*>{mX, mY, mZ, mCurrentBox, mAllBox, mPointList})
   {
      control->setEnabled(enable);
   }
}

void POIsWidget::OnLoadSpecialPoints(SpecialPointVector& specialPoints)
{
   // An empty vector leaves the previous list and positions as they were.
   if (specialPoints.empty())
   {
      return;
   }
   // The point selected stays selected while the figure still has it.
   const QString selected = mPointList->currentText();
   mPoints.clear();
   {
      // Blocked so that clearing and refilling the combo box does not call OnSpecialPointChanged
      // with indices into a half-built list.
      const QSignalBlocker blocker(mPointList);
      mPointList->clear();
      mPointList->clearEditText();
      mPoints = specialPoints;
      for (const SpecialPointEnvelope& point : mPoints)
      {
         mPointList->addItem(QString::fromUtf8(point.name.c_str()));
      }
      // findText gives -1 when the old name is gone, and the max turns that into the first point;
      // mPoints is not empty here, so index 0 exists.
      mPointList->setCurrentIndex(std::max(0, mPointList->findText(selected)));
   }
   // Needed because the blocked signal did not show the position of the new selection.
   ShowPosition(mPoints[mPointList->currentIndex()].position);
}

void POIsWidget::OnSpecialPointChanged(int index)
{
   if (IsListedPoint(index))
   {
      ShowPosition(mPoints[index].position);
   }
}

void POIsWidget::ShowPosition(const osg::Vec3f& position)
{
   const QSignalBlocker blockX(mX);
   const QSignalBlocker blockY(mY);
   const QSignalBlocker blockZ(mZ);
   mX->setValue(position.x());
   mY->setValue(position.y());
   mZ->setValue(position.z());
}

bool POIsWidget::IsListedPoint(int index) const
{
   // The combo box reports -1 when it holds no entry.
   return index >= 0 && index < int(mPoints.size());
}

void POIsWidget::OnSpecialPointPositionChanged(int axis, double value)
{
   const int index = mPointList->currentIndex();
   if (!IsListedPoint(index))
   {
      return;
   }
   // The spin boxes are filled with their signals blocked, so every change is
   // the user's. The panel keeps the point where it was moved to, so that the
   // point shows its current position when it is selected again.
   SpecialPointEnvelope& point = mPoints[index];
   // The double is narrowed to the float of osg::Vec3f, so the stored coordinate can differ
   // slightly from the value typed.
   point.position[axis] = static_cast<float>(value);
   // A copy is emitted because the signal takes a non-const reference; a receiver that changes it
   // cannot alter mPoints.
   SpecialPointEnvelope moved = point;
   emit UpdateSpecialPoint(moved);
}

void POIsWidget::OnSetCurrentSpecialPointVisible(bool checked)
{
   const int index = mPointList->currentIndex();
   if (!IsListedPoint(index))
   {
      return;
   }
   // The state is stored in the copy so that the emitted point carries it along with its name and
   // position.
   mPoints[index].visible = checked;
   emit SpecialPointVisibilityChanged(mPoints[index]);
}

void POIsWidget::OnSetAllSpecialPointVisible(bool visible)
{
   // Stops at the end of the combo box or of mPoints, whichever comes first; the current-point
   // check box is not changed.
   for (int index = 0; index < mPointList->count() && IsListedPoint(index); ++index)
   {
      mPoints[index].visible = visible;
      emit SpecialPointVisibilityChanged(mPoints[index]);
   }
}
