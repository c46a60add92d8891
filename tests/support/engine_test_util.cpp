#include "engine_test_util.h"

#include "engine_loader.h"
#include "popup_page.h"
#include "work_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {
// The test program's own temporary folder: removed when the program ends,
// after the application object (and with it the engine) is gone. The loaded
// library may go from the disk while it is mapped.
QTemporaryDir& ProgramFolder() {
    static QTemporaryDir home;
    return home;
}
} // namespace

void UseExtractedEngine() {
    static bool placed = false;
    if (placed)
        return;
    placed = true;
    qputenv("APPDATA", ProgramFolder().path().toLocal8Bit());
    ExtractNodeDll();
    SetWkeLibFileName(GetNodeDllPath());
}

TEngineFolder::TEngineFolder() {
    QTemporaryDir dir(ProgramFolder().filePath(QStringLiteral("folder-XXXXXX")));
    dir.setAutoRemove(false);
    FPath = dir.path();
}

QString TEngineFolder::filePath(const QString& Name) const {
    return FPath + u'/' + Name;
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
    // A sign-in on a loaded machine may hold the folder for longer than
    // QLockFile's default 30 s, after which a waiting test would take it
    // over; a holder that died still frees it.
    lock->setStaleLockTime(0);
    lock->lock();
    return lock;
}

bool LoadAndWait(TWkePopupPage& Page, const QString& Url) {
    bool done = false;
    auto previous = Page.OnLoadEnd;
    Page.OnLoadEnd = [&](TObject* s, const QString& u, wkeLoadingResult r) {
        done = true;
        if (previous)
            previous(s, u, r);
    };
    Page.LoadUrl(Url);
    const bool ok = WaitFor([&] { return done; });
    Page.OnLoadEnd = previous;
    return ok;
}
