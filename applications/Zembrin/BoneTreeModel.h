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

   /// A length item keeps the bone's exact length (metres, double) under this
   /// role; its text shows it rounded to the millimetre.
   static const int EXACT_LENGTH_ROLE = Qt::UserRole + 1;
   /// A length in metres as the length column shows it: three decimals.
   static QString LengthText(double metres);
};

#endif
