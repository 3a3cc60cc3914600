/*
 * Every row gets a fixed 120 by 20 size, and only column 1 is edited, with a spin box stepping 0.1
 * to three decimals whose value is written back as BoneTreeModel::LengthText gives it.
 */
#include "BoneItemDelegate.h"

#include "BoneTreeModel.h"

#include <QDoubleSpinBox>

BoneItemDelegate::BoneItemDelegate(QObject* parent)
   : QItemDelegate(parent)
{
}

QSize BoneItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
   return QSize(120, 20);
}

QWidget* BoneItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const
{
   if (index.column() != 1)
   {
      return nullptr;
   }
   QDoubleSpinBox* editor = new QDoubleSpinBox(parent);
   editor->setDecimals(3);
   editor->setSingleStep(0.1);
   return editor;
}

void BoneItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
   QDoubleSpinBox* spinBox = qobject_cast<QDoubleSpinBox*>(editor);
   if (spinBox == nullptr)
   {
      QItemDelegate::setModelData(editor, model, index);
      return;
   }
   // Takes in text still being typed in the box before its value is read.
   spinBox->interpretText();
   model->setData(index, BoneTreeModel::LengthText(spinBox->value()), Qt::EditRole);
}
