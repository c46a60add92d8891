// dravik: the main window, then the update window (hidden), then the
// message loop.
#include "dialogs.h"
#include "graphics.h"
#include "main_window.h"
#include "program_start.h"
#include "update_window.h"

#include <QApplication>
#include <QScreen>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <strings.h>
#include <unistd.h>

namespace {

// The program's texts are Chinese: window titles, file names and the texts
// handed to other programs must pass through the C library as UTF-8. A
// machine without a locale setting (a minimal image, a service manager)
// starts in the C locale, whose code set is ASCII; the process then runs in
// C.UTF-8 instead, and so do the processes it starts.
void UseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0))
        return;
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
}

} // namespace

int main(int argc, char** argv) {
    InitializeModules();
    UseUtf8Locale();
    // The web engine is loaded later, with the first web view; it shares
    // OpenGL contexts only when told before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium refuses to start its sandbox for root.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    InstallQtChinese();
    // The control set scales its sizes by the screen's pixels per inch.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        TScreenMetrics::SetPixelsPerInch(qRound(screen->logicalDotsPerInch()));
    auto form = std::make_unique<TForm1>();
    // Owned by the form, which deletes it when it goes below: a window of
    // its own on the stack would be deleted twice.
    auto* update = new Tfrm_Update(form.get());
    update->hide();
    form->show();
    const int rc = app.exec();
    form.reset(); // saves Appset.ini
    // Web pages closed after the loop ended are released now, before the
    // application object (and the web engine's profiles) go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
