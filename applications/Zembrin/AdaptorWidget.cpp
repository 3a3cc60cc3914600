#include "AdaptorWidget.h"

#include "BoneItemDelegate.h"
#include "BoneTreeModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace
{
   const int CHECK_BOX_WIDTH = 85;
   // Heaviest people stay below this; the spin box's own default stops at 99.99.
   const double MAXIMUM_WEIGHT_KG = 300.0;
   /// Quiet time after the last change before a live preview Apply.
   const int LIVE_PREVIEW_QUIET_MS = 100;
   /// Live preview follows the controls only while an Apply takes less.
   const int LIVE_PREVIEW_LIMIT_MS = 150;

   /// At least the usual width, wider where the font needs it for the whole text.
   void SetCheckBoxWidth(QCheckBox* box)
   {
      box->setMinimumWidth(std::max(CHECK_BOX_WIDTH, box->sizeHint().width()));
   }

   QDockWidget* CreateSection(const QString& title, QWidget* content)
   {
      QDockWidget* section = new QDockWidget(title);
      section->setFeatures(QDockWidget::NoDockWidgetFeatures);
      section->setWidget(content);
      return section;
   }

   /// The spin box shows the slider's percentage as a factor of its maximum.
   /// Silently: a factor rounded to two decimals (1.14 is 1.13999...) would
   /// otherwise truncate to the next lower percentage and walk down step by step.
   void ShowSliderInSpinBox(int sliderValue, const QSlider* slider, QDoubleSpinBox* spinBox)
   {
      const QSignalBlocker blocker(spinBox);
      spinBox->setValue(spinBox->maximum() * (double(sliderValue) / slider->maximum()));
   }

   void ShowSpinBoxInSlider(double factor, QSlider* slider)
   {
      slider->setValue(int(factor * 100.0));
   }

   /// A shown length within this of the exact one is the unchanged length:
   /// the text rounds it to the millimetre.
   const double UNCHANGED_LENGTH = 0.0005;
}

AdaptorWidget::AdaptorWidget(const QString& title, QWidget* parent)
   : QDockWidget(title, parent)
   , mWeightBox(new QCheckBox("Weight (kg)"))
   , mWeightSpinBox(new QDoubleSpinBox)
   , mHeightBox(new QCheckBox("Height (m)"))
   , mHeightSpinBox(new QDoubleSpinBox)
   , mTotalBox(new QCheckBox(tr("Total Volume")))
   , mTotalSlider(new QSlider(Qt::Horizontal))
   , mTotalSpinBox(new QDoubleSpinBox)
   , mTorsoBox(new QCheckBox(tr("Torso Volume")))
   , mTorsoSlider(new QSlider(Qt::Horizontal))
   , mTorsoSpinBox(new QDoubleSpinBox)
   , mTotalButton(new QRadioButton("Total"))
   , mUpperButton(new QRadioButton("Upper"))
   , mLowerButton(new QRadioButton("Lower"))
   , mBoneDock(nullptr)
   , mBoneModel(nullptr)
   , mBoneDelegate(new BoneItemDelegate(this))
   , mBoneView(nullptr)
   , mLivePreviewBox(new QCheckBox(tr("Live preview")))
   , mLivePreviewTimer(new QTimer(this))
   , mLastApplyDuration(0)
   , mHasCharacter(false)
   , mApplying(false)
   , mApplyPending(false)
{
   // Names for finding the controls (accessibility, tests).
   mWeightSpinBox->setObjectName("weightSpinBox");
   mWeightBox->setToolTip(tr("Saved with the figure. Without Total volume it also scales the body's volume "
                             "by this weight over the loaded figure's weight, when that is known."));
   mHeightSpinBox->setObjectName("heightSpinBox");
   mTotalSlider->setObjectName("totalSlider");
   mTotalSpinBox->setObjectName("totalSpinBox");
   mTorsoSlider->setObjectName("torsoSlider");
   mTorsoSpinBox->setObjectName("torsoSpinBox");
   setFeatures(QDockWidget::NoDockWidgetFeatures);
   setMinimumSize(330, 50);

   QGroupBox* group = new QGroupBox;
   QGridLayout* grid = new QGridLayout(group);
   grid->addWidget(CreateBodySizeDock(), 0, 0);
   grid->addWidget(CreateBoneDock(), 1, 0);
   grid->addWidget(CreateMiscellaneousDock(), 2, 0);

   QPushButton* applyButton = new QPushButton(QIcon(":/Images/resources/apply.png"), "Apply");
   applyButton->setMaximumWidth(80);
   connect(applyButton, &QPushButton::clicked, this, &AdaptorWidget::OnApplyTriggered);
   mLivePreviewBox->setChecked(true);
   mLivePreviewBox->setToolTip(tr("Apply each change by itself while Apply takes less than %1 ms")
                                  .arg(LIVE_PREVIEW_LIMIT_MS));
   QHBoxLayout* applyRow = new QHBoxLayout;
   applyRow->addWidget(mLivePreviewBox);
   applyRow->addStretch();
   applyRow->addWidget(applyButton);
   grid->addLayout(applyRow, 4, 0);
   ConnectLivePreview();

   QScrollArea* scrollArea = new QScrollArea;
   scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
   scrollArea->setWidgetResizable(false);
   scrollArea->setWidget(group);
   setWidget(scrollArea);
}

