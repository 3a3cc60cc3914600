#include "POIsWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

#include <cmath>

namespace
{
   // Moves smaller than this are spin box rounding, not the user.
   const float POSITION_TOLERANCE = 0.001f;
}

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
   setFeatures(QDockWidget::NoDockWidgetFeatures);
   setMinimumSize(200, 50);
   // Tall enough for the coordinate spin boxes at their natural height.
   setMaximumSize(300, 300);

   QGroupBox* group = new QGroupBox;
   QGridLayout* grid = new QGridLayout(group);
   grid->addWidget(new QLabel("Select POI:"), 1, 0);
   grid->addWidget(mPointList, 2, 0);
   grid->addWidget(new QLabel("Set Position (X Y Z):"), 3, 0);
   QGroupBox* coordinates = new QGroupBox;
   QGridLayout* coordinateGrid = new QGridLayout(coordinates);
   coordinateGrid->addWidget(mX, 1, 0);
   coordinateGrid->addWidget(mY, 1, 1);
   coordinateGrid->addWidget(mZ, 1, 2);
   grid->addWidget(coordinates, 4, 0);
   grid->addWidget(mCurrentBox, 5, 0);
   grid->addWidget(mAllBox, 6, 0);
   mCurrentBox->setChecked(true);
   mAllBox->setChecked(true);
   setWidget(group);

   connect(mPointList, &QComboBox::currentIndexChanged, this, &POIsWidget::OnSpecialPointChanged);
   for (QDoubleSpinBox* spinBox : {mX, mY, mZ})
   {
      connect(spinBox, &QDoubleSpinBox::valueChanged, this, &POIsWidget::OnSpecialPointPositionChanged);
   }
   connect(mCurrentBox, &QCheckBox::toggled, this, &POIsWidget::OnSetCurrentSpecialPointVisible);
   connect(mAllBox, &QCheckBox::toggled, this, &POIsWidget::OnSetAllSpecialPointVisible);

   OnEnableSpecialPoints(false);
}

QDoubleSpinBox* POIsWidget::CreateCoordinateSpinBox()
{
   QDoubleSpinBox* spinBox = new QDoubleSpinBox;
   spinBox->setRange(-1000.0, 1000.0);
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
   if (specialPoints.empty())
   {
      return;
   }
   mPoints.clear();
   {
      const QSignalBlocker blocker(mPointList);
      mPointList->clear();
      mPointList->clearEditText();
   }
   mPoints = specialPoints;
   for (const SpecialPointEnvelope& point : mPoints)
   {
      mPointList->addItem(QString::fromUtf8(point.name.c_str()));
   }
   mPointList->setCurrentIndex(0);
   ShowPosition(mPoints.front().position);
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
   return index >= 0 && index < int(mPoints.size());
}

void POIsWidget::OnSpecialPointPositionChanged(double)
{
   const int index = mPointList->currentIndex();
   if (!IsListedPoint(index))
   {
      return;
   }
   // Compared with the position at load time, so rounding to the spin boxes'
   // two decimals never counts as a move.
   const osg::Vec3f& stored = mPoints[index].position;
   const osg::Vec3f shown(float(mX->value()), float(mY->value()), float(mZ->value()));
   if (std::fabs(stored.x() - shown.x()) <= POSITION_TOLERANCE &&
       std::fabs(stored.y() - shown.y()) <= POSITION_TOLERANCE &&
       std::fabs(stored.z() - shown.z()) <= POSITION_TOLERANCE)
   {
      return;
   }
   SpecialPointEnvelope moved = mPoints[index];
   moved.position = shown;
   emit UpdateSpecialPoint(moved);
}

void POIsWidget::OnSetCurrentSpecialPointVisible(bool checked)
{
   const int index = mPointList->currentIndex();
   if (!IsListedPoint(index))
   {
      return;
   }
   mPoints[index].visible = checked;
   emit SpecialPointVisibilityChanged(mPoints[index]);
}

void POIsWidget::OnSetAllSpecialPointVisible(bool visible)
{
   for (int index = 0; index < mPointList->count() && IsListedPoint(index); ++index)
   {
      mPoints[index].visible = visible;
      emit SpecialPointVisibilityChanged(mPoints[index]);
   }
}
