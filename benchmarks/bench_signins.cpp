// Memory of repeated sign-ins: each in a headless page with a cookie folder
// of its own, closed afterwards, as a seller signing in to many back-office
// shops in one day. Prints the resident memory of this program and its
// engine processes after the first and after the last sign-in.
#include "engine_test_util.h"
#include "popup_page.h"
#include "sim_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <httplib.h>

namespace {

// Resident memory in KiB of a process (0 once it is gone).
qint64 ResidentKiB(const QString& Pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QString ParentOf(const QString& Pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // pid (name) state ppid ...: the name may hold spaces.
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return QString::fromLatin1(rest.value(1));
}

pid_t SiteProcess = -1;

// This program and every process below it (but the site's).
qint64 TreeResidentKiB(int* Processes) {
    const QString self = QString::number(QCoreApplication::applicationPid());
    QStringList tree{self};
    bool grew = true;
    const QStringList all =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    while (grew) {
        grew = false;
        for (const QString& pid : all) {
            bool number = false;
            pid.toInt(&number);
            if (number && pid.toInt() != SiteProcess && !tree.contains(pid) &&
                tree.contains(ParentOf(pid))) {
                tree << pid;
                grew = true;
            }
        }
    }
    qint64 total = 0;
    for (const QString& pid : tree) {
        total += ResidentKiB(pid);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("  %s: %.1f MB\n", qPrintable(pid),
                        static_cast<double>(ResidentKiB(pid)) / 1024.0);
    }
    *Processes = static_cast<int>(tree.size());
    return total;
}

class TSignInSite : public TSimServer {
  public:
    TSignInSite() {
        Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=abc123; Path=/; HttpOnly");
            res.set_header("Set-Cookie", "uid=42; Path=/; Max-Age=3600");
            res.set_content("<html><head><title>登录</title></head><body>sign in<script>"
                            "window.addEventListener('load',function(){setTimeout(function(){"
                            "location.hash='#/index/home';},20);});</script></body></html>",
                            "text/html; charset=utf-8");
        });
        Http().set_keep_alive_max_count(1);
        Start();
    }
};

// The sign-in site runs in a process of its own, not counted: its threads
// and request log are not the engine's memory. Answers its pid and origin.
pid_t StartSiteProcess(QString* Origin) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        TSignInSite site;
        const int port = site.Port();
        if (write(pipeFds[1], &port, sizeof port) != sizeof port)
            _exit(1);
        for (;;)
            pause();
    }
    int port = 0;
    if (pid < 0 || read(pipeFds[0], &port, sizeof port) != sizeof port)
        return -1;
    close(pipeFds[0]);
    close(pipeFds[1]);
    *Origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    return pid;
}

// One sign-in: a headless page on its own cookie folder, read the cookies
// at the landing, close. False when it did not land.
bool SignIn(const QString& Origin, const QString& Folder) {
    TWkePopupPage page;
    page.SetHeadless(true);
    page.SetCookiePath(Folder);
    page.SetLocalStoragePath(Folder);
    const QString landing = Origin + QStringLiteral("/login#/index/home");
    bool landed = false;
    page.OnLoadEnd = [&](TObject*, const QString& u, wkeLoadingResult) {
        if (u == landing && !page.Cookie().isEmpty()) {
            landed = true;
            page.ClosePage();
        }
    };
    page.ShowWebPage();
    page.LoadUrl(Origin + QStringLiteral("/login"));
    return WaitFor([&] { return landed; }, 30000);
}

// Lets closed pages and released profiles go, then lets the engine settle.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        FlushClosedViews();
        WaitFor([] { return false; }, 400);
    }
}

} // namespace

int main(int argc, char** argv) {
    QString origin;
    SiteProcess = StartSiteProcess(&origin);
    if (SiteProcess < 0) {
        std::printf("the sign-in site did not start\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Removed after the application object: Chromium writes into a
    // profile's folder until the engine ends.
    QTemporaryDir folders;
    QApplication app(argc, argv);
    UseExtractedEngine();
    constexpr int SignIns = 21;
    qint64 afterFirst = 0;
    qint64 afterEleven = 0;
    int processes = 0;
    for (int i = 1; i <= SignIns; ++i) {
        const QString folder = folders.filePath(QString::number(i));
        QDir().mkpath(folder);
        if (!SignIn(origin, folder)) {
            std::printf("sign-in %d did not land\n", i);
            return 1;
        }
        Settle();
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("sign-in %d: %d widgets, %d windows, %lld KiB here\n", i,
                        static_cast<int>(QApplication::allWidgets().size()),
                        static_cast<int>(QGuiApplication::allWindows().size()),
                        ResidentKiB(QString::number(QCoreApplication::applicationPid())));
        if (i == 1 || i == 11) {
            const qint64 now = TreeResidentKiB(&processes);
            if (i == 1)
                afterFirst = now;
            else
                afterEleven = now;
            std::printf("after %2d sign-in%s %8.1f MB resident (%d processes)\n", i,
                        i == 1 ? ": " : "s:", static_cast<double>(now) / 1024.0, processes);
        }
    }
    Settle();
    const qint64 afterLast = TreeResidentKiB(&processes);
    std::printf("after %2d sign-ins: %8.1f MB resident (%d processes)\n", SignIns,
                static_cast<double>(afterLast) / 1024.0, processes);
    const auto growth = [](qint64 From, qint64 To, int SignInsBetween) {
        std::printf("  %+.1f MB (%+.2f %%), %+.3f MB a sign-in\n",
                    static_cast<double>(To - From) / 1024.0,
                    100.0 * static_cast<double>(To - From) / static_cast<double>(From),
                    static_cast<double>(To - From) / 1024.0 / SignInsBetween);
    };
    std::printf("growth from 1 to %d:\n", SignIns);
    growth(afterFirst, afterLast, SignIns - 1);
    std::printf("growth from 11 to %d (past the engine's warm-up):\n", SignIns);
    growth(afterEleven, afterLast, SignIns - 11);
    kill(SiteProcess, SIGTERM);
    waitpid(SiteProcess, nullptr, 0);
    return 0;
}
