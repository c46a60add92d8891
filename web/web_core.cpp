/*
 * Wraps one engine web view behind the component's properties and events. Settings are kept in
 * fields, passed to the engine by their setters while a view exists, and applied again by
 * CreateWebView to each new view. Every engine call goes through the function table Wke(), and
 * most methods do nothing or return a default when there is no view. The engine calls back through
 * TWkeCallbacks with the component as context. Each handler runs under GuardedCall, and
 * RaiseLoadEnd queues load ends so they are never raised inside one another. The FAlive flag lets
 * that loop see a component destroyed from inside a handler.
 */
#include "web_core.h"

#include "string_list.h"
#include "text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Written by the native script function "GetSource", read by GetSource.
QString PageSourceBuffer;

// The string's UTF-16 data as the engine's wide text. The pointer lives only as long as s, so it
// is passed straight into the call that reads it.
const char16_t* W(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.utf16());
}

// An empty path counts as missing, so an unset folder is never handed to the engine.
bool DirExists(const QString& Dir) {
    return !Dir.isEmpty() && QFileInfo(Dir).isDir();
}

// The engine's texts pass through the system ANSI code page (GBK here):
// characters it cannot hold are replaced, as the engine would see them.
QString ThroughAnsi(const QString& Text) {
    return DecodeText(EncodeText(Text, "GBK"), "GBK");
}

// "host:port" as an HTTP proxy record: the host copied bounded into its field
// (at most 99 bytes and a zero), port 8080 when not a number. False when the
// text holds no ":".
bool ParseProxyText(const QString& Text, wkeProxy& Proxy) {
    const qsizetype colon = Text.indexOf(u':');
    if (colon < 0)
        return false;
    // Zeroed first, so the byte after the copied host is already the terminating zero.
    Proxy = wkeProxy{};
    Proxy.AType = WKE_PROXY_HTTP;
    const QByteArray host = EncodeText(Text.left(colon), "GBK");
    // Copying at most the field size minus one keeps the last byte zero; a longer host is cut.
    const qsizetype n = qMin<qsizetype>(host.size(), sizeof(Proxy.hostname) - 1);
    std::memcpy(Proxy.hostname, host.constData(), static_cast<size_t>(n));
    bool ok = false;
    const int port = Text.mid(colon + 1).toInt(&ok);
    // A number above 65535 keeps only its low 16 bits, so 70000 gives 4464.
    Proxy.port = static_cast<quint16>(ok ? port : 8080);
    return true;
}

// Runs an event handler called from the engine: an exception it throws is
// reported on stderr and goes no further (never through the engine's C
// callbacks or Qt's dispatch). False when it threw.
template <typename F> bool GuardedCall(const char* Event, F&& Call) {
    try {
        Call();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "web view: the %s handler failed: %s\n", Event, e.what());
    } catch (...) {
        std::fprintf(stderr, "web view: the %s handler failed\n", Event);
    }
    // Whatever the handler set through its reference arguments before throwing still stands, and
    // callers use those values as if it had returned.
    return false;
}

// Bound in script as GetSource with one argument. It stores that argument as text in
// PageSourceBuffer, or leaves the buffer empty when the table lacks the needed functions. The
// script gets 0 back.
jsValue NativeGetSource(jsExecState es) {
    const TWkeApi& a = Wke();
    PageSourceBuffer.clear();
    if (a.jsArg && a.jsToTempString) {
        const char* s = a.jsToTempString(es, a.jsArg(es, 0));
        PageSourceBuffer = QString::fromUtf8(s ? s : "");
    }
    return 0;
}

} // namespace

// The engine callbacks: the context pointer is the component.
struct TWkeCallbacks {
    // The callbacks that use their context reach the component through this cast; CreateWebView
    // registers the component as that context.
    static TWkeWebCore* C(void* p) { return static_cast<TWkeWebCore*>(p); }