void AdaptorWidget::ConnectLivePreview()
{
   mLivePreviewTimer->setSingleShot(true);
   mLivePreviewTimer->setInterval(LIVE_PREVIEW_QUIET_MS);
   connect(mLivePreviewTimer, &QTimer::timeout, this, &AdaptorWidget::OnApplyTriggered);
   for (QCheckBox* box : {mHeightBox, mWeightBox, mTotalBox, mTorsoBox})
   {
      connect(box, &QCheckBox::toggled, this, &AdaptorWidget::OnControlChanged);
   }
   for (QRadioButton* button : {mTotalButton, mUpperButton, mLowerButton})
   {
      connect(button, &QRadioButton::toggled, this, &AdaptorWidget::OnControlChanged);
   }
   // The volume spin boxes move their sliders, so the sliders stand for both.
   for (QSlider* slider : {mTotalSlider, mTorsoSlider})
   {
      connect(slider, &QSlider::valueChanged, this, &AdaptorWidget::OnControlChanged);
   }
   for (QDoubleSpinBox* spinBox : {mHeightSpinBox, mWeightSpinBox})
   {
      connect(spinBox, &QDoubleSpinBox::valueChanged, this, &AdaptorWidget::OnControlChanged);
   }
}

void AdaptorWidget::OnControlChanged()
{
   if (mLivePreviewBox->isChecked() && mHasCharacter && mLastApplyDuration < LIVE_PREVIEW_LIMIT_MS)
   {
      mLivePreviewTimer->start();
   }
}

void AdaptorWidget::ForgetControlChanges()
{
   mLivePreviewTimer->stop();
}

void AdaptorWidget::SetLastApplyDuration(int milliseconds)
{
   mLastApplyDuration = milliseconds;
}

QWidget* AdaptorWidget::CreateBodySizeDock()
{
   QWidget* content = new QWidget;
   QGridLayout* grid = new QGridLayout(content);

   SetCheckBoxWidth(mHeightBox);
   // Heights to the millimetre, as they are reached.
   mHeightSpinBox->setDecimals(3);
   mHeightSpinBox->setValue(0.0);
   mHeightSpinBox->setSingleStep(0.01);
   mHeightSpinBox->setMinimum(0.0);
   mHeightSpinBox->setMaximum(3.0);
   // Room for "1.755".
   mHeightSpinBox->setMaximumWidth(60);
   grid->addWidget(mHeightBox, 0, 0);
   grid->addWidget(mHeightSpinBox, 0, 1, 1, 2);

   SetCheckBoxWidth(mTotalBox);
   SetCheckBoxWidth(mTorsoBox);
   grid->addWidget(mTotalBox, 1, 0);
   grid->addWidget(mTotalSpinBox, 1, 1);
   grid->addWidget(mTotalSlider, 1, 2);
   grid->addWidget(mTorsoBox, 2, 0);
   grid->addWidget(mTorsoSpinBox, 2, 1);
   grid->addWidget(mTorsoSlider, 2, 2);

   QGroupBox* regionGroup = new QGroupBox;
   regionGroup->setFlat(true);
   regionGroup->setStyleSheet("border:0;");
   QHBoxLayout* regionLayout = new QHBoxLayout(regionGroup);
   QButtonGroup* regionButtons = new QButtonGroup(this);
   regionButtons->setExclusive(true);
   for (QRadioButton* button : {mTotalButton, mUpperButton, mLowerButton})
   {
      regionLayout->addWidget(button);
      regionButtons->addButton(button);
   }
   mTotalButton->setChecked(true);
   grid->addWidget(new QLabel("\n Torso Region "), 3, 0);
   grid->addWidget(regionGroup, 3, 1, 1, 2);

   // Connected before the ranges are set, so that both ends of each pair agree
   // once construction is over: slider at 100, spin box at 1.
   connect(mTotalSlider, &QSlider::valueChanged, this, &AdaptorWidget::OnTotalVolumeSBChanged);
   connect(mTotalSpinBox, &QDoubleSpinBox::valueChanged, this, &AdaptorWidget::OnTotalVolumeSliderChanged);
   SetUpVolumeControls(mTotalSpinBox, mTotalSlider);
   connect(mTorsoSlider, &QSlider::valueChanged, this, &AdaptorWidget::OnTorsoVolumeSBChanged);
   connect(mTorsoSpinBox, &QDoubleSpinBox::valueChanged, this, &AdaptorWidget::OnTorsoVolumeSliderChanged);
   SetUpVolumeControls(mTorsoSpinBox, mTorsoSlider);
   mTorsoSpinBox->setMinimumWidth(50);

   QDockWidget* dock = CreateSection(tr("Body Size"), content);
   dock->setGeometry(200, 150, 219, 159);
   dock->setMinimumSize(200, 200);
   // Wide enough for the three region buttons beside their label.
   dock->setMaximumSize(340, 250);
   return dock;
}

