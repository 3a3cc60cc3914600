#ifndef BONEITEMDELEGATE_H
#define BONEITEMDELEGATE_H

#include <QItemDelegate>

/// Edits the length column of the bone tree with a spin box in metres to the
/// millimetre; the name column is not editable.
class BoneItemDelegate : public QItemDelegate
{
   Q_OBJECT

public:
   explicit BoneItemDelegate(QObject* parent = nullptr);

   QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
   QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const override;
   /// The edited length goes back as millimetre text, as the column shows it.
   void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

#endif
