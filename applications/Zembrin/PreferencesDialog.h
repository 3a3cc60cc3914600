#ifndef PREFERENCESDIALOG_H
#define PREFERENCESDIALOG_H

#include <QDialog>

class QLineEdit;
class QSpinBox;

/// The converter's settings: the python interpreter it runs (kept in the
/// installation's python configuration) and the time one conversion may take
/// (kept in the user's settings). OK stores both.
class PreferencesDialog : public QDialog
{
   Q_OBJECT

public:
   explicit PreferencesDialog(QWidget* parent = nullptr);

   void accept() override;

private slots:
   void OnBrowse();

private:
   QLineEdit* mPython;
   QSpinBox* mTimeLimit;
};

#endif
