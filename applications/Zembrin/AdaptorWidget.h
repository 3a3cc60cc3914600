#ifndef ADAPTORWIDGET_H
#define ADAPTORWIDGET_H

#include "ApplyOptions.h"

#include <Ostrel/BoneTag.h>

#include <QDockWidget>

#include <map>
#include <string>

class BoneItemDelegate;
class BoneTreeModel;
class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
class QSlider;
class QTimer;
class QTreeView;

/// The modification panel: height, weight, total and torso volume, torso
/// region and bone lengths. Apply collects them into one ApplyOptions record.
class AdaptorWidget : public QDockWidget
{
   Q_OBJECT

public:
   explicit AdaptorWidget(const QString& title, QWidget* parent = nullptr);

signals:
   void ApplyModifications(ApplyOptions& options);

public slots:
   void OnNewBoneEntry(Ostrel::BoneGroupMap& boneMap);
   void OnSetAvatarHeight(QString& height);
   void OnSetAvatarWeight(QString& weight);
   void OnClearAdaptorWidget();
   /// Public so that the main window's Apply action can reach it too. An
   /// Apply asked for while one runs follows it, once, with the controls as
   /// they are then.
   void OnApplyTriggered();
   /// How long the last Apply took: live preview only follows the controls
   /// while Applies are quick.
   void SetLastApplyDuration(int milliseconds);

private slots:
   // The int slots follow the sliders, the double slots the spin boxes.
   void OnTotalVolumeSBChanged(int value);
   void OnTotalVolumeSliderChanged(double value);
   void OnTorsoVolumeSBChanged(int value);
   void OnTorsoVolumeSliderChanged(double value);
   /// A control changed: Apply after a short quiet moment, when live preview
   /// is on.
   void OnControlChanged();

private:
   QWidget* CreateBodySizeDock();
   QWidget* CreateBoneDock();
   QWidget* CreateMiscellaneousDock();
   void SetUpVolumeControls(QDoubleSpinBox* spinBox, QSlider* slider);
   Ostrel::TORSO_REGION GetTorsoRegion() const;
   void CollectBoneLengths();
   void EmitApplyOptions();
   void ConnectLivePreview();
   /// A slider or spin box the user changes ticks its box: the change is meant.
   void TickBoxesOnChange();
   /// The viewer filled the controls; that is no change of the user's.
   void ForgetControlChanges();

   ApplyOptions mOptions;
   QCheckBox* mWeightBox;
   QDoubleSpinBox* mWeightSpinBox;
   QCheckBox* mHeightBox;
   QDoubleSpinBox* mHeightSpinBox;
   QCheckBox* mTotalBox;
   QSlider* mTotalSlider;
   QDoubleSpinBox* mTotalSpinBox;
   QCheckBox* mTorsoBox;
   QSlider* mTorsoSlider;
   QDoubleSpinBox* mTorsoSpinBox;
   QRadioButton* mTotalButton;
   QRadioButton* mUpperButton;
   QRadioButton* mLowerButton;
   QDockWidget* mBoneDock;
   BoneTreeModel* mBoneModel;
   BoneItemDelegate* mBoneDelegate;
   QTreeView* mBoneView;
   std::map<std::string, float> mCollectedLengths;
   QCheckBox* mLivePreviewBox;
   QTimer* mLivePreviewTimer;
   int mLastApplyDuration;
   bool mHasCharacter;
   bool mApplying;
   bool mApplyPending;
   /// True while the panel itself sets controls (a new character, a clear).
   bool mFillingControls;
   struct FillingControls
   {
      explicit FillingControls(bool& flag) : mFlag(flag) { mFlag = true; }
      ~FillingControls() { mFlag = false; }
      bool& mFlag;
   };
};

#endif
