#include "engine_test_util.h"

#include "engine_loader.h"
#include "work_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

void UseExtractedEngine() {
    static QTemporaryDir* home = nullptr;
    if (home)
        return;
    home = new QTemporaryDir;
    qputenv("APPDATA", home->path().toLocal8Bit());
    ExtractNodeDll();
    SetWkeLibFileName(GetNodeDllPath());
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
    QDeadlineTimer deadline(TimeoutMs);
    while (!Done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

int RunChild(const QString& Filter, const QString& Scenario, QString* Output) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DRAVIK_ENGINE_CHILD"), Scenario);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + Filter});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (Output)
        *Output += QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString ChildScenario() {
    return qEnvironmentVariable("DRAVIK_ENGINE_CHILD");
}

void FlushClosedViews() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

std::unique_ptr<QLockFile> LockSignInCookies() {
    auto lock = std::make_unique<QLockFile>(QCoreApplication::applicationDirPath() +
                                            QStringLiteral("/Cookies.lock"));
    lock->lock();
    return lock;
}