void AdaptorWidget::SetUpVolumeControls(QDoubleSpinBox* spinBox, QSlider* slider)
{
   spinBox->setValue(1.0);
   spinBox->setMinimum(0.0);
   spinBox->setMaximum(3.0);
   spinBox->setSingleStep(0.1f);
   slider->setMinimum(0);
   slider->setMaximum(300);
   slider->setSingleStep(1);
   slider->setValue(100);
   slider->setTickInterval(100);
   slider->setTickPosition(QSlider::TicksBelow);
}

QWidget* AdaptorWidget::CreateBoneDock()
{
   mBoneView = new QTreeView;
   mBoneView->setItemDelegate(mBoneDelegate);
   mBoneView->setMaximumWidth(300);
   mBoneDock = CreateSection(tr("Bone Lenght"), mBoneView);
   mBoneDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
   mBoneDock->setGeometry(250, 250, 269, 259);
   mBoneDock->setMinimumSize(200, 300);
   mBoneDock->setMaximumSize(300, 400);
   Ostrel::BoneGroupMap noRegions;
   OnNewBoneEntry(noRegions);
   return mBoneDock;
}

QWidget* AdaptorWidget::CreateMiscellaneousDock()
{
   QWidget* content = new QWidget;
   QGridLayout* grid = new QGridLayout(content);
   SetCheckBoxWidth(mWeightBox);
   mWeightSpinBox->setMaximum(MAXIMUM_WEIGHT_KG);
   // Room for "300.00".
   mWeightSpinBox->setMaximumWidth(70);
   grid->addWidget(mWeightBox, 1, 0);
   grid->addWidget(mWeightSpinBox, 1, 1, 1, 2);

   QDockWidget* dock = CreateSection(tr("Miscellaneous"), content);
   dock->setMinimumSize(200, 100);
   dock->setMaximumSize(300, 200);
   return dock;
}

void AdaptorWidget::OnNewBoneEntry(Ostrel::BoneGroupMap& boneMap)
{
   // A fresh model per character; the view and its delegate stay.
   BoneTreeModel* model = new BoneTreeModel(this);
   model->setColumnCount(2);
   model->setHorizontalHeaderLabels({"Region-Bone", "Set Length (m)"});
   for (const auto& region : boneMap)
   {
      QStandardItem* regionItem = new QStandardItem(QString::fromStdString(region.first));
      regionItem->setCheckable(true);
      model->invisibleRootItem()->appendRow(regionItem);
      for (const Ostrel::BoneTag& bone : region.second)
      {
         QStandardItem* nameItem = new QStandardItem(QString::fromStdString(bone.name));
         nameItem->setCheckable(true);
         QStandardItem* lengthItem = new QStandardItem(BoneTreeModel::LengthText(bone.length));
         lengthItem->setData(static_cast<double>(bone.length), BoneTreeModel::EXACT_LENGTH_ROLE);
         regionItem->appendRow({nameItem, lengthItem});
      }
   }
   QItemSelectionModel* oldSelection = mBoneView->selectionModel();
   mBoneView->setModel(model);
   mBoneView->resizeColumnToContents(0);
   delete oldSelection;
   delete mBoneModel;
   mBoneModel = model;
   // Checked bones and edited lengths are changes too.
   connect(model, &QStandardItemModel::itemChanged, this, &AdaptorWidget::OnControlChanged);
   ForgetControlChanges();
}

