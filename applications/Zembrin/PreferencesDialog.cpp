/*
 * Builds a form dialog that edits the converter's python interpreter path and the time limit of
 * one conversion. The fields start from the stored values; only OK, through accept, writes them
 * back, and Cancel discards them.
 */
#include "PreferencesDialog.h"

#include "ConverterRun.h"

#include <Kelvo/Paths.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

PreferencesDialog::PreferencesDialog(QWidget* parent)
   : QDialog(parent)
   , mPython(new QLineEdit)
   , mTimeLimit(new QSpinBox)
{
   setWindowTitle(tr("Preferences"));
   std::string python;
   // When no path is stored the field stays empty, which makes Browse start in /usr/bin.
   if (Kelvo::GetPythonEXEPath(python))
   {
      mPython->setText(QString::fromStdString(python));
   }
   mPython->setObjectName("pythonEdit");
   mTimeLimit->setObjectName("timeLimitSpinBox");
   // Whole seconds, from 1 up to the converter's maximum.
   mTimeLimit->setRange(1, int(ConverterRun::MAXIMUM_TIME_LIMIT));
   mTimeLimit->setSuffix(tr(" s"));
   mTimeLimit->setValue(int(ConverterRun::GetTimeLimit()));

   QPushButton* browse = new QPushButton(tr("&Browse\u2026"));
   connect(browse, &QPushButton::clicked, this, &PreferencesDialog::OnBrowse);
   QHBoxLayout* pythonRow = new QHBoxLayout;
   pythonRow->addWidget(mPython);
   pythonRow->addWidget(browse);
   QFormLayout* form = new QFormLayout(this);
   form->addRow(tr("&Python for the converter:"), pythonRow);
   form->addRow(tr("Conversion &time limit:"), mTimeLimit);
   QDialogButtonBox* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
   connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
   connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
   form->addRow(buttons);
}

void PreferencesDialog::OnBrowse()
{
   // Otherwise the dialog opens in the folder of the path already typed.
   const QString start = mPython->text().isEmpty() ? QString("/usr/bin") : QFileInfo(mPython->text()).path();
   const QString chosen = QFileDialog::getOpenFileName(this, tr("Get Path to Python File"), start);
   if (!chosen.isEmpty())
   {
      mPython->setText(chosen);
   }
}

void PreferencesDialog::accept()
{
   // The path is trimmed before it is stored, so spaces typed around it are dropped.
   Kelvo::SetPythonEXEPath(mPython->text().trimmed().toStdString());
   ConverterRun::SetPreferredTimeLimit(mTimeLimit->value());
   QDialog::accept();
}
