/*
 * Setting data on an item first sets the same role and value on each column-0 child, which
 * recurses in turn, so the value spreads over the whole subtree.
 */
#include "BoneTreeModel.h"

BoneTreeModel::BoneTreeModel(QObject* parent)
   : QStandardItemModel(parent)
{
}

bool BoneTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
   const int children = rowCount(index);
   for (int row = 0; row < children; ++row)
   {
      setData(this->index(row, 0, index), value, role);
   }
   return QStandardItemModel::setData(index, value, role);
}

QString BoneTreeModel::LengthText(double metres)
{
   return QString::number(metres, 'f', 3);
}
