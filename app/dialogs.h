// Message boxes of the windows. Tests switch them to answering mode: nothing
// is displayed, every text is recorded and questions take the answers the
// test queued (Yes when none is queued).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

class TDialogs {
  public:
    static void ShowMessage(QWidget* Parent, const QString& Text);
    // A Yes/No question; true for Yes.
    static bool Ask(QWidget* Parent, const QString& Text);

    static void SetAnswering(bool On);
    static void QueueAnswer(bool Yes);
    static QStringList Shown();
    static void ClearShown();
};
