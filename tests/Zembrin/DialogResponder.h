#ifndef ZEMBRIN_TESTS_DIALOGRESPONDER_H
#define ZEMBRIN_TESTS_DIALOGRESPONDER_H

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace ZembrinTest
{
   /// Answers the editor's modal dialogs as a user would: file dialogs get the
   /// next queued file name, questions get Yes or No, warnings are read and
   /// closed. Every message box text is kept for the test to check.
   class DialogResponder
   {
   public:
      DialogResponder()
      {
         QObject::connect(&mTimer, &QTimer::timeout, [this]() { Answer(); });
         mTimer.start(50);
      }

      void QueueFile(const QString& path) { mFiles.append(path); }
      void SetAnswerYes(bool yes) { mAnswerYes = yes; }
      /// The button to press in the next message box that offers it.
      void QueueAnswer(QMessageBox::StandardButton button) { mAnswers.append(button); }
      /// Texts of the message boxes answered with a queued button.
      QStringList& Questions() { return mQuestions; }
      /// Texts of the message boxes shown so far (questions excluded).
      QStringList& Warnings() { return mWarnings; }
      /// How many of those offered a "Show log" button.
      int LogButtons() const { return mLogButtons; }
      /// The folder each file dialog started in, in order.
      const QStringList& DialogFolders() const { return mFolders; }

   private:
      void Answer()
      {
         // A dialog just answered stays the active modal widget, hidden, until
         // its event loop ends; answering it again would change the answer.
         QWidget* modal = QApplication::activeModalWidget();
         if (modal == nullptr || !modal->isVisible())
         {
            return;
         }
         if (QFileDialog* dialog = qobject_cast<QFileDialog*>(modal))
         {
            mFolders.append(dialog->directory().absolutePath());
            if (mFiles.isEmpty())
            {
               dialog->reject();
               return;
            }
            // Typed as a user types it; selectFile depends on the folder listing,
            // which is read in the background.
            QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (name == nullptr)
            {
               dialog->reject();
               return;
            }
            name->setText(mFiles.takeFirst());
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
         }
         else if (QMessageBox* box = qobject_cast<QMessageBox*>(modal))
         {
            if (!mAnswers.isEmpty() && box->button(mAnswers.first()) != nullptr)
            {
               mQuestions.append(box->text());
               box->button(mAnswers.takeFirst())->click();
               return;
            }
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QAbstractButton* no = box->button(QMessageBox::No);
            if (yes != nullptr && no != nullptr)
            {
               (mAnswerYes ? yes : no)->click();
               return;
            }
            mWarnings.append(box->text());
            for (QAbstractButton* button : box->buttons())
            {
               mLogButtons += button->text().remove('&') == "Show log" ? 1 : 0;
            }
            box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
         }
      }

      QTimer mTimer;
      QStringList mFiles;
      QStringList mWarnings;
      int mLogButtons = 0;
      QStringList mFolders;
      QList<QMessageBox::StandardButton> mAnswers;
      QStringList mQuestions;
      bool mAnswerYes = true;
   };
}

#endif
