// The exported C functions of wke.h.
#include "engine_internal.h"
#include "native_functions.h"
#include "profiles.h"
#include "strings_and_values.h"
#include "view.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkProxy>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// The thread that called wkeInitialize, for a program without an
// application object yet.
std::atomic<QThread*> InitThread{nullptr};

// Everything of the engine lives on the application's thread: a call from
// any other fails cleanly, before it touches Qt WebEngine.
bool OnEngineThread(const char* Function) {
    // The owner is the application's thread once an application object exists, otherwise the
    // thread that first called wkeInitialize. With neither, every call is let through.
    QCoreApplication* app = QCoreApplication::instance();
    QThread* owner = app ? app->thread() : InitThread.load();
    if (!owner || QThread::currentThread() == owner)
        return true;
    // The refused call is named on stderr. The WKE_ENGINE_THREAD macro then returns the function's
    // default answer.
    std::fprintf(stderr,
                 "dravik engine: %s called from another thread than the engine's: ignored\n",
                 Function);
    return false;
}

// Applies the cookie/storage folders: a change of profile makes a new page.
void ApplyFolders(wkeWebView v, const QString* CookieDir, const QString* StorageDir) {
    // A null folder pointer keeps that side's current folder, so each setter changes one folder
    // only. Given folders pass through NormDir before they are compared, so two spellings that
    // normalise alike count as unchanged.
    if (!Alive(v))
        return;
    const QString c = CookieDir ? NormDir(*CookieDir) : v->CookieDir;
    const QString s = StorageDir ? NormDir(*StorageDir) : v->StorageDir;
    // Nothing changed: the current profile is only revisited, and no new page is made.
    if (c == v->CookieDir && s == v->StorageDir) {
        if (v->Prof)
            v->Prof->Revisit();
        return;
    }
    v->CookieDir = c;
    v->StorageDir = s;
    if (v->PagePending)
        return; // made with these folders when first needed
    if (!v->Window)
        return; // its window is gone, and with it its page
    // Naming the cookie folder as the storage folder too keeps the profile:
    // the page stays.
    const auto same = Profiles.find(ProfileKey(c, s));
    // The page stays only if the new key maps to the very profile the view already holds.
    if (v->Page && v->Prof && same != Profiles.end() && same->second == v->Prof) {
        v->Prof->Revisit();
        return;
    }
    // The new page shows what the old one showed, under the new folders. A
    // document handed over as text (also one still being written) is written
    // again at its address: fetching the address would show something else.
    const bool text = v->ShowsText;
    // These are read before MakePage replaces v->Page, so the old document and address survive the
    // switch.
    const QString html = v->HtmlText;
    const QUrl base = v->HtmlBase;
    const QUrl shown = v->Page ? v->Page->url() : QUrl();
    v->MakePage();
    // If MakePage made no page, the view is left without one and nothing is loaded.
    if (!v->Page)
        return;
    // A blank address or about:blank is not reloaded; the new page keeps its own start.
    if (text)
        v->WriteDocument(html, base);
    else if (!shown.isEmpty() && shown != QUrl(QStringLiteral("about:blank")))
        v->Page->load(shown);
}

// Shared with the callback through a shared_ptr, so an answer arriving after RunSync has returned
// writes into a live object and not a dead stack frame.
struct TRunResult {
    bool Done = false;
    QVariant Value;
};