void AdaptorWidget::OnSetAvatarHeight(QString& height)
{
   mHeightSpinBox->setValue(height.toDouble());
   // Sent for every character loaded.
   mHasCharacter = true;
   ForgetControlChanges();
}

void AdaptorWidget::OnSetAvatarWeight(QString& weight)
{
   mWeightSpinBox->setValue(weight.toDouble());
   ForgetControlChanges();
}

void AdaptorWidget::OnClearAdaptorWidget()
{
   mHeightBox->setChecked(false);
   mWeightBox->setChecked(false);
   mTotalBox->setChecked(false);
   mTotalSlider->setValue(100);
   mTorsoBox->setChecked(false);
   mTorsoSlider->setValue(100);
   // A new character: no Apply of it has been timed yet.
   mHasCharacter = false;
   mLastApplyDuration = 0;
   ForgetControlChanges();
}

void AdaptorWidget::OnApplyTriggered()
{
   mLivePreviewTimer->stop();
   // An Apply may show a message box, whose event loop lets more requests in.
   if (mApplying)
   {
      mApplyPending = true;
      return;
   }
   mApplying = true;
   do
   {
      mApplyPending = false;
      EmitApplyOptions();
   } while (mApplyPending);
   mApplying = false;
}

void AdaptorWidget::EmitApplyOptions()
{
   mOptions.Reset();
   // Conversion is chosen when an export is opened; the panel has no control
   // for it nor for the seamless fix.
   mOptions.convert = false;
   mOptions.seamlessFix = true;
   if (mHeightBox->isChecked())
   {
      mOptions.height = float(mHeightSpinBox->value());
   }
   if (mTotalBox->isChecked())
   {
      mOptions.totalVolume = float(mTotalSlider->value());
   }
   if (mTorsoBox->isChecked())
   {
      mOptions.torsoVolume = float(mTorsoSlider->value());
      mOptions.torsoRegion = GetTorsoRegion();
   }
   CollectBoneLengths();
   if (!mCollectedLengths.empty())
   {
      mOptions.boneLengths = mCollectedLengths;
   }
   mOptions.weight = mWeightBox->isChecked() ? float(mWeightSpinBox->value()) : -1.0f;
   emit ApplyModifications(mOptions);
}

Ostrel::TORSO_REGION AdaptorWidget::GetTorsoRegion() const
{
   if (mUpperButton->isChecked())
   {
      return Ostrel::TORSO_UPPER;
   }
   if (mLowerButton->isChecked())
   {
      return Ostrel::TORSO_LOWER;
   }
   return Ostrel::TORSO_TOTAL;
}

void AdaptorWidget::CollectBoneLengths()
{
   mCollectedLengths.clear();
   QStandardItem* root = mBoneModel->invisibleRootItem();
   for (int region = 0; region < root->rowCount(); ++region)
   {
      QStandardItem* regionItem = root->child(region, 0);
      for (int bone = 0; bone < regionItem->rowCount(); ++bone)
      {
         QStandardItem* nameItem = regionItem->child(bone, 0);
         QStandardItem* lengthItem = regionItem->child(bone, 1);
         if (nameItem->checkState() != Qt::Checked || lengthItem == nullptr)
         {
            continue;
         }
         // Only a length the user changed is sent: the text is rounded, and
         // sending it back would cut every checked bone to its rounded length.
         const double wanted = lengthItem->text().toDouble();
         const double exact = lengthItem->data(BoneTreeModel::EXACT_LENGTH_ROLE).toDouble();
         if (std::fabs(wanted - exact) > UNCHANGED_LENGTH * (1.0 + 1e-6))
         {
            // The first region in name order wins for a bone listed twice.
            mCollectedLengths.emplace(nameItem->text().toStdString(), static_cast<float>(wanted));
         }
      }
   }
}

void AdaptorWidget::OnTotalVolumeSBChanged(int value)
{
   ShowSliderInSpinBox(value, mTotalSlider, mTotalSpinBox);
}

void AdaptorWidget::OnTotalVolumeSliderChanged(double value)
{
   ShowSpinBoxInSlider(value, mTotalSlider);
}

void AdaptorWidget::OnTorsoVolumeSBChanged(int value)
{
   ShowSliderInSpinBox(value, mTorsoSlider, mTorsoSpinBox);
}

void AdaptorWidget::OnTorsoVolumeSliderChanged(double value)
{
   ShowSpinBoxInSlider(value, mTorsoSlider);
}
