#include "dialogs.h"

#include <QMessageBox>

namespace {
bool GAnswering = false;
QList<bool> GAnswers;
QStringList GShown;
} // namespace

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
        return GAnswers.isEmpty() ? true : GAnswers.takeFirst();
    }
    return QMessageBox::question(Parent, QStringLiteral("Dravik"), Text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TDialogs::SetAnswering(bool On) {
    GAnswering = On;
    GAnswers.clear();
    GShown.clear();
}

void TDialogs::QueueAnswer(bool Yes) {
    GAnswers << Yes;
}

QStringList TDialogs::Shown() {
    return GShown;
}

void TDialogs::ClearShown() {
    GShown.clear();
}
