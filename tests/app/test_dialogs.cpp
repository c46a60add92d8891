// The message boxes and file dialogs a seller meets: Qt's own texts in them
// speak Chinese once the program has installed Qt's translation.
#include "dialogs.h"
#include "seller_input.h"
#include "test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The buttons' texts of the box or dialog open now; Press is then clicked.
QStringList ButtonsThenPress(const QString& Press) {
    QStringList texts;
    QWidget* open = QApplication::activeModalWidget();
    if (!open || !QTest::qWaitForWindowActive(open))
        return texts;
    QAbstractButton* pressed = nullptr;
    for (QAbstractButton* b : open->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        texts << b->text();
        if (b->text() == Press)
            pressed = b;
    }
    if (pressed)
        ClickOn(pressed);
    if (open->isVisible())
        open->close();
    return texts;
}

TEST(QtOwnTexts, StandardButtonsAndTheSaveDialogSpeakChinese) {
    // Qt's file dialog keeps its state in the user's settings: a folder of
    // the test's own for them.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    const auto restore = qScopeGuard([] {
        QSettings::setPath(
            QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    ASSERT_TRUE(InstallQtChinese());
    QStringList buttons;
    QTimer::singleShot(0, [&] { buttons = ButtonsThenPress(QStringLiteral("确定")); });
    TDialogs::ShowMessage(nullptr, QStringLiteral("更新成功"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});

    QTimer::singleShot(0, [&] { buttons = ButtonsThenPress(QStringLiteral("否(&N)")); });
    EXPECT_FALSE(TDialogs::Ask(nullptr, QStringLiteral("是否继续")));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}));

    // Qt's own save dialog (the platform's native one speaks for itself).
    QString title;
    QTimer::singleShot(0, [&] {
        if (QWidget* open = QApplication::activeModalWidget())
            title = open->windowTitle();
        buttons = ButtonsThenPress(QStringLiteral("取消"));
    });
    EXPECT_TRUE(TDialogs::SaveFileName(nullptr, QStringLiteral("*.xls (*.xls)")).isEmpty());
    EXPECT_EQ(title, QStringLiteral("另存为"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("保存(&S)"), QStringLiteral("取消")}));
}

} // namespace