    static void Title(wkeWebView, void* p, wkeString t) {
        if (C(p)->OnTitleChange)
            GuardedCall("OnTitleChange", [&] { C(p)->OnTitleChange(C(p), WkeStringToStr(t)); });
    }
    static void Url(wkeWebView, void* p, wkeString u) {
        if (C(p)->OnUrlChange)
            GuardedCall("OnUrlChange", [&] { C(p)->OnUrlChange(C(p), WkeStringToStr(u)); });
    }
    // Called before each navigation. The load and ready flags are cleared first, so LoadFinished
    // reads false until this navigation finishes. Returning 0 cancels the navigation.
    static wkeBool Navigation(wkeWebView, void* p, wkeNavigationType t, wkeString u) {
        TWkeWebCore* c = C(p);
        c->FLoadFinished = false;
        c->FDocumentReady = false;
        bool cancel = false;
        if (c->OnBeforeLoad)
            GuardedCall("OnBeforeLoad", [&] { c->OnBeforeLoad(c, WkeStringToStr(u), t, cancel); });
        return cancel ? 0 : 1;
    }
    // FLoadFinished is set before OnLoadEnd is raised, so a handler reads LoadFinished as true.
    static void LoadingFinish(wkeWebView, void* p, wkeString u, wkeLoadingResult r, wkeString) {
        TWkeWebCore* c = C(p);
        c->FLoadFinished = true;
        c->RaiseLoadEnd(WkeStringToStr(u), r);
    }
    static void DocumentReady(wkeWebView v, void* p, wkeWebFrameHandle f) {
        TWkeWebCore* c = C(p);
        // Only the main frame counts. Frames, and an engine without wkeIsMainFrame, never mark the
        // document ready.
        if (!Wke().wkeIsMainFrame || !Wke().wkeIsMainFrame(v, f))
            return;
        c->FDocumentReady = true;
        if (c->OnDocumentReady)
            GuardedCall("OnDocumentReady", [&] { c->OnDocumentReady(c); });
    }
    // The window closes unless OnWindowClosing clears allow.
    static wkeBool WindowClosing(wkeWebView, void* p) {
        bool allow = true;
        if (C(p)->OnWindowClosing)
            GuardedCall("OnWindowClosing", [&] { C(p)->OnWindowClosing(C(p), allow); });
        return allow ? 1 : 0;
    }
    static void WindowDestroy(wkeWebView, void* p) {
        if (C(p)->OnWindowDestroy)
            GuardedCall("OnWindowDestroy", [&] { C(p)->OnWindowDestroy(C(p)); });
    }
    static void PaintUpdated(wkeWebView, void*, void*, int, int, int, int) {}
    // For a pop-up that no component owns: destroys the view once its window is gone.
    static void UnownedWindowDestroy(wkeWebView v, void*) { Wke().wkeDestroyWebView(v); }
    // Gives the engine a view for a page that opens a new window. OnCreateView may supply one
    // through wvw and may change the copied features; a missing features record is zeroed.
    static wkeWebView CreateView(wkeWebView, void* p, wkeNavigationType t, wkeString u,
                                 const wkeWindowFeatures* f) {
        TWkeWebCore* c = C(p);
        const TWkeApi& a = Wke();
        const QString url = WkeStringToStr(u);
        wkeWindowFeatures features = f ? *f : wkeWindowFeatures{};
        wkeWebView wvw = nullptr;
        if (c->OnCreateView)
            GuardedCall("OnCreateView", [&] { c->OnCreateView(c, url, t, &features, wvw); });
        if (!wvw) {
            // With no view from the handler, a free pop-up is made at the place and size the page
            // asked for and titled with the URL; wvw is nullptr when creation fails.
            wvw = a.wkeCreateWebWindow(WKE_WINDOW_TYPE_POPUP, nullptr, features.x, features.y,
                                       features.width, features.height);
            if (wvw) {
                // No component keeps this view: it goes when its window
                // closes, and with it its hold on the folder's profile.
                a.wkeOnWindowDestroy(wvw, &TWkeCallbacks::UnownedWindowDestroy, nullptr);
                a.wkeShowWindow(wvw, 1);
                a.wkeSetWindowTitleW(wvw, W(url));
            }
            return wvw;
        }
        // A supplied view without a window is not used; the page opens in this component's own
        // view instead.
        if (!a.wkeGetWindowHandle(wvw))
            return c->theWebView;
        return wvw;
    }
    static void AlertBox(wkeWebView, void* p, wkeString m) {
        if (C(p)->OnAlertBox)
            GuardedCall("OnAlertBox", [&] { C(p)->OnAlertBox(C(p), WkeStringToStr(m)); });
    }
    static wkeBool ConfirmBox(wkeWebView, void* p, wkeString m) {
        bool result = false;
        if (C(p)->OnConfirmBox)
            GuardedCall("OnConfirmBox",
                        [&] { C(p)->OnConfirmBox(C(p), WkeStringToStr(m), result); });
        return result ? 1 : 0;
    }
    static wkeBool PromptBox(wkeWebView, void* p, wkeString m, wkeString d, wkeString r) {
        // The reply starts as the page's default text, so a handler that only sets result answers
        // with that text.
        QString value = WkeStringToStr(d);
        bool result = false;
        if (C(p)->OnPromptBox)
            GuardedCall("OnPromptBox",
                        [&] { C(p)->OnPromptBox(C(p), WkeStringToStr(m), value, result); });
        // The page gets the reply only when the handler accepted and the engine offers
        // wkeSetString; otherwise the callback returns 0.
        if (result && Wke().wkeSetString) {
            const QByteArray u = value.toUtf8();
            Wke().wkeSetString(r, u.constData(), static_cast<size_t>(u.size()));
        }
        return result ? 1 : 0;
    }
    static void Console(wkeWebView, void* p, wkeConsoleLevel, wkeString m, wkeString src,
                        unsigned line, wkeString) {
        if (C(p)->OnConsoleMessage)
            GuardedCall("OnConsoleMessage", [&] {
                C(p)->OnConsoleMessage(C(p), WkeStringToStr(m), WkeStringToStr(src),
                                       static_cast<int>(line));
            });
    }
    // Runs for every request. hook asks the engine to hook the job, and handled cancels the job;
    // the callback returns 1 only when handled is set.
    static wkeBool LoadUrlBegin(wkeWebView, void* p, const char* url, wkeNetJob job) {
        bool hook = false;
        bool handled = false;
        if (C(p)->OnLoadUrlBegin)
            GuardedCall("OnLoadUrlBegin", [&] {
                // The request address is decoded with the local 8-bit code page.
                C(p)->OnLoadUrlBegin(C(p), QString::fromLocal8Bit(url ? url : ""), hook, handled);
            });
        const TWkeApi& a = Wke();
        if (hook && a.wkeNetHookRequest)
            a.wkeNetHookRequest(job);
        if (handled && a.wkeNetCancelRequest)
            a.wkeNetCancelRequest(job);
        return handled ? 1 : 0;
    }
    static void LoadUrlEnd(wkeWebView, void* p, const char* url, wkeNetJob, void* buf, int len) {
        if (C(p)->OnLoadUrlEnd)
            GuardedCall("OnLoadUrlEnd", [&] {
                C(p)->OnLoadUrlEnd(C(p), QString::fromLocal8Bit(url ? url : ""), buf, len);
            });
    }
    static wkeBool Download(wkeWebView, void* p, const char* url) {
        if (C(p)->OnDownloadFile)
            GuardedCall("OnDownloadFile", [&] {
                C(p)->OnDownloadFile(C(p), QString::fromLocal8Bit(url ? url : ""));
            });
        // Always returns 0, whether or not a handler ran.
        return 0;
    }
    static void MouseOverUrl(wkeWebView, void* p, wkeString u) {
        if (C(p)->OnMouseOverUrlChanged)
            GuardedCall("OnMouseOverUrlChanged",
                        [&] { C(p)->OnMouseOverUrlChanged(C(p), WkeStringToStr(u)); });
    }
};

