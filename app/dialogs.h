// Message boxes of the windows. Tests switch them to answering mode: nothing
// is displayed, every text is recorded and questions take the answers the
// test queued (when none is queued, Yes; No for a question whose default is
// No).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Qt's own texts (standard buttons, the file dialogs) in the seller's
// language: Qt's Chinese translation from Qt's translations folder,
// installed on the application once. False when it is not installed there
// (Qt's texts stay English then).
bool InstallQtChinese();

class TDialogs {
  public:
    static void ShowMessage(QWidget* Parent, const QString& Text);
    // A Yes/No question; true for Yes.
    static bool Ask(QWidget* Parent, const QString& Text);
    // A Yes/No question whose default is No: No is the focused button, and
    // closing the box answers No. In answering mode the next queued answer,
    // else No.
    static bool AskDefaultNo(QWidget* Parent, const QString& Text);
    // A question with the buttons OK and Cancel; true for OK. Answered from
    // the same queue as Ask.
    static bool Confirm(QWidget* Parent, const QString& Text);
    // A save dialog; the chosen file name, or empty when cancelled. Filter is
    // Qt's form ("Excel (*.xlsx)"). Answering: the next queued file name
    // (empty, a cancel, when none is queued).
    static QString SaveFileName(QWidget* Parent, const QString& Filter);

    static void SetAnswering(bool On);
    static void QueueAnswer(bool Yes);
    static void QueueFileName(const QString& FileName);
    static QStringList Shown();
    static void ClearShown();
};
