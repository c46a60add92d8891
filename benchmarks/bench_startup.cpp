// Start of dravik to the login dialog on screen: the application object, the
// main window and its show handler, as the program runs them. Also the peak
// memory at that moment and whether Qt WebEngine is loaded yet (it must not
// be before the first web view).
#include "main_window.h"
#include "login_window.h"
#include "update_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

QString ProcStatus(const char* Key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return QString::fromLatin1(line.mid(qstrlen(Key))).simplified();
    return QStringLiteral("?");
}

bool WebEngineLoaded() {
    QFile f(QStringLiteral("/proc/self/maps"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("WebEngine");
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer t;
    t.start();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // As the program does at start.
    try {
        TForm1::PlaceWebEngine();
    } catch (const std::exception& e) {
        std::printf("engine library not placed: %s\n", e.what());
    }
    TForm1 form(dir.path());
    Tfrm_Update update(&form);
    double toDialogMs = -1;
    QString peak;
    bool webEngine = true;
    form.OnTerminate = [] {};
    form.LoginDialog = [&](TLoginParam& p) {
        Tfrm_LipinLogin dlg(&form);
        dlg.lb_domain->setText(p.domain);
        QTimer::singleShot(0, &dlg, [&] {
            toDialogMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
            peak = ProcStatus("VmHWM:");
            webEngine = WebEngineLoaded();
            dlg.reject();
        });
        dlg.exec();
        return false;
    };
    form.show();
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    QObject::connect(&form, &QObject::destroyed, &app, &QCoreApplication::quit);
    while (toDialogMs < 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("start to login dialog: %.1f ms (aim: under 1000 warm)\n", toDialogMs);
    std::printf("peak memory before the first web view: %s\n", qPrintable(peak));
    std::printf("Qt WebEngine loaded by then: %s\n", webEngine ? "yes" : "no");
    return toDialogMs >= 0 && !webEngine ? 0 : 1;
}