// The first component starts the engine; later ones find it already started.
TWkeWebCore::TWkeWebCore(TObject* AOwner) : FOwner(AOwner), FUserAgent(WkeDefaultUserAgent()) {
    if (!WkeEngineStarted())
        StartWkeEngine();
}

// FAlive is cleared first, so a RaiseLoadEnd loop lower on the stack, which holds its own copy of
// FAlive, stops touching the component. The view is closed next.
TWkeWebCore::~TWkeWebCore() {
    *FAlive = false;
    CloseWebView();
    // A view this component forgot lives on with its window: it must not
    // call back into a component that is gone.
    const TWkeApi& a = Wke();
    // Each callback of a forgotten view is unregistered with a null function and a null context.
    for (const wkeWebView view : FForgottenViews) {
        a.wkeOnTitleChanged(view, nullptr, nullptr);
        a.wkeOnURLChanged(view, nullptr, nullptr);
        a.wkeOnNavigation(view, nullptr, nullptr);
        a.wkeOnLoadingFinish(view, nullptr, nullptr);
        a.wkeOnDocumentReady2(view, nullptr, nullptr);
        a.wkeOnWindowClosing(view, nullptr, nullptr);
        a.wkeOnWindowDestroy(view, nullptr, nullptr);
        a.wkeOnPaintUpdated(view, nullptr, nullptr);
        a.wkeOnCreateView(view, nullptr, nullptr);
        a.wkeOnAlertBox(view, nullptr, nullptr);
        a.wkeOnConfirmBox(view, nullptr, nullptr);
        a.wkeOnPromptBox(view, nullptr, nullptr);
        a.wkeOnConsole(view, nullptr, nullptr);
        a.wkeOnLoadUrlBegin(view, nullptr, nullptr);
        a.wkeOnLoadUrlEnd(view, nullptr, nullptr);
        a.wkeOnDownload(view, nullptr, nullptr);
        a.wkeOnMouseOverUrlChanged(view, nullptr, nullptr);
    }
}

