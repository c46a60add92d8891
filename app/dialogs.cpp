/*
 * Shows the windows' message boxes and save dialog, each with the caption "Dravik". In answering
 * mode they instead record texts and return queued answers. The mode and its queues are file-wide
 * state shared by every TDialogs call. SetAnswering switches the mode and empties both queues and
 * the record. QueueAnswer and QueueFileName feed answers that are taken in order. Shown returns
 * the texts recorded since the last clear.
 */
#include "dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

namespace {
bool GAnswering = false;
QList<bool> GAnswers;
QStringList GShown;
QStringList GFileNames;
} // namespace

bool InstallQtChinese() {
    // The QPointer becomes null if the translator is ever deleted, so a later call would load it
    // again. Parented to the application, it lives as long as the application does.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // After a failed load nothing stays installed, so each later call tries the load again.
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

void TDialogs::ShowMessage(QWidget* Parent, const QString& Text) {
    if (GAnswering) {
        GShown << Text;
        return;
    }
    QMessageBox::information(Parent, QStringLiteral("Dravik"), Text);
}

bool TDialogs::Ask(QWidget* Parent, const QString& Text) {
    if (GAnswering) {
        GShown << Text;
        // Answers are taken first in, first out. Ask, AskDefaultNo and Confirm all draw from this
        // one queue.
        return GAnswers.isEmpty() ? true : GAnswers.takeFirst();
    }
    return QMessageBox::question(Parent, QStringLiteral("Dravik"), Text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TDialogs::AskDefaultNo(QWidget* Parent, const QString& Text) {
    if (GAnswering) {
        GShown << Text;
        return GAnswers.isEmpty() ? false : GAnswers.takeFirst();
    }
    return QMessageBox::question(Parent, QStringLiteral("Dravik"), Text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool TDialogs::Confirm(QWidget* Parent, const QString& Text) {
    if (GAnswering) {
        GShown << Text;
        return GAnswers.isEmpty() ? true : GAnswers.takeFirst();
    }
    return QMessageBox::question(Parent, QStringLiteral("Dravik"), Text,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QString TDialogs::SaveFileName(QWidget* Parent, const QString& Filter) {
    // Unlike the message calls, the save dialog adds nothing to Shown.
    if (GAnswering)
        return GFileNames.isEmpty() ? QString() : GFileNames.takeFirst();
    return QFileDialog::getSaveFileName(Parent, QString(), QString(), Filter);
}

void TDialogs::SetAnswering(bool On) {
    // Both switches empty every queue and the record, so answers queued for one test never reach
    // the next.
    GAnswering = On;
    GAnswers.clear();
    GFileNames.clear();
    GShown.clear();
}

void TDialogs::QueueAnswer(bool Yes) {
    GAnswers << Yes;
}

void TDialogs::QueueFileName(const QString& FileName) {
    GFileNames << FileName;
}

QStringList TDialogs::Shown() {
    return GShown;
}

void TDialogs::ClearShown() {
    GShown.clear();
}
