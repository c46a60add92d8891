// The program as a seller starts it: on a display of its own (Xvfb), the
// login window cancelled from the keyboard. The program must end by itself,
// cleanly, with its settings written beside it.
#include "test_util.h"
#include "xvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(Program, CancelAtLoginEndsCleanlyAndWritesTheSettings) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    TXvfb x(QStringLiteral("1024x768x24"));
    ASSERT_FALSE(x.Display().isEmpty());

    // A copy of the program in a folder of its own: Appset.ini goes there.
    QTemporaryDir dir;
    const QString program = QDir(dir.path()).filePath(QStringLiteral("dravik"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DRAVIK_PROGRAM_FILE), program));
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), QDir(dir.path()).filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("APPDATA"), QDir(dir.path()).filePath(QStringLiteral("home")));
    env.remove(QStringLiteral("DRAVIK_SERVICES"));

    QProcess dravik;
    dravik.setProcessEnvironment(env);
    dravik.setProcessChannelMode(QProcess::MergedChannels);
    dravik.start(program, {});
    ASSERT_TRUE(dravik.waitForStarted(5000));

    // Escape in the login window once it is up: the cancel. The windows are
    // found by the program's process id, not by their (Chinese) titles: the
    // login window is up when the program shows two windows, the main window
    // and the login window over it. Both get the key; the main window,
    // blocked by the modal login window, drops it.
    auto visibleWindows = [&] {
        QProcess search;
        search.setProcessEnvironment(env);
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(dravik.processId())});
        if (!search.waitForFinished(5000))
            search.kill();
        return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    QStringList windows;
    QElapsedTimer waited;
    waited.start();
    while (windows.size() < 2 && waited.elapsed() < 20000 && dravik.state() == QProcess::Running) {
        windows = visibleWindows();
        if (windows.size() < 2)
            QThread::msleep(100);
    }
    bool keyed = windows.size() >= 2;
    for (const QString& id : windows) {
        QProcess key;
        key.setProcessEnvironment(env);
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), id,
                                              QStringLiteral("Escape")});
        if (!key.waitForFinished(5000)) {
            key.kill();
            keyed = false;
        }
    }
    const bool ended = dravik.waitForFinished(20000);
    if (!ended) {
        dravik.kill();
        dravik.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(dravik.readAll());
    ASSERT_TRUE(keyed);
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(dravik.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(dravik.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("Appset.ini"))));
}

} // namespace