void TWkeWebCore::RaiseLoadEnd(const QString& Url, wkeLoadingResult Result) {
    // A handler that pumps messages may see the engine finish another load
    // meanwhile: that one is raised after the handler has returned, so the
    // same landing is never handled inside itself.
    FPendingLoadEnds.append({Url, Result});
    // A nested call only queues its load end, and the running loop raises it. Example: while the
    // handler for load A pumps messages, load B finishes; B is queued here and raised after A's
    // handler returns.
    if (FInLoadEnd)
        return;
    FInLoadEnd = true;
    // A copy, so the flag can still be read after a handler destroys the component; each check of
    // *alive stops the loop before it touches a member again.
    const auto alive = FAlive;
    while (*alive && !FPendingLoadEnds.isEmpty()) {
        const TPendingLoadEnd e = FPendingLoadEnds.takeFirst();
        // A handler's exception ends with its own load end: it never reaches
        // the engine or Qt's dispatch, and the next load end is raised.
        if (OnLoadEnd)
            GuardedCall("OnLoadEnd", [&] { OnLoadEnd(this, e.Url, e.Result); });
        if (*alive && !theWebView)
            FPendingLoadEnds.clear(); // the page was closed by the handler
    }
    // Left set when the component is gone, since the component may no longer be touched.
    if (*alive)
        FInLoadEnd = false;
}

// Makes a new view and wires it to this component; nothing happens when the engine lacks
// wkeCreateWebWindow.
void TWkeWebCore::CreateWebView() {
    const TWkeApi& a = Wke();
    if (!a.wkeCreateWebWindow)
        return;
    wkeWebView view = nullptr;
    // A control view is a child of the owner's window, at 0,0 with the owner's size, and none is
    // made without an owner that offers a window handle. Other window types are placed at
    // FBoundsRect.
    if (FWindowtype == WKE_WINDOW_TYPE_CONTROL) {
        auto* owner = dynamic_cast<IWkeWindowOwner*>(FOwner);
        if (owner && owner->WindowHandle()) {
            const TRect r = owner->ScreenRect();
            view = a.wkeCreateWebWindow(WKE_WINDOW_TYPE_CONTROL, owner->WindowHandle(), 0, 0,
                                        r.Width(), r.Height());
        }
    } else {
        view = a.wkeCreateWebWindow(FWindowtype, nullptr, FBoundsRect.Left, FBoundsRect.Top,
                                    FBoundsRect.Width(), FBoundsRect.Height());
    }
    // The stored proxy is applied to the engine on every call, even when making the view failed.
    if (!FHttpProxy.isEmpty())
        SetGlobalHttpProxy(FHttpProxy);
    if (!view)
        return;
    // An earlier view is not destroyed. It is kept in FForgottenViews so the destructor can detach
    // its callbacks.
    if (theWebView)
        FForgottenViews.append(theWebView);
    theWebView = view;
    void* self = this;
    a.wkeOnTitleChanged(view, &TWkeCallbacks::Title, self);
    a.wkeOnURLChanged(view, &TWkeCallbacks::Url, self);
    a.wkeOnNavigation(view, &TWkeCallbacks::Navigation, self);
    a.wkeOnLoadingFinish(view, &TWkeCallbacks::LoadingFinish, self);
    a.wkeOnDocumentReady2(view, &TWkeCallbacks::DocumentReady, self);
    a.wkeOnWindowClosing(view, &TWkeCallbacks::WindowClosing, self);
    a.wkeOnWindowDestroy(view, &TWkeCallbacks::WindowDestroy, self);
    a.wkeOnPaintUpdated(view, &TWkeCallbacks::PaintUpdated, self);
    // These six callbacks are registered only when their handler is set at this moment. A handler
    // assigned after the view exists gets no calls until the next CreateWebView.
    if (OnCreateView)
        a.wkeOnCreateView(view, &TWkeCallbacks::CreateView, self);
    if (OnAlertBox)
        a.wkeOnAlertBox(view, &TWkeCallbacks::AlertBox, self);
    if (OnConfirmBox)
        a.wkeOnConfirmBox(view, &TWkeCallbacks::ConfirmBox, self);
    if (OnPromptBox)
        a.wkeOnPromptBox(view, &TWkeCallbacks::PromptBox, self);
    a.wkeOnConsole(view, &TWkeCallbacks::Console, self);
    a.wkeOnLoadUrlBegin(view, &TWkeCallbacks::LoadUrlBegin, self);
    a.wkeOnLoadUrlEnd(view, &TWkeCallbacks::LoadUrlEnd, self);
    if (OnDownloadFile)
        a.wkeOnDownload(view, &TWkeCallbacks::Download, self);
    if (OnMouseOverUrlChanged)
        a.wkeOnMouseOverUrlChanged(view, &TWkeCallbacks::MouseOverUrl, self);

    if (!FUserAgent.isEmpty())
        a.wkeSetUserAgentW(view, W(FUserAgent));
    a.wkeSetCookieEnabled(view, FCookieEnabled);
    // Each folder is passed only when it exists.
    if (DirExists(FCookieDir) && a.wkeSetCookieJarPath)
        a.wkeSetCookieJarPath(view, W(FCookieDir));
    if (DirExists(FLocalStorageDir) && a.wkeSetLocalStorageFullPath)
        a.wkeSetLocalStorageFullPath(view, W(FLocalStorageDir));
    if (!FWindowTitle.isEmpty())
        a.wkeSetWindowTitleW(view, W(FWindowTitle));
    a.wkeSetNavigationToNewWindowEnable(view, FpopupEnabled);
    a.wkeSetCspCheckEnable(view, FCspEnabled);
    // Binds the native function that GetSource reads from, once more on each creation; the binding
    // takes no view.
    a.jsBindFunction("GetSource", &NativeGetSource, 1);
}