// Runs Script and waits in a local loop for the answer, for at most TimeoutMs or until the page is
// destroyed. On timeout or loss of the page it returns an empty QVariant. v->Page must be set,
// because it is used at once.
QVariant RunSync(wkeWebView v, const QString& Script, int TimeoutMs) {
    auto state = std::make_shared<TRunResult>();
    QEventLoop loop;
    // The callback may run after the loop has gone out of scope; lp is then null and quit is
    // skipped.
    QPointer<QEventLoop> lp(&loop);
    QPointer<QWebEnginePage> page(v->Page);
    page->runJavaScript(Script, [state, lp](const QVariant& r) {
        state->Done = true;
        state->Value = r;
        if (lp)
            lp->quit();
    });
    // If the answer came during runJavaScript itself, no loop is entered.
    if (!state->Done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Without this, a destroyed page would leave the loop waiting until the timer fires.
        QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(TimeoutMs);
        // Input waits until the call has returned: a click must not start
        // what the caller is in the middle of (the window system keeps it).
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return state->Value;
}

// Letters and digits share their codes with Qt's key values, so they pass unchanged. The listed
// codes map one by one, and any other code becomes Key_unknown.
unsigned VkToQtKey(unsigned vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    switch (vk) {
    case 0x08:
        return Qt::Key_Backspace;
    case 0x09:
        return Qt::Key_Tab;
    case 0x0D:
        return Qt::Key_Return;
    case 0x1B:
        return Qt::Key_Escape;
    case 0x20:
        return Qt::Key_Space;
    case 0x21:
        return Qt::Key_PageUp;
    case 0x22:
        return Qt::Key_PageDown;
    case 0x23:
        return Qt::Key_End;
    case 0x24:
        return Qt::Key_Home;
    case 0x25:
        return Qt::Key_Left;
    case 0x26:
        return Qt::Key_Up;
    case 0x27:
        return Qt::Key_Right;
    case 0x28:
        return Qt::Key_Down;
    case 0x2E:
        return Qt::Key_Delete;
    default:
        return Qt::Key_unknown;
    }
}

// Input goes to the window's focus proxy when it has one, otherwise to the window itself.
QWidget* InputTarget(wkeWebView v) {
    if (!Alive(v) || !v->Window)
        return nullptr;
    return v->Window->focusProxy() ? v->Window->focusProxy() : v->Window.data();
}

bool FireKey(wkeWebView v, QEvent::Type type, unsigned vk) {
    QWidget* w = InputTarget(v);
    if (!w)
        return false;
    const unsigned key = VkToQtKey(vk);
    // The text is the lower-case letter for A to Z, the digit itself, a space for Space, and empty
    // otherwise. For example, vk 'Q' gives Qt::Key_Q with text "q". No modifiers are sent, so
    // capitals never occur.
    const QString text = (key >= 'A' && key <= 'Z')   ? QString(QChar(key).toLower())
                         : (key >= '0' && key <= '9') ? QString(QChar(key))
                         : key == Qt::Key_Space       ? QStringLiteral(" ")
                                                      : QString();
    QKeyEvent e(type, static_cast<int>(key), Qt::NoModifier, text);
    // The event is delivered synchronously, and the result says whether the widget accepted it.
    return QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Returns the answer given from a function called on another thread.
#define WKE_ENGINE_THREAD(...)                                                                     \
    if (!OnEngineThread(__func__))                                                                 \
    return __VA_ARGS__

extern "C" {

void wkeInitialize(void) {
    QThread* none = nullptr;
    // Only the first caller is recorded, because compare_exchange leaves an earlier thread in
    // place. The check below then runs against that thread, or against the application's.
    InitThread.compare_exchange_strong(none, QThread::currentThread());
    WKE_ENGINE_THREAD();
    Initialized = true;
}

void wkeAddPluginDirectory(wkeWebView, const char16_t*) {
    // Accepted for the interface but does nothing past the thread check. The same holds for the
    // other empty-bodied functions below.
    WKE_ENGINE_THREAD();
}

// The proxy applies to the whole application through QNetworkProxy. Every SOCKS variant becomes
// Socks5Proxy, and any unknown type becomes NoProxy.
void wkeSetProxy(const wkeProxy* p) {
    WKE_ENGINE_THREAD();
    if (!p)
        return;
    QNetworkProxy proxy;
    switch (p->type) {
    case WKE_PROXY_HTTP:
        proxy.setType(QNetworkProxy::HttpProxy);
        break;
    case WKE_PROXY_SOCKS4:
    case WKE_PROXY_SOCKS4A:
    case WKE_PROXY_SOCKS5:
    case WKE_PROXY_SOCKS5HOSTNAME:
        proxy.setType(QNetworkProxy::Socks5Proxy);
        break;
    default:
        proxy.setType(QNetworkProxy::NoProxy);
        break;
    }
    proxy.setHostName(
        QString::fromLocal8Bit(p->hostname, qstrnlen(p->hostname, sizeof p->hostname)));
    proxy.setPort(p->port);
    proxy.setUser(QString::fromLocal8Bit(p->username, qstrnlen(p->username, sizeof p->username)));
    proxy.setPassword(
        QString::fromLocal8Bit(p->password, qstrnlen(p->password, sizeof p->password)));
    QNetworkProxy::setApplicationProxy(proxy);
}

void wkeSetViewProxy(wkeWebView, const wkeProxy*) {
    WKE_ENGINE_THREAD();
}

wkeWebView wkeCreateWebWindow(wkeWindowType type, wkeWindowHandle parent, int x, int y, int width,
                              int height) {
    WKE_ENGINE_THREAD(nullptr);
    return CreateView(type, static_cast<QWidget*>(parent), x, y, width, height);
}

void wkeDestroyWebView(wkeWebView v) {
    WKE_ENGINE_THREAD();
    // Only views in LiveViews are handled, so a second call on the same view returns at once.
    if (!v || !LiveViews.count(v))
        return;
    LiveViews.erase(v);
    // Once erased from LiveViews and marked Dead, the view no longer counts as alive for calls
    // made while it is torn down.
    v->Dead = true;
    if (v->Page) {
        // Disconnecting the page from the view stops the page's signals from reaching the view
        // that is going away.
        v->Page->disconnect(v);
        v->Page->triggerAction(QWebEnginePage::Stop);
    }
    if (v->Window) {
        v->Window->hide();
        // deleteLater, because the window may be the one whose event is being handled right now.
        v->Window->deleteLater();
    }
    // The shared exec state must not go on pointing at this view.
    if (TheExecState.View == v)
        TheExecState.View = nullptr;
    // A profile whose pages went before the view is released now that no
    // view uses it either.
    if (QPointer<TWkeProfile> prof = v->Prof.data()) {
        v->Prof = nullptr;
        // With prof as the timer's context, the release is dropped if the profile is deleted
        // before the next pass of the event loop.
        QTimer::singleShot(0, prof, [prof] { ReleaseUnusedProfile(prof); });
    }
    // Pages are children of the view: released with it, after the callback
    // that may be running now has returned.
    v->deleteLater();
}

void wkeShowWindow(wkeWebView v, wkeBool show) {
    WKE_ENGINE_THREAD();
    if (!Alive(v) || !v->Window)
        return;
    if (show)
        v->EnsurePage(); // a window shows its page
    // A headless view gets its page but stays hidden.
    if (show && !v->Headless)
        v->Window->showNormal();
    else if (!show)
        v->Window->hide();
}

wkeWindowHandle wkeGetWindowHandle(wkeWebView v) {
    WKE_ENGINE_THREAD(nullptr);
    if (!Alive(v) || !v->Window)
        return nullptr;
    // The program may show the window itself: with its page.
    v->EnsurePage();
    return v->Window ? static_cast<QWidget*>(v->Window.data()) : nullptr;
}

void wkeSetWindowTitleW(wkeWebView v, const char16_t* t) {
    WKE_ENGINE_THREAD();
    if (Alive(v) && v->Window)
        v->Window->setWindowTitle(FromW(t));
}

void* wkeGetViewDC(wkeWebView) {
    WKE_ENGINE_THREAD(nullptr);
    // There is no device context to hand out, so the answer is always null.
    return nullptr;
}

void wkeSetFocus(wkeWebView v) {
    WKE_ENGINE_THREAD();
    if (Alive(v) && v->Window) {
        v->Window->activateWindow();
        v->Window->setFocus();
    }
}

void wkeMoveWindow(wkeWebView v, int x, int y, int width, int height) {
    WKE_ENGINE_THREAD();
    if (Alive(v) && v->Window)
        v->Window->setGeometry(x, y, qMax(1, width), qMax(1, height));
}

void wkeGetWindowRect(wkeWebView v, wkeRect* r) {
    WKE_ENGINE_THREAD();
    if (!r)
        return;
    *r = wkeRect{0, 0, 0, 0};
    if (!Alive(v) || !v->Window)
        return;
    const QRect g = v->Window->geometry();
    // A top-level window's geometry is already in screen coordinates; an embedded one is mapped
    // from its own origin to the screen.
    const QPoint tl = v->Window->isWindow() ? g.topLeft() : v->Window->mapToGlobal(QPoint(0, 0));
    *r = wkeRect{tl.x(), tl.y(), g.width(), g.height()};
}

void wkeSetWindowTopMost(wkeWebView v, wkeBool on) {
    WKE_ENGINE_THREAD();
    // Only top-level windows take the stay-on-top flag.
    if (!Alive(v) || !v->Window || !v->Window->isWindow())
        return;
    const bool visible = v->Window->isVisible();
    v->Window->setWindowFlag(Qt::WindowStaysOnTopHint, on != 0);
    if (visible)
        v->Window->show(); // changing the flags hides a window
}

void wkeGetWorkArea(wkeRect* r) {
    WKE_ENGINE_THREAD();
    if (!r)
        return;
    *r = wkeRect{0, 0, 0, 0};
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        *r = wkeRect{a.x(), a.y(), a.width(), a.height()};
    }
}

void wkeSetUserAgentW(wkeWebView v, const char16_t* ua) {
    WKE_ENGINE_THREAD();
    if (!Alive(v))
        return;
    v->UserAgent = FromW(ua);
    // An empty agent is stored but not applied, leaving the profile's agent as it was. With no
    // profile yet, the value waits in UserAgent.
    if (v->Prof && !v->UserAgent.isEmpty())
        v->Prof->Profile->setHttpUserAgent(v->UserAgent);
}

void wkeSetCookieEnabled(wkeWebView v, wkeBool on) {
    WKE_ENGINE_THREAD();
    if (!Alive(v))
        return;
    v->CookieEnabled = on != 0;
    if (v->Prof)
        v->Prof->CookiesEnabled = v->CookieEnabled;
}

wkeBool wkeIsCookieEnabled(wkeWebView v) {
    WKE_ENGINE_THREAD(0);
    return Alive(v) && v->CookieEnabled;
}

#ifndef DRAVIK_ENGINE_WITHOUT_COOKIE_JAR
void wkeSetCookieJarPath(wkeWebView v, const char16_t* folder) {
    WKE_ENGINE_THREAD();
    const QString f = FromW(folder);
    // The storage folder is passed as null, so it stays as it is.
    ApplyFolders(v, &f, nullptr);
}
#endif

void wkeSetLocalStorageFullPath(wkeWebView v, const char16_t* folder) {
    WKE_ENGINE_THREAD();
    const QString f = FromW(folder);
    ApplyFolders(v, nullptr, &f);
}

void wkeSetNavigationToNewWindowEnable(wkeWebView v, wkeBool on) {
    WKE_ENGINE_THREAD();
    if (Alive(v))
        v->PopupEnabled = on != 0;
}

void wkeSetCspCheckEnable(wkeWebView, wkeBool) {
    WKE_ENGINE_THREAD();
}

void wkeSetHeadlessEnabled(wkeWebView v, wkeBool on) {
    WKE_ENGINE_THREAD();
    if (!Alive(v))
        return;
    v->Headless = on != 0;
    // The window is hidden at once, and wkeShowWindow keeps it hidden afterwards.
    if (v->Headless && v->Window)
        v->Window->hide();
}

void wkeSetTouchEnabled(wkeWebView, wkeBool) {
    WKE_ENGINE_THREAD();
}

void wkeSetDragEnable(wkeWebView v, wkeBool on) {
    WKE_ENGINE_THREAD();
    if (Alive(v) && v->Window)
        v->Window->setAcceptDrops(on != 0);
}

void wkeSetZoomFactor(wkeWebView v, float f) {
    WKE_ENGINE_THREAD();
    if (!Alive(v))
        return;
    // The factor is clamped to 0.25 to 5.0, so 10 becomes 5. It is stored even without a page, for
    // use once one exists.
    v->Zoom = qBound(0.25, static_cast<double>(f), 5.0);
    if (v->Page)
        v->Page->setZoomFactor(v->Zoom);
}

float wkeGetZoomFactor(wkeWebView v) {
    WKE_ENGINE_THREAD(0);
    // Without a page the answer is 1.0; the stored Zoom is not read here.
    if (!HasPage(v))
        return 1.0f;
    return static_cast<float>(v->Page->zoomFactor());
}

void wkeSetDebugConfig(wkeWebView v, const char* name, const char*) {
    WKE_ENGINE_THREAD();
    // Only the name showDevTools is acted on, and its value is ignored. Each call opens another
    // tools window.
    if (!HasPage(v) || qstrcmp(name, "showDevTools") != 0)
        return;
    auto* tools = new QWebEngineView;
    tools->setAttribute(Qt::WA_DeleteOnClose);
    // The tools window goes with the view, or deletes itself when it is closed.
    QObject::connect(v, &QObject::destroyed, tools, &QObject::deleteLater);
    v->Page->setDevToolsPage(tools->page());
    tools->resize(900, 600);
    tools->show();
}

void wkeSetDeviceParameter(wkeWebView, const char*, const char*, int, double) {
    WKE_ENGINE_THREAD();
}

void wkeLoadURLW(wkeWebView v, const char16_t* url) {
    WKE_ENGINE_THREAD();
    if (!HasPage(v))
        return;
    v->LeaveHtml();
    // fromUserInput turns typed text such as a bare host name into a full URL.
    v->Page->load(QUrl::fromUserInput(FromW(url)));
}

void wkeLoadHTMLW(wkeWebView v, const char16_t* html) {
    WKE_ENGINE_THREAD();
    if (HasPage(v))
        v->LoadHtml(FromW(html));
}

void wkeLoadFileW(wkeWebView v, const char16_t* path) {
    WKE_ENGINE_THREAD();
    if (!HasPage(v))
        return;
    v->LeaveHtml();
    // The path is taken as a local file, not parsed as a URL.
    v->Page->load(QUrl::fromLocalFile(FromW(path)));
}

void wkeReload(wkeWebView v) {
    WKE_ENGINE_THREAD();
    if (!HasPage(v))
        return;
    v->LeaveHtml();
    v->Page->triggerAction(QWebEnginePage::Reload);
}

void wkeStopLoading(wkeWebView v) {
    WKE_ENGINE_THREAD();
    if (!HasPage(v))
        return;
    v->CancelHtml();
    // Stop calls CancelHtml, not LeaveHtml, before stopping the page.
    v->Page->triggerAction(QWebEnginePage::Stop);
}

void wkeGoBack(wkeWebView v) {
    WKE_ENGINE_THREAD();
    if (!HasPage(v))
        return;
    v->LeaveHtml();
    v->Page->triggerAction(QWebEnginePage::Back);
}

void wkeGoForward(wkeWebView v) {
    WKE_ENGINE_THREAD();
    if (!HasPage(v))
        return;
    v->LeaveHtml();
    v->Page->triggerAction(QWebEnginePage::Forward);
}

wkeBool wkeCanGoBack(wkeWebView v) {
    WKE_ENGINE_THREAD(0);
    return HasPage(v) && v->Page->history()->canGoBack();
}

wkeBool wkeCanGoForward(wkeWebView v) {
    WKE_ENGINE_THREAD(0);
    return HasPage(v) && v->Page->history()->canGoForward();
}

const char* wkeGetURL(wkeWebView v) {
    WKE_ENGINE_THREAD("");
    if (!HasPage(v))
        return "";
    // The returned pointer is into UrlText on the view. It holds until the next wkeGetURL on the
    // same view, or until the view is freed.
    v->UrlText = v->Page->url().toString().toUtf8();
    return v->UrlText.constData();
}

const char16_t* wkeGetTitleW(wkeWebView v) {
    WKE_ENGINE_THREAD(u"");
    if (!HasPage(v))
        return u"";
    // Same lifetime rule as wkeGetURL, held in TitleText.
    v->TitleText = v->Page->title();
    return reinterpret_cast<const char16_t*>(v->TitleText.utf16());
}

int wkeGetContentWidth(wkeWebView v) {
    WKE_ENGINE_THREAD(0);
    // contentsSize is a floating-point size and is rounded to the nearest int.
    return HasPage(v) ? qRound(v->Page->contentsSize().width()) : 0;
}

int wkeGetContentHeight(wkeWebView v) {
    WKE_ENGINE_THREAD(0);
    return HasPage(v) ? qRound(v->Page->contentsSize().height()) : 0;
}

const char16_t* wkeGetCookieW(wkeWebView v) {
    WKE_ENGINE_THREAD(u"");
    if (!HasPage(v) || !v->Prof)
        return u"";
    QStringList pairs;
    // Cookies come from the profile's in-memory mirror for the page's address, HttpOnly ones
    // included, and are joined as "a=1; b=2". The pointer lives in CookieText.
    for (const QNetworkCookie& c : v->Prof->CookiesFor(v->Page->url()))
        pairs << QString::fromUtf8(c.name()) + u'=' + QString::fromUtf8(c.value());
    v->CookieText = pairs.join(QStringLiteral("; "));
    return reinterpret_cast<const char16_t*>(v->CookieText.utf16());
}

void wkeSetCookie(wkeWebView v, const char* url, const char* cookie) {
    WKE_ENGINE_THREAD();
    if (!Alive(v))
        return;
    // A page is made first, so the view has a profile to hold the cookie.
    v->EnsurePage();
    if (!v->Prof)
        return;
    const QUrl origin(FromU8(url));
    // A null string parses as empty. One string may hold several cookies, each set for origin, and
    // nameless ones are skipped.
    for (const QNetworkCookie& c : QNetworkCookie::parseCookies(QByteArray(cookie ? cookie : "")))
        if (!c.name().isEmpty())
            v->Prof->SetCookie(c, origin);
}

void wkeVisitAllCookie(wkeWebView v, void* params, wkeCookieVisitor visitor) {
    WKE_ENGINE_THREAD();
    if (!Alive(v) || !visitor)
        return;
    v->EnsurePage();
    if (!v->Prof)
        return;
    for (const QNetworkCookie& c : v->Prof->AllCookies()) {
        const QByteArray domain = c.domain().toUtf8();
        const QByteArray path = c.path().toUtf8();
        // Session cookies report 0; the rest report seconds since the epoch, cut to int. The
        // visitor gets a pointer to expires, but any change it makes is not read back. A false
        // return stops the walk.
        int expires =
            c.isSessionCookie() ? 0 : static_cast<int>(c.expirationDate().toSecsSinceEpoch());
        if (!visitor(params, c.name().constData(), c.value().constData(), domain.constData(),
                     path.constData(), c.isSecure(), c.isHttpOnly(), &expires))
            break;
    }
}

// The message code picks a Qt event type and button; an unknown code returns 0 without sending
// anything.
wkeBool wkeFireMouseEvent(wkeWebView v, unsigned message, int x, int y, unsigned flags) {
    WKE_ENGINE_THREAD(0);
    QWidget* w = InputTarget(v);
    if (!w)
        return 0;
    QEvent::Type type;
    Qt::MouseButton button = Qt::NoButton;
    switch (message) {
    case 0x0200:
        type = QEvent::MouseMove;
        break;
    case 0x0201:
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        break;
    case 0x0202:
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        break;
    case 0x0203:
        type = QEvent::MouseButtonDblClick;
        button = Qt::LeftButton;
        break;
    case 0x0204:
        type = QEvent::MouseButtonPress;
        button = Qt::RightButton;
        break;
    case 0x0205:
        type = QEvent::MouseButtonRelease;
        button = Qt::RightButton;
        break;
    case 0x0207:
        type = QEvent::MouseButtonPress;
        button = Qt::MiddleButton;
        break;
    case 0x0208:
        type = QEvent::MouseButtonRelease;
        button = Qt::MiddleButton;
        break;
    default:
        return 0;
    }
    // Bits of flags give the buttons held and Shift or Control. A press or double-click adds its
    // own button, so for a release only the buttons still held remain.
    Qt::MouseButtons buttons;
    if (flags & 0x0001)
        buttons |= Qt::LeftButton;
    if (flags & 0x0002)
        buttons |= Qt::RightButton;
    if (flags & 0x0010)
        buttons |= Qt::MiddleButton;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        buttons |= button;
    Qt::KeyboardModifiers mods;
    if (flags & 0x0004)
        mods |= Qt::ShiftModifier;
    if (flags & 0x0008)
        mods |= Qt::ControlModifier;
    const QPointF local(x, y);
    // x and y are local to the target widget; the global point is mapped from them.
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, mods);
    return QCoreApplication::sendEvent(w, &e);
}

wkeBool wkeFireKeyDownEvent(wkeWebView v, unsigned vk, unsigned, wkeBool) {
    WKE_ENGINE_THREAD(0);
    // The scan code and the last flag are ignored; only vk decides the key.
    return FireKey(v, QEvent::KeyPress, vk);
}

wkeBool wkeFireKeyUpEvent(wkeWebView v, unsigned vk, unsigned, wkeBool) {
    WKE_ENGINE_THREAD(0);
    return FireKey(v, QEvent::KeyRelease, vk);
}

jsValue wkeRunJS(wkeWebView v, const char* script) {
    WKE_ENGINE_THREAD(0);
    if (!HasPage(v))
        return 0;
    // The body runs as a function; the line break keeps a trailing "//"
    // comment from swallowing the closing brace. Calls of bound functions are
    // queued and come back with the result.
    const QString wrapped =
        BindingScript() +
        QStringLiteral("\n(function(){var enc=%1;var q=[];window.__wkeQueue=q;var r;"
                       "try{r=enc((function(){\n%2\n})());}catch(e){r=['undefined'];}"
                       "window.__wkeQueue=null;return [r,q];})();")
            .arg(QLatin1String(JsEncodeFn), FromU8(script));
    // Qt WebEngine drops the first script a page is given right after a
    // load has finished (its answer never comes): a harmless probe goes
    // first, so that the caller's script is neither lost nor run twice.
    RunSync(v, QStringLiteral("0"), 250);
    // The probe's wait ran the event loop, so the view or its page may be gone by now.
    if (!HasPage(v))
        return 0;
    // The answer is [result, queued calls]. On timeout it is an empty list, so the result comes
    // from an invalid value and no calls run.
    const QVariantList answer = RunSync(v, wrapped, 15000).toList();
    const jsValue result = JsFromPair(answer.value(0));
    for (const QVariant& call : answer.value(1).toList()) {
        const QVariantList c = call.toList();
        // Each queued call is [name, args]; names that are not bound are skipped.
        auto it = BoundFunctions.find(c.value(0).toString().toLatin1());
        if (it == BoundFunctions.end())
            continue;
        TheExecState.Args.clear();
        for (const QVariant& a : c.value(1).toList())
            TheExecState.Args.append(JsFromPair(a));
        // Checked again for each call, because a bound function that ran before may have destroyed
        // the view.
        TheExecState.View = Alive(v) ? v : nullptr;
        it->second.Fn(&TheExecState);
        // Args are cleared after each call, so jsArg returns 0 outside one.
        TheExecState.Args.clear();
    }
    return result;
}

jsExecState wkeGlobalExec(wkeWebView v) {
    WKE_ENGINE_THREAD(nullptr);
    // There is one exec state for all views, and this points it at v, or at null for a dead view.
    TheExecState.View = Alive(v) ? v : nullptr;
    return &TheExecState;
}

void jsBindFunction(const char* name, jsNativeFunction fn, unsigned argCount) {
    WKE_ENGINE_THREAD();
    // Empty names and null functions are ignored. Binding an existing name replaces it.
    if (!name || !*name || !fn)
        return;
    BoundFunctions[QByteArray(name)] = TBoundFunction{fn, argCount};
    // Pages made from now on define it at document creation; the current
    // documents get it at their next wkeRunJS.
    for (wkeWebView v : LiveViews) {
        if (!v->Page)
            continue;
        QWebEngineScriptCollection& scripts = v->Page->scripts();
        // Each script named wke-binding is removed and inserted again as a copy with fresh source,
        // so it now defines every bound name.
        for (const QWebEngineScript& s : scripts.find(QStringLiteral("wke-binding"))) {
            QWebEngineScript updated = s;
            scripts.remove(s);
            updated.setSourceCode(BindingScript());
            scripts.insert(updated);
        }
    }
}

jsValue jsArg(jsExecState es, int index) {
    WKE_ENGINE_THREAD(0);
    // A null state or an out-of-range index gives 0.
    if (!es || index < 0 || index >= es->Args.size())
        return 0;
    return es->Args.at(index);
}

wkeBool jsIsNumber(jsValue v) {
    WKE_ENGINE_THREAD(0);
    return KindOf(v) == TJsKind::Number;
}
wkeBool jsIsBoolean(jsValue v) {
    WKE_ENGINE_THREAD(0);
    return KindOf(v) == TJsKind::Boolean;
}
wkeBool jsIsString(jsValue v) {
    WKE_ENGINE_THREAD(0);
    return KindOf(v) == TJsKind::String;
}
wkeBool jsIsNull(jsValue v) {
    WKE_ENGINE_THREAD(0);
    return KindOf(v) == TJsKind::Null;
}
wkeBool jsIsUndefined(jsValue v) {
    WKE_ENGINE_THREAD(0);
    return KindOf(v) == TJsKind::Undefined;
}

// Numbers and booleans convert directly. A string counts only if, once trimmed, it parses whole: "
// 42 " gives 42, while "4x" gives 0. Other kinds and unknown handles give 0.
double jsToDouble(jsExecState, jsValue v) {
    WKE_ENGINE_THREAD(0);
    const TJsEntry* e = FindJs(v);
    if (!e)
        return 0;
    switch (e->Kind) {
    case TJsKind::Number:
    case TJsKind::Boolean:
        return e->Value.toDouble();
    case TJsKind::String: {
        bool ok = false;
        const double d = e->Value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    default:
        return 0;
    }
}

int jsToInt(jsExecState es, jsValue v) {
    WKE_ENGINE_THREAD(0);
    const double d = jsToDouble(es, v);
    // NaN (d != d) and values outside int range give 0; the rest truncate toward zero, so -2.7
    // gives -2.
    if (!(d == d) || d >= 2147483648.0 || d < -2147483648.0)
        return 0;
    return static_cast<int>(d);
}

wkeBool jsToBoolean(jsExecState, jsValue v) {
    WKE_ENGINE_THREAD(0);
    const TJsEntry* e = FindJs(v);
    if (!e)
        return 0;
    switch (e->Kind) {
    case TJsKind::Boolean:
        return e->Value.toBool();
    case TJsKind::Number: {
        const double d = e->Value.toDouble();
        // Both 0 and NaN are false.
        return d != 0 && d == d;
    }
    case TJsKind::String:
        // Only the empty string is false; any other text, "0" included, is true.
        return !e->Value.toString().isEmpty();
    case TJsKind::Object:
    case TJsKind::Array:
    case TJsKind::Function:
        return 1;
    default:
        return 0;
    }
}

// An unknown handle reads as "undefined". Numbers use 17 significant digits, enough to keep a
// double's exact value in text.
const char* jsToTempString(jsExecState es, jsValue v) {
    WKE_ENGINE_THREAD("");
    const TJsEntry* e = FindJs(v);
    QString text;
    if (!e)
        text = QStringLiteral("undefined");
    else if (e->Kind == TJsKind::Null)
        text = QStringLiteral("null");
    else if (e->Kind == TJsKind::Boolean)
        text = e->Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (e->Kind == TJsKind::Number)
        text = QString::number(e->Value.toDouble(), 'g', 17);
    else
        text = e->Value.toString();
    // The text lives in the state's TempString until that state's next call; with no state given,
    // the shared one holds it.
    jsExecStateImpl* s = es ? es : &TheExecState;
    s->TempString = text.toUtf8();
    return s->TempString.constData();
}

const char16_t* wkeGetStringW(wkeString s) {
    WKE_ENGINE_THREAD(u"");
    if (!s)
        return u"";
    // The pointer is into the string's own Text and holds until the next wkeSetString on it.
    return reinterpret_cast<const char16_t*>(s->Text.utf16());
}

void wkeSetString(wkeString s, const char* utf8, size_t len) {
    WKE_ENGINE_THREAD();
    // Exactly len bytes are read, regardless of any terminator.
    if (s)
        s->Text = QString::fromUtf8(utf8, static_cast<qsizetype>(len));
}

wkeBool wkeIsMainFrame(wkeWebView, wkeWebFrameHandle f) {
    WKE_ENGINE_THREAD(0);
    // Only the handle value 1 counts as the main frame.
    return reinterpret_cast<quintptr>(f) == 1;
}

void wkeNetHookRequest(wkeNetJob) {
    WKE_ENGINE_THREAD();
}

void wkeNetCancelRequest(wkeNetJob job) {
    WKE_ENGINE_THREAD();
    // Only the flag on the job is set here.
    if (job)
        job->Cancelled = true;
}

// Each generated setter stores a callback and its parameter in a field pair, field and fieldParam,
// on a live view; a dead view is ignored. For example, wkeOnTitleChanged fills OnTitle and
// OnTitleParam.
#define WKE_SETTER(fn, type, field)                                                                \
    void fn(wkeWebView v, type cb, void* param) {                                                  \
        WKE_ENGINE_THREAD();                                                                       \
        if (!Alive(v))                                                                             \
            return;                                                                                \
        v->field = cb;                                                                             \
        v->field##Param = param;                                                                   \
    }

WKE_SETTER(wkeOnTitleChanged, wkeTitleChangedCallback, OnTitle)
WKE_SETTER(wkeOnURLChanged, wkeURLChangedCallback, OnUrl)
WKE_SETTER(wkeOnNavigation, wkeNavigationCallback, OnNavigation)
WKE_SETTER(wkeOnLoadingFinish, wkeLoadingFinishCallback, OnFinish)
WKE_SETTER(wkeOnDocumentReady2, wkeDocumentReady2Callback, OnReady)
WKE_SETTER(wkeOnWindowClosing, wkeWindowClosingCallback, OnClosing)
WKE_SETTER(wkeOnWindowDestroy, wkeWindowDestroyCallback, OnDestroy)
WKE_SETTER(wkeOnCreateView, wkeCreateViewCallback, OnCreateView)
WKE_SETTER(wkeOnAlertBox, wkeAlertBoxCallback, OnAlert)
WKE_SETTER(wkeOnConfirmBox, wkeConfirmBoxCallback, OnConfirm)
WKE_SETTER(wkeOnPromptBox, wkePromptBoxCallback, OnPrompt)
WKE_SETTER(wkeOnConsole, wkeConsoleCallback, OnConsole)
WKE_SETTER(wkeOnLoadUrlBegin, wkeLoadUrlBeginCallback, OnUrlBegin)
WKE_SETTER(wkeOnDownload, wkeDownloadCallback, OnDownload)
WKE_SETTER(wkeOnMouseOverUrlChanged, wkeMouseOverUrlChangedCallback, OnHover)

void wkeOnPaintUpdated(wkeWebView, wkePaintUpdatedCallback, void*) {
    WKE_ENGINE_THREAD();
}
void wkeOnLoadUrlEnd(wkeWebView, wkeLoadUrlEndCallback, void*) {
    WKE_ENGINE_THREAD();
}

} // extern "C"
