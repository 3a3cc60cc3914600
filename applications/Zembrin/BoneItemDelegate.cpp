#include "BoneItemDelegate.h"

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
   editor->setSingleStep(0.1);
   return editor;
}