// A second call finds no view and only clears the load-end queue.
void TWkeWebCore::CloseWebView() {
    const TWkeApi& a = Wke();
    if (theWebView) {
        const wkeWebView view = theWebView;
        if (a.wkeGetWindowHandle(view)) {
            LoadUrl(QStringLiteral("about:blank"));
        }
        // Forget the view first: a callback raised while it goes must not
        // find it again.
        theWebView = nullptr;
        a.wkeDestroyWebView(view);
    }
    theWebView = nullptr;
    // Queued load ends belong to the closed view and are dropped, which also ends a running
    // RaiseLoadEnd loop.
    FPendingLoadEnds.clear();
}

void TWkeWebCore::GoBack() {
    if (CanBack())
        Wke().wkeGoBack(theWebView);
}

void TWkeWebCore::GoForward() {
    if (CanForward())
        Wke().wkeGoForward(theWebView);
}

void TWkeWebCore::Refresh() {
    if (theWebView)
        Wke().wkeReload(theWebView);
}

void TWkeWebCore::Stop() {
    if (theWebView)
        Wke().wkeStopLoading(theWebView);
}

void TWkeWebCore::ShowDevTool() {
    if (!theWebView)
        return;
    const QString inspector = QCoreApplication::applicationDirPath() + QDir::separator() +
                              QStringLiteral("front_end/inspector.html");
    Wke().wkeSetDebugConfig(theWebView, "showDevTools", inspector.toUtf8().constData());
}

void TWkeWebCore::SetFocusToWebbrowser() {
    if (theWebView)
        Wke().wkeSetFocus(theWebView);
}

// cks holds several cookies separated by ";", and each is set for Aurl; "a=1;b=2" makes two calls.
void TWkeWebCore::LoadCookies(const QString& cks, const QString& Aurl) {
    if (!theWebView)
        return;
    const QByteArray url = Aurl.toUtf8();
    for (const QString& item : SplitDelimitedText(cks, u';'))
        Wke().wkeSetCookie(theWebView, url.constData(), item.toUtf8().constData());
}

// Only an existing file is loaded, and FLoadFinished is cleared here before the load starts.
void TWkeWebCore::LoadFile(const QString& AFile) {
    if (!theWebView || !QFileInfo(AFile).isFile())
        return;
    FLoadFinished = false;
    Wke().wkeLoadFileW(theWebView, W(AFile));
}

