#ifndef BONETREEMODEL_H
#define BONETREEMODEL_H

#include <QStandardItemModel>

/// Body regions with their bones; setting data on an item sets it on the
/// whole subtree, so checking a region checks all of its bones.
class BoneTreeModel : public QStandardItemModel
{
   Q_OBJECT

public:
   explicit BoneTreeModel(QObject* parent = nullptr);

   bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
};

#endif