void TWkeWebCore::LoadHtml(const QString& Astr) {
    if (theWebView)
        Wke().wkeLoadHTMLW(theWebView, W(Astr));
}

void TWkeWebCore::LoadUrl(const QString& Aurl) {
    if (theWebView)
        Wke().wkeLoadURLW(theWebView, W(Aurl));
}

// True only when the script runs to its end: the wrapper returns 1, and a thrown error returns 0.
// The text first passes through GBK, so characters that GBK lacks are replaced before the engine
// sees them.
bool TWkeWebCore::ExecuteJavascript(const QString& js) {
    // The line break keeps a script that ends in a "//" comment from
    // commenting out the wrapper's end.
    const QString text = ThroughAnsi(QStringLiteral("try { ") + js +
                                     QStringLiteral("\n; return 1; } catch(err){ return 0;}"));
    if (!theWebView)
        return false;
    const TWkeApi& a = Wke();
    const jsValue r = a.wkeRunJS(theWebView, text.toUtf8().constData());
    const jsExecState es = a.wkeGlobalExec(theWebView);
    return a.jsIsNumber(r) && a.jsToInt(es, r) == 1;
}

// js is a function body, and its return value comes back in r. The result is false when r is null,
// which both a thrown error and a body returning null produce, so the two can't be told apart.
// This overload skips the GBK round trip.
bool TWkeWebCore::ExecuteJavascript(const QString& js, jsValue& r) {
    const QString text = QStringLiteral("try { return (function(){ ") + js +
                         QStringLiteral("\n})(); } catch(err){ return null;}");
    if (!theWebView)
        return false;
    const TWkeApi& a = Wke();
    r = a.wkeRunJS(theWebView, text.toUtf8().constData());
    return !a.jsIsNull(r);
}

// True only for a boolean true; a truthy number or string gives false.
bool TWkeWebCore::GetJsBoolResult(const QString& js) {
    if (!theWebView)
        return false;
    const TWkeApi& a = Wke();
    const jsValue r = a.wkeRunJS(theWebView, js.toUtf8().constData());
    const jsExecState es = a.wkeGlobalExec(theWebView);
    return a.jsIsBoolean(r) && a.jsToBoolean(es, r);
}

// Empty unless the script's value is a string.
QString TWkeWebCore::GetJsTextResult(const QString& js) {
    QString result;
    if (!theWebView)
        return result;
    const TWkeApi& a = Wke();
    const jsValue r = a.wkeRunJS(theWebView, js.toUtf8().constData());
    const jsExecState es = a.wkeGlobalExec(theWebView);
    if (a.jsIsString(r)) {
        const char* s = a.jsToTempString(es, r);
        result = QString::fromUtf8(s ? s : "");
    }
    return result;
}

QString TWkeWebCore::GetSource() {
    // Cleared first, so a script that fails yields an empty string rather than an earlier page's
    // source.
    PageSourceBuffer.clear();
    if (!theWebView)
        return {};
    ExecuteJavascript(
        QStringLiteral("GetSource(document.getElementsByTagName(\"html\")[0].outerHTML);"));
    // The engine hands bound calls over before the script's answer, so the
    // buffer is filled by now. The pause stays for the pages: a caller that
    // reads the source right after a click or a key leaves the page this
    // moment to react, the timing the page scripts were written for.
    QThread::msleep(100);
    return PageSourceBuffer;
}

// Sends key down, pauses 10 ms, then sends key up with the same code and flags; the view is
// checked again before the key-up.
void TWkeWebCore::KeyEvent(int vkcode, int flag) {
    if (!theWebView)
        return;
    Wke().wkeFireKeyDownEvent(theWebView, static_cast<unsigned>(vkcode),
                              static_cast<unsigned>(flag), 0);
    QThread::msleep(10);
    if (theWebView)
        Wke().wkeFireKeyUpEvent(theWebView, static_cast<unsigned>(vkcode),
                                static_cast<unsigned>(flag), 0);
}

void TWkeWebCore::MouseEvent(quint32 msg, int x, int y, int flag) {
    if (theWebView)
        Wke().wkeFireMouseEvent(theWebView, msg, x, y, static_cast<unsigned>(flag));
}

// The engine takes a parameter either as text or as a number. This overload sends the text with
// the number 0, and the next one sends an empty text with the number.
void TWkeWebCore::SetDeviceParam(const QString& keyname, const QString& keyvalue) {
    if (theWebView)
        Wke().wkeSetDeviceParameter(theWebView, EncodeText(keyname, "GBK").constData(),
                                    EncodeText(keyvalue, "GBK").constData(), 0, 0.0);
}

void TWkeWebCore::SetDeviceParam(const QString& keyname, int keyvalue) {
    if (theWebView)
        Wke().wkeSetDeviceParameter(theWebView, EncodeText(keyname, "GBK").constData(), "",
                                    keyvalue, 0.0);
}

namespace {
// Prints each visited cookie as name=value to Qt's debug output.
wkeBool CookieDebugVisitor(void*, const char* name, const char* value, const char*, const char*,
                           int, int, int*) {
    qDebug("%s=%s", name ? name : "", value ? value : "");
    return 1;
}
} // namespace

void TWkeWebCore::VisitAllCookies() {
    if (theWebView)
        Wke().wkeVisitAllCookie(theWebView, this, &CookieDebugVisitor);
}

// Returns the live window's place when the engine can report it, else the stored rectangle. The
// engine gives x, y, width and height, so x 10 and width 200 give Left 10 and Right 210.
TRect TWkeWebCore::BoundsRect() {
    const TWkeApi& a = Wke();
    if (!theWebView || !a.wkeGetWindowRect)
        return FBoundsRect;
    wkeRect r{};
    a.wkeGetWindowRect(theWebView, &r);
    return TRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

bool TWkeWebCore::CanBack() {
    return theWebView && Wke().wkeCanGoBack(theWebView);
}
bool TWkeWebCore::CanForward() {
    return theWebView && Wke().wkeCanGoForward(theWebView);
}
// The stored title, reported only while a view exists.
QString TWkeWebCore::Caption() {
    return theWebView ? FWindowTitle : QString();
}
int TWkeWebCore::ContentHeight() {
    return theWebView ? Wke().wkeGetContentHeight(theWebView) : 0;
}
int TWkeWebCore::ContentWidth() {
    return theWebView ? Wke().wkeGetContentWidth(theWebView) : 0;
}

QString TWkeWebCore::Cookie() {
    if (!theWebView)
        return {};
    const char16_t* c = Wke().wkeGetCookieW(theWebView);
    return c ? QString::fromUtf16(c) : QString();
}

QString TWkeWebCore::CookiePath() {
    return DirExists(FCookieDir) ? FCookieDir : QString();
}

// Refreshes the field from the view when one exists, so later views start with the value read
// last.
bool TWkeWebCore::CookieEnabled() {
    if (theWebView)
        FCookieEnabled = Wke().wkeIsCookieEnabled(theWebView) != 0;
    return FCookieEnabled;
}

// False without a view, even if the last load finished.
bool TWkeWebCore::LoadFinished() {
    return theWebView ? FLoadFinished : false;
}

QString TWkeWebCore::LocalStoragePath() {
    return DirExists(FLocalStorageDir) ? FLocalStorageDir : QString();
}

QString TWkeWebCore::LocationTitle() {
    if (!theWebView)
        return {};
    const char16_t* t = Wke().wkeGetTitleW(theWebView);
    return t ? QString::fromUtf16(t) : QString();
}

QString TWkeWebCore::LocationUrl() {
    if (!theWebView)
        return {};
    const char* u = Wke().wkeGetURL(theWebView);
    return QString::fromUtf8(u ? u : "");
}

TWindowHandle TWkeWebCore::WebViewHandle() {
    return theWebView ? Wke().wkeGetWindowHandle(theWebView) : nullptr;
}

void* TWkeWebCore::GetWebViewDC() {
    return theWebView ? Wke().wkeGetViewDC(theWebView) : nullptr;
}

// Rounds to the nearest percent: a factor of 0.996 gives 99.6 + 0.5 = 100.1, so 100. No view reads
// as 100.
int TWkeWebCore::ZoomPercent() {
    if (!theWebView)
        return 100;
    // The engine works with a factor (1.0 is 100 %).
    return static_cast<int>(Wke().wkeGetZoomFactor(theWebView) * 100.0f + 0.5f);
}

// Always stored, so a view made later opens there; a live view is moved at once.
void TWkeWebCore::SetBoundsRect(const TRect& Value) {
    FBoundsRect = Value;
    if (theWebView && Wke().wkeMoveWindow)
        Wke().wkeMoveWindow(theWebView, Value.Left, Value.Top, Value.Width(), Value.Height());
}

void TWkeWebCore::SetCaption(const QString& Value) {
    FWindowTitle = Value;
    if (theWebView)
        Wke().wkeSetWindowTitleW(theWebView, W(Value));
}

void TWkeWebCore::SetCookie(const QString& Value) {
    if (!theWebView)
        return;
    Wke().wkeSetCookie(theWebView, LocationUrl().toUtf8().constData(), Value.toUtf8().constData());
}

// Only an existing folder is stored for later views; a live view is given Value as it is.
void TWkeWebCore::SetCookiePath(const QString& Value) {
    if (DirExists(Value))
        FCookieDir = Value;
    if (theWebView && Wke().wkeSetCookieJarPath)
        Wke().wkeSetCookieJarPath(theWebView, W(Value));
}

void TWkeWebCore::SetCookieEnabled(bool Value) {
    FCookieEnabled = Value;
    if (theWebView)
        Wke().wkeSetCookieEnabled(theWebView, Value);
}

void TWkeWebCore::SetCspEnabled(bool Value) {
    FCspEnabled = Value;
    if (theWebView)
        Wke().wkeSetCspCheckEnable(theWebView, Value);
}

void TWkeWebCore::SetDragEnabled(bool Value) {
    FDragEnabled = Value;
    if (theWebView)
        Wke().wkeSetDragEnable(theWebView, Value);
}

// The text is stored even when it can't be parsed, and CreateWebView applies it again. It sets the
// engine-wide proxy, and only once the engine has started.
void TWkeWebCore::SetGlobalHttpProxy(const QString& Value) {
    FHttpProxy = Value;
    wkeProxy p{};
    if (!ParseProxyText(Value, p))
        return;
    if (WkeEngineStarted() && Wke().wkeSetProxy)
        Wke().wkeSetProxy(&p);
}

void TWkeWebCore::SetHeadless(bool Value) {
    FHeadless = Value;
    if (theWebView)
        Wke().wkeSetHeadlessEnabled(theWebView, Value);
}

// For the current view only; nothing is stored, so a later view doesn't get it.
void TWkeWebCore::SetHttpProxy(const QString& Value) {
    wkeProxy p{};
    if (theWebView && ParseProxyText(Value, p))
        Wke().wkeSetViewProxy(theWebView, &p);
}

void TWkeWebCore::SetLocalStoragePath(const QString& Value) {
    // The same path again does nothing. Whether the folder exists is checked only when the path is
    // read or given to a new view.
    if (Value == FLocalStorageDir)
        return;
    FLocalStorageDir = Value;
    if (theWebView && Wke().wkeSetLocalStorageFullPath)
        Wke().wkeSetLocalStorageFullPath(theWebView, W(Value));
}

void TWkeWebCore::SetPopupEnabled(bool Value) {
    FpopupEnabled = Value;
    if (theWebView)
        Wke().wkeSetNavigationToNewWindowEnable(theWebView, Value);
}

// Stored, but handed to the engine through the engine-wide call only while a view exists.
void TWkeWebCore::SetProxy(const wkeProxy& Value) {
    FProxy = Value;
    if (theWebView)
        Wke().wkeSetProxy(&FProxy);
}

void TWkeWebCore::SetTouchEnabled(bool Value) {
    FTouchEnabled = Value;
    if (theWebView)
        Wke().wkeSetTouchEnabled(theWebView, Value);
}

void TWkeWebCore::SetUserAgent(const QString& Value) {
    FUserAgent = Value;
    if (theWebView)
        Wke().wkeSetUserAgentW(theWebView, W(Value));
}

// Converts percent to the engine's factor, so 150 gives 1.5; the value is not stored.
void TWkeWebCore::SetZoomPercent(int Value) {
    if (theWebView)
        Wke().wkeSetZoomFactor(theWebView, static_cast<float>(Value) / 100.0f);
}

// An empty rectangle when the engine can't report the work area.
TRect TWkeWebCore::ScreenWorkArea() {
    const TWkeApi& a = Wke();
    if (!a.wkeGetWorkArea)
        return {};
    wkeRect r{};
    a.wkeGetWorkArea(&r);
    return TRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

// Not stored; it affects only the current view.
void TWkeWebCore::SetTopMost(bool Value) {
    if (theWebView && Wke().wkeSetWindowTopMost)
        Wke().wkeSetWindowTopMost(theWebView, Value);
}

// For tests: the proxy record a text makes.
bool WkeProxyFromText(const QString& Text, wkeProxy& Proxy) {
    return ParseProxyText(Text, Proxy);
}
