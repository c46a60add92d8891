// Our web engine library: the C interface of wke.h over Qt WebEngine.
//
// One view is a page (QWebEnginePage) shown in a window (QWebEngineView). Its
// profile depends on its cookie and local-storage folders: one profile per
// pair, whose cookies we mirror in memory (for wkeGetCookieW, HttpOnly ones
// included) and in "cookies.dat" in the cookie folder. Chromium's own cookie
// database is not used, so deleting "cookies.dat" is what forgets a sign-in.
//
// Everything runs on the UI thread. Synchronous calls (wkeRunJS) wait for Qt
// WebEngine in a local event loop, so callbacks may run meanwhile; a view that
// is destroyed from inside one of its callbacks is released later.
#define DRAVIK_ENGINE_BUILD
#include "wke.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace {

// ---------------------------------------------------------------- strings

} // namespace

// Wraps the text handed to and from callbacks; the callers in this file build one on the stack, so
// a wkeString they pass stays valid only while that callback runs.
struct wkeStringImpl {
    QString Text;
};

namespace {

// A null pointer gives an empty QString rather than a read; a non-null one must be a
// zero-terminated UTF-16 text.
QString FromW(const char16_t* s) {
    return s ? QString::fromUtf16(s) : QString();
}
// Same rule as FromW for zero-terminated UTF-8: null becomes an empty QString.
QString FromU8(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// ---------------------------------------------------------------- script values

// Script values live in a ring of recent values; a jsValue is the serial
// number of its entry (0 is undefined). Old values fall out of the ring.
enum class TJsKind { Undefined, Null, Boolean, Number, String, Object, Array, Function };

// Serial is what identifies the entry: a slot whose Serial differs from the value asked for has
// been reused by a newer value.
struct TJsEntry {
    qint64 Serial = 0;
    TJsKind Kind = TJsKind::Undefined;
    QVariant Value;
};

// At most this many values can be read back at a time: the 4097th value made takes the slot of the
// first.
constexpr int JsRingSize = 4096;
std::vector<TJsEntry> JsRing(JsRingSize);
// Starts at 1 because a jsValue of 0 means undefined and is never stored.
qint64 JsNextSerial = 1;

// Undefined is returned as 0 without using a slot. Any other kind goes into slot serial % 4096,
// overwriting whatever was there; for example serial 4097 lands in slot 1 and replaces serial 1.
jsValue MakeJsValue(TJsKind Kind, const QVariant& Value) {
    if (Kind == TJsKind::Undefined)
        return 0;
    const qint64 serial = JsNextSerial++;
    TJsEntry& e = JsRing[static_cast<size_t>(serial % JsRingSize)];
    e.Serial = serial;
    e.Kind = Kind;
    e.Value = Value;
    return serial;
}

// Zero and negative values find nothing. Otherwise the slot counts only if it still holds this
// very serial: after serial 4097 was made, asking for 1 looks at slot 1, sees Serial 4097 and
// returns null.
const TJsEntry* FindJs(jsValue v) {
    if (v <= 0)
        return nullptr;
    const TJsEntry& e = JsRing[static_cast<size_t>(v % JsRingSize)];
    return e.Serial == v ? &e : nullptr;
}

// A value that has fallen out of the ring, or was never made, reads as Undefined, so jsIsUndefined
// is true for it.
TJsKind KindOf(jsValue v) {
    const TJsEntry* e = FindJs(v);
    return e ? e->Kind : TJsKind::Undefined;
}

// Maps the type names JsEncodeFn produces. Any other name, "undefined" included, gives Undefined,
// which MakeJsValue turns into 0 without storing anything.
TJsKind KindFromName(const QString& n) {
    if (n == QLatin1String("null"))
        return TJsKind::Null;
    if (n == QLatin1String("boolean"))
        return TJsKind::Boolean;
    if (n == QLatin1String("number"))
        return TJsKind::Number;
    if (n == QLatin1String("string"))
        return TJsKind::String;
    if (n == QLatin1String("object"))
        return TJsKind::Object;
    if (n == QLatin1String("array"))
        return TJsKind::Array;
    if (n == QLatin1String("function"))
        return TJsKind::Function;
    return TJsKind::Undefined;
}

// [type name, value] as the page encodes it.
jsValue JsFromPair(const QVariant& Pair) {
    // An empty list gives 0. Otherwise the first element names the kind and the second is the
    // value: ['number', 3] makes a Number entry holding 3, while ['undefined'] gives 0.
    const QVariantList l = Pair.toList();
    if (l.isEmpty())
        return 0;
    return MakeJsValue(KindFromName(l.value(0).toString()), l.value(1));
}

// The script that encodes a value as [type, value] for the trip back.
const char* const JsEncodeFn =
    "function(v){var t=(v===null)?'null':(Array.isArray(v)?'array':typeof v);"
    "if(t==='undefined')return['undefined'];"
    "if(t==='object'||t==='array'){try{return[t,JSON.stringify(v)];}catch(e){return[t,String(v)];}}"
    "if(t==='function'||t==='symbol'||t==='bigint')return[t==='function'?t:'string',String(v)];"
    "return[t,v];}";

// ---------------------------------------------------------------- native functions

struct TBoundFunction {
    // Called with the process-wide execution state whose Args hold the call's arguments.
    jsNativeFunction Fn = nullptr;
    unsigned ArgCount = 0;
};
// Keyed by the name the page sees; binding a name again replaces its entry. Being ordered,
// BindingScript defines the functions in name order.
std::map<QByteArray, TBoundFunction> BoundFunctions;

} // namespace

// One execution state for the process: it carries the arguments of the
// native call in progress and the text of the last jsToTempString.
struct jsExecStateImpl {
    // Filled just before a native function is called and cleared right after it returns, so jsArg
    // outside a call finds no arguments.
    QList<jsValue> Args;
    // Holds the bytes behind the pointer jsToTempString returns; the next call on the same state
    // overwrites it.
    QByteArray TempString;
    // The view whose page made the call; set to null when that view is destroyed or no longer
    // alive.
    wkeWebView View = nullptr;
};

namespace {
// One shared state: every native call, from the console path or from wkeRunJS, and every
// wkeGlobalExec use this same object.
jsExecStateImpl TheExecState;

// Defines the bound functions in a page: while wkeRunJS runs they queue their
// calls for it, otherwise they report them through a console message.
QString BindingScript() {
    // The console function is taken before the page's own scripts run: pages
    // that silence console.debug must not silence us.
    QString s = QStringLiteral("(function(){var enc=%1;if(!window.__wkeLog)"
                               "Object.defineProperty(window,'__wkeLog',"
                               "{value:console.debug.bind(console)});")
                    .arg(QLatin1String(JsEncodeFn));
    // Each bound name gets a stub only if the window does not already hold one of ours (marked by
    // __wke), so injecting the script again at wkeRunJS keeps the stub in place. A stub queues its
    // encoded arguments while window.__wkeQueue is set (wkeRunJS is running) and otherwise logs
    // them behind the call prefix, which javaScriptConsoleMessage picks up.
    for (const auto& [name, fn] : BoundFunctions) {
        const QString n = QString::fromLatin1(name);
        s += QStringLiteral("if(!(window['%1']&&window['%1'].__wke)){var f=function(){"
                            "var a=[];for(var i=0;i<arguments.length;i++)a.push(enc(arguments[i]));"
                            "if(window.__wkeQueue)window.__wkeQueue.push(['%1',a]);"
                            "else window.__wkeLog('\\u0001wkecall:'+JSON.stringify(['%1',a]));"
                            "return undefined;};f.__wke=1;window['%1']=f;}")
                 .arg(n);
    }
    // Closes the function that wraps the whole script, so its helper variables stay out of the
    // page's global scope.
    s += QStringLiteral("})();");
    // The text depends on BoundFunctions at the moment of the call; jsBindFunction refreshes the
    // copies already installed in pages.
    return s;
}

// Both prefixes begin with a control character, which ordinary page logging is unlikely to start
// with; javaScriptConsoleMessage tests them before any message reaches OnConsole.
const QString ReadyPrefix = QStringLiteral("\x01wkeready:");
const QString CallPrefix = QStringLiteral("\x01wkecall:");

// ---------------------------------------------------------------- profiles and cookies

QString CookieKey(const QNetworkCookie& c) {
    // Name, domain and path joined by a unit separator: a cookie set again with the same three
    // replaces the old entry, while the same name on another path is kept as a separate one.
    return QString::fromUtf8(c.name()) + u'\x1f' + c.domain() + u'\x1f' + c.path();
}

// Wraps one QWebEngineProfile for a pair of folders and keeps a map of its cookies, mirrored from
// the cookie store's signals and written to the jar file after every change.
class TWkeProfile : public QObject {
  public:
    // Owns the QWebEngineProfile as its Qt child.
    TWkeProfile(const QString& CookieDir, const QString& StorageDir) : FCookieDir(CookieDir) {
        // Without a storage folder the cookie folder holds the profile's data as well.
        const QString storage = !StorageDir.isEmpty() ? StorageDir : CookieDir;
        // With neither folder there is nothing on disk: the profile has no name, and JarFile is
        // empty as well, so no jar is read or written.
        if (storage.isEmpty()) {
            Profile = new QWebEngineProfile(this); // off the record
        } else {
            // The name comes from a hash of the two folders, so the same pair gives the same
            // profile name every run and Chromium finds its stored data again.
            const QString name =
                QStringLiteral("dravik-") + QString::number(qHash(storage + u'|' + CookieDir), 16);
            Profile = new QWebEngineProfile(name, this);
            Profile->setPersistentStoragePath(storage);
            // The cache goes into a "Cache" subfolder of the storage folder.
            Profile->setCachePath(storage + QStringLiteral("/Cache"));
            // Our own jar is the cookie file: Chromium keeps its cookies in
            // memory only.
            Profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        }
        // The filter is asked for each cookie access; answering CookiesEnabled lets
        // wkeSetCookieEnabled switch cookies off for the whole profile without making a new page.
        Store = Profile->cookieStore();
        Store->setCookieFilter(
            [this](const QWebEngineCookieStore::FilterRequest&) { return CookiesEnabled; });
        // Every cookie Chromium stores is mirrored into the map, and the jar file is rewritten.
        connect(Store, &QWebEngineCookieStore::cookieAdded, this,
                [this](const QNetworkCookie& c) { Remember(c); });
        // erase returns how many entries went, so the jar is rewritten only when the removed
        // cookie was in the map.
        connect(Store, &QWebEngineCookieStore::cookieRemoved, this,
                [this](const QNetworkCookie& c) {
                    if (FCookies.erase(CookieKey(c)))
                        SaveJar();
                });
        // Runs last, once the store, its filter and both connections are in place.
        LoadJar();
    }

    QWebEngineProfile* Profile = nullptr;
    QWebEngineCookieStore* Store = nullptr;
    // Shared by all views on this profile: the last value any of them set holds for all.
    bool CookiesEnabled = true;
    // The download connection is made once per profile by the first MakePage that uses it, however
    // many views share the profile.
    bool DownloadHooked = false;

    // Empty when the profile has no cookie folder; LoadJar and SaveJar then do nothing.
    QString JarFile() const {
        return FCookieDir.isEmpty() ? QString() : FCookieDir + QStringLiteral("/cookies.dat");
    }

    // A view names this folder again: when its jar file was deleted, the
    // cookies it held are forgotten too.
    void Revisit() {
        // Acts only when there is a jar path, its file is missing and cookies are held. The map is
        // cleared before deleteAllCookies, so the removal signals that follow find nothing to
        // erase and do not write the jar back.
        if (!JarFile().isEmpty() && !QFileInfo::exists(JarFile()) && !FCookies.empty()) {
            FCookies.clear();
            Store->deleteAllCookies();
        }
    }

    // Replaces any cookie with the same name, domain and path, then rewrites the whole jar.
    void Remember(const QNetworkCookie& c) {
        FCookies[CookieKey(c)] = c;
        SaveJar();
    }

    // The mirrored copy gets the origin's host when it has no domain and "/" when it has no path,
    // so CookiesFor can match it; the store receives the cookie as passed, together with the
    // origin.
    void SetCookie(const QNetworkCookie& c, const QUrl& Origin) {
        QNetworkCookie k = c;
        if (k.domain().isEmpty())
            k.setDomain(Origin.host());
        if (k.path().isEmpty())
            k.setPath(QStringLiteral("/"));
        Store->setCookie(c, Origin);
        Remember(k);
    }

    // The cookies a request to Url would carry.
    QList<QNetworkCookie> CookiesFor(const QUrl& Url) const {
        // Matches against the mirror, so HttpOnly cookies are included.
        QList<QNetworkCookie> out;
        const QString host = Url.host().toLower();
        QString path = Url.path();
        // An address without a path is treated as "/".
        if (path.isEmpty())
            path = QStringLiteral("/");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto& [key, c] : FCookies) {
            QString d = c.domain().toLower();
            bool match;
            // A domain with a leading dot matches the host itself and its subdomains:
            // ".example.org" matches "example.org" and "a.example.org", but not "badexample.org",
            // because the suffix must start with a dot.
            if (d.startsWith(u'.')) {
                d = d.mid(1);
                match = host == d || host.endsWith(u'.' + d);
            } else {
                // A domain without a leading dot matches only that exact host.
                match = host == d;
            }
            if (!match)
                continue;
            const QString cp = c.path().isEmpty() ? QStringLiteral("/") : c.path();
            // Path "/app" matches "/app" and "/app/x", but not "/apple": there the character after
            // the prefix is 'l', not '/'. A cookie path ending in '/' matches any path below it.
            if (!(path == cp ||
                  (path.startsWith(cp) && (cp.endsWith(u'/') || path.at(cp.size()) == u'/'))))
                continue;
            // Secure cookies go only to https addresses.
            if (c.isSecure() && Url.scheme() != QLatin1String("https"))
                continue;
            // Session cookies are always kept; persistent ones are dropped once their expiry is at
            // or before the current UTC time.
            if (!c.isSessionCookie() && c.expirationDate().toUTC() <= now)
                continue;
            out.append(c);
        }
        return out;
    }

    // Every mirrored cookie in key order, expired ones included.
    QList<QNetworkCookie> AllCookies() const {
        QList<QNetworkCookie> out;
        for (const auto& [key, c] : FCookies)
            out.append(c);
        return out;
    }

  private:
    // The jar holds one Set-Cookie line per cookie. Lines are trimmed, blank ones skipped, and
    // expired persistent cookies left out. An unreadable or missing file loads nothing.
    void LoadJar() {
        const QString jar = JarFile();
        if (jar.isEmpty())
            return;
        QFile f(jar);
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // While this is set, SaveJar returns at once, so any Remember reached during the loop does
        // not rewrite the file one cookie at a time.
        FLoading = true;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.isEmpty())
                continue;
            for (QNetworkCookie c : QNetworkCookie::parseCookies(l)) {
                if (!c.isSessionCookie() && c.expirationDate().toUTC() <= now)
                    continue;
                // A domain without a leading dot is taken as host-only.
                const bool hostOnly = !c.domain().startsWith(u'.');
                QUrl origin;
                // The origin is rebuilt from the cookie: https when it is secure, the domain
                // without its dot, and the cookie's path or "/".
                origin.setScheme(c.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
                origin.setHost(hostOnly ? c.domain() : c.domain().mid(1));
                origin.setPath(c.path().isEmpty() ? QStringLiteral("/") : c.path());
                // The map keeps the domain exactly as the file has it, so the key matches the one
                // the cookie had when it was saved.
                FCookies[CookieKey(c)] = c;
                // The copy handed to the store has no domain, so only the origin's host names
                // where it belongs.
                if (hostOnly)
                    c.setDomain(QString());
                Store->setCookie(c, origin);
            }
        }
        FLoading = false;
    }

    // Rewrites the whole jar from the map. QSaveFile writes a temporary file and replaces the jar
    // only on commit, so a failed write leaves the old jar in place; a failed open writes nothing.
    void SaveJar() {
        const QString jar = JarFile();
        if (jar.isEmpty() || FLoading)
            return;
        QByteArray text;
        for (const auto& [key, c] : FCookies)
            text += c.toRawForm(QNetworkCookie::Full) + '\n';
        // The cookie folder may not exist yet when the first cookie arrives.
        QDir().mkpath(FCookieDir);
        QSaveFile f(jar);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(text);
            f.commit();
        }
    }

    QString FCookieDir;
    // The mirror, keyed by CookieKey.
    std::map<QString, QNetworkCookie> FCookies;
    bool FLoading = false;
};

// One profile per "cookie folder|storage folder" key, after the storage fallback; entries are
// never removed.
std::map<QString, TWkeProfile*> Profiles;

// Empty stays empty (no folder). A relative folder is made absolute from the working folder and
// cleaned, so "x", "./x" and "x/" give the same key and hence the same profile.
QString NormDir(const QString& Dir) {
    if (Dir.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(Dir).absoluteFilePath());
}

TWkeProfile* ProfileFor(const QString& CookieDir, const QString& StorageDir) {
    // Without a storage folder of its own a view keeps its storage in the
    // cookie folder: the same profile as a view naming that folder for both,
    // so that the two share one cookie store and never write the folder's
    // jar from two different copies.
    const QString storage = StorageDir.isEmpty() ? CookieDir : StorageDir;
    // For example, cookie folder "/d" with no storage folder gives the key "/d|/d", the same key a
    // view naming "/d" for both folders gets.
    const QString key = CookieDir + u'|' + storage;
    auto it = Profiles.find(key);
    if (it != Profiles.end())
        return it->second;
    // The profile receives the storage folder after the fallback; its constructor's own fallback
    // then changes nothing.
    auto* p = new TWkeProfile(CookieDir, storage);
    Profiles[key] = p;
    return p;
}

// Views made and not yet destroyed; Alive checks membership before a handle is used.
std::set<wkeWebView> LiveViews;
// Profiles are never released: Qt WebEngine takes them down itself when the
// application ends (deleting them then, with pages pending deletion, is what
// it warns about and crashes on).
bool Initialized = false;

} // namespace

// ---------------------------------------------------------------- view

class TWkePage;
class TWkeWindow;
class TWkeInterceptor;

// Lives on the stack of interceptRequest, so a wkeNetJob is valid only while OnUrlBegin runs;
// wkeNetCancelRequest only sets Cancelled.
struct wkeNetJobImpl {
    bool Cancelled = false;
};

// The QObject parent of its pages, its interceptor and its temporary document file, so these go
// when the view is deleted.
struct wkeWebViewImpl : public QObject {
    ~wkeWebViewImpl() override;
    QPointer<TWkeWindow> Window;
    QPointer<TWkePage> Page;
    // Made once by the first MakePage and reused by every later page of the view.
    TWkeInterceptor* Interceptor = nullptr;
    // Set by each MakePage to the profile of the current folders; null only before the first one.
    TWkeProfile* Prof = nullptr;
    wkeWindowType Type = WKE_WINDOW_TYPE_POPUP;
    QString CookieDir;
    QString StorageDir;
    QString UserAgent;
    bool CookieEnabled = true;
    bool PopupEnabled = true;
    bool Headless = false;
    // Set by wkeDestroyWebView before the object is deleted later; Alive is false from then on.
    bool Dead = false;
    // True from a load's start until its success, failure or stop; lets urlChanged tell a
    // same-document navigation from a real load.
    bool Loading = false;
    QUrl ReportedUrl; // the address the last load finish reported
    // Set when OnNavigation refuses an address, so the stop or failure that refusal causes is not
    // reported as a load end.
    QUrl RejectedUrl; // a navigation the program refused
    // Kept in the view, not only in the page, so a page made later by MakePage gets the same zoom.
    double Zoom = 1.0;
    // The file behind the last document too large to pass directly; replaced by the next such
    // document and deleted with the view.
    QTemporaryFile* LargeHtml = nullptr;
    // Texts handed out.
    QByteArray UrlText;
    QString TitleText;
    QString CookieText;

    // Each callback is stored with its parameter by a WKE_SETTER function; a null callback means
    // the default handling.
    wkeTitleChangedCallback OnTitle = nullptr;
    void* OnTitleParam = nullptr;
    wkeURLChangedCallback OnUrl = nullptr;
    void* OnUrlParam = nullptr;
    wkeNavigationCallback OnNavigation = nullptr;
    void* OnNavigationParam = nullptr;
    wkeLoadingFinishCallback OnFinish = nullptr;
    void* OnFinishParam = nullptr;
    wkeDocumentReady2Callback OnReady = nullptr;
    void* OnReadyParam = nullptr;
    wkeWindowClosingCallback OnClosing = nullptr;
    void* OnClosingParam = nullptr;
    wkeWindowDestroyCallback OnDestroy = nullptr;
    void* OnDestroyParam = nullptr;
    wkeCreateViewCallback OnCreateView = nullptr;
    void* OnCreateViewParam = nullptr;
    wkeAlertBoxCallback OnAlert = nullptr;
    void* OnAlertParam = nullptr;
    wkeConfirmBoxCallback OnConfirm = nullptr;
    void* OnConfirmParam = nullptr;
    wkePromptBoxCallback OnPrompt = nullptr;
    void* OnPromptParam = nullptr;
    wkeConsoleCallback OnConsole = nullptr;
    void* OnConsoleParam = nullptr;
    wkeLoadUrlBeginCallback OnUrlBegin = nullptr;
    void* OnUrlBeginParam = nullptr;
    wkeDownloadCallback OnDownload = nullptr;
    void* OnDownloadParam = nullptr;
    wkeMouseOverUrlChangedCallback OnHover = nullptr;
    void* OnHoverParam = nullptr;

    void MakePage();
    void ReportFinish(const QUrl& Url, wkeLoadingResult Result);
    void NewWindow(QWebEngineNewWindowRequest& Request);
    void WindowGone();
};

namespace {

// A handle counts as alive only if it is non-null, still in LiveViews and not marked Dead.
bool Alive(wkeWebView v) {
    return v && LiveViews.count(v) && !v->Dead;
}

// Skipped for a dead view or one without a title callback; the wrapper lives only during the call.
void CallTitle(wkeWebView v, const QString& t) {
    if (Alive(v) && v->OnTitle) {
        wkeStringImpl s{t};
        v->OnTitle(v, v->OnTitleParam, &s);
    }
}

// Navigation types not listed here, typed addresses and redirects among them, are reported as
// OTHER.
wkeNavigationType NavType(QWebEnginePage::NavigationType t) {
    switch (t) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return WKE_NAVIGATION_TYPE_LINKCLICK;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return WKE_NAVIGATION_TYPE_FORMSUBMITTE;
    case QWebEnginePage::NavigationTypeBackForward:
        return WKE_NAVIGATION_TYPE_BACKFORWARD;
    case QWebEnginePage::NavigationTypeReload:
        return WKE_NAVIGATION_TYPE_RELOAD;
    default:
        return WKE_NAVIGATION_TYPE_OTHER;
    }
}

} // namespace

class TWkeInterceptor : public QWebEngineUrlRequestInterceptor {
  public:
    explicit TWkeInterceptor(wkeWebView V) : QWebEngineUrlRequestInterceptor(V), FView(V) {}
    // Asked for each request of the view's pages. The job lives on the stack for the callback
    // only. The request is blocked when the callback returns true or calls wkeNetCancelRequest: a
    // callback that returns false but cancels still blocks.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!Alive(FView) || !FView->OnUrlBegin)
            return;
        wkeNetJobImpl job;
        const QByteArray url = info.requestUrl().toEncoded();
        const bool handled =
            FView->OnUrlBegin(FView, FView->OnUrlBeginParam, url.constData(), &job);
        if (handled || job.Cancelled)
            info.block(true);
    }

  private:
    wkeWebView FView;
};

class TWkePage : public QWebEnginePage {
  public:
    TWkePage(QWebEngineProfile* Profile, wkeWebView V) : QWebEnginePage(Profile, V), FView(V) {}

  protected:
    // Subframe navigations, and any navigation when the view is dead or has no callback, go ahead
    // without asking the program.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame || !Alive(FView) || !FView->OnNavigation)
            return true;
        wkeStringImpl s{url.toString()};
        const bool go = FView->OnNavigation(FView, FView->OnNavigationParam, NavType(type), &s);
        // Alive is checked again because the callback may have destroyed the view.
        if (!go && Alive(FView))
            FView->RejectedUrl = url;
        return go;
    }

    // A program callback replaces the dialog. Without one, only an interactive window shows Qt's
    // own dialog; for a headless or hidden window the alert is dropped.
    void javaScriptAlert(const QUrl& origin, const QString& msg) override {
        if (Alive(FView) && FView->OnAlert) {
            wkeStringImpl s{msg};
            FView->OnAlert(FView, FView->OnAlertParam, &s);
        } else if (Interactive()) {
            QWebEnginePage::javaScriptAlert(origin, msg);
        }
    }

    // With no callback and no visible window the confirmation counts as declined.
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override {
        if (Alive(FView) && FView->OnConfirm) {
            wkeStringImpl s{msg};
            return FView->OnConfirm(FView, FView->OnConfirmParam, &s) != 0;
        }
        return Interactive() && QWebEnginePage::javaScriptConfirm(origin, msg);
    }

    // The answer starts as the default text, so a callback that accepts without writing into it
    // returns the default. result is left untouched when the prompt is declined.
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                          QString* result) override {
        if (Alive(FView) && FView->OnPrompt) {
            wkeStringImpl m{msg};
            wkeStringImpl d{defaultValue};
            wkeStringImpl r{defaultValue};
            const bool ok = FView->OnPrompt(FView, FView->OnPromptParam, &m, &d, &r) != 0;
            if (ok && result)
                *result = r.Text;
            return ok;
        }
        return Interactive() && QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

  private:
    // Dialogs of our own only for a window the user sees.
    bool Interactive() const;
    wkeWebView FView;
};

// Lets the program veto a close and releases the window and page once a close goes through.
class TWkeWindow : public QWebEngineView {
  public:
    TWkeWindow(wkeWebView V, QWidget* Parent) : QWebEngineView(Parent), FView(V) {}

  protected:
    // A closing callback that returns false keeps the window open.
    void closeEvent(QCloseEvent* e) override {
        if (Alive(FView) && FView->OnClosing && !FView->OnClosing(FView, FView->OnClosingParam)) {
            e->ignore();
            return;
        }
        e->accept();
        // Checked again because the closing callback may have destroyed the view.
        if (Alive(FView))
            FView->WindowGone();
    }

  private:
    wkeWebView FView;
};

// True only for a live, non-headless view whose window exists and is visible.
bool TWkePage::Interactive() const {
    return Alive(FView) && !FView->Headless && FView->Window && FView->Window->isVisible();
}

// Console messages carry three things: the ready signal of the injected script, calls of bound
// functions made outside wkeRunJS, and ordinary page logging for OnConsole.
void TWkePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int lineNumber, const QString& sourceID) {
    if (!Alive(FView))
        return;
    // The ready script sends "1" for the top window and "2" for a frame; the handle passed on is
    // just that number, which wkeIsMainFrame compares with 1.
    if (message.startsWith(ReadyPrefix)) {
        if (FView->OnReady) {
            const bool main = message.mid(ReadyPrefix.size()) == QLatin1String("1");
            FView->OnReady(
                FView, FView->OnReadyParam,
                reinterpret_cast<wkeWebFrameHandle>(static_cast<quintptr>(main ? 1 : 2)));
        }
        // Marker messages return here and never reach OnConsole.
        return;
    }
    // The payload is JSON ['name', [[type, value], ...]]. Unreadable JSON gives an empty array
    // whose first element yields an empty name, so nothing is called, and neither is an unbound
    // name.
    if (message.startsWith(CallPrefix)) {
        const QJsonArray call =
            QJsonDocument::fromJson(message.mid(CallPrefix.size()).toUtf8()).array();
        auto it = BoundFunctions.find(call.at(0).toString().toLatin1());
        if (it != BoundFunctions.end()) {
            TheExecState.Args.clear();
            for (const auto& a : call.at(1).toArray())
                TheExecState.Args.append(JsFromPair(a.toArray().toVariantList()));
            TheExecState.View = FView;
            it->second.Fn(&TheExecState);
            TheExecState.Args.clear();
        }
        return;
    }
    if (!FView->OnConsole)
        return;
    // Info and any other level are passed on as LOG.
    wkeConsoleLevel l = WKE_CONSOLE_LEVEL_LOG;
    if (level == WarningMessageLevel)
        l = WKE_CONSOLE_LEVEL_WARNING;
    else if (level == ErrorMessageLevel)
        l = WKE_CONSOLE_LEVEL_ERROR;
    wkeStringImpl m{message};
    wkeStringImpl src{sourceID};
    // No stack trace is available here, so an empty string is passed.
    wkeStringImpl stack;
    FView->OnConsole(FView, FView->OnConsoleParam, l, &m, &src,
                     static_cast<unsigned>(qMax(0, lineNumber)), &stack);
}

// The order matters: the profile is chosen and set up, the new page is made, given its scripts and
// connections, then shown in the window, and only after that is the old page cut off and released.
// The new page starts empty; nothing is reloaded into it.
void wkeWebViewImpl::MakePage() {
    TWkePage* old = Page;
    Prof = ProfileFor(CookieDir, StorageDir);
    // Reusing a profile whose jar file was deleted forgets its cookies before the new page uses
    // them.
    Prof->Revisit();
    // The cookie switch and the user agent belong to the profile, so they apply to every view
    // sharing these folders. An empty user agent leaves the profile's current one.
    Prof->CookiesEnabled = CookieEnabled;
    if (!UserAgent.isEmpty())
        Prof->Profile->setHttpUserAgent(UserAgent);
    if (!Prof->DownloadHooked) {
        // Nothing is saved: the program only hears of the download.
        Prof->DownloadHooked = true;
        // Finds the first live view whose current page started the download and tells only that
        // view. The download is cancelled in every case, whether or not a view was told.
        connect(Prof->Profile, &QWebEngineProfile::downloadRequested, Prof,
                [](QWebEngineDownloadRequest* d) {
                    for (wkeWebView v : LiveViews) {
                        if (v->Page == d->page() && !v->Dead && v->OnDownload) {
                            const QByteArray u = d->url().toEncoded();
                            v->OnDownload(v, v->OnDownloadParam, u.constData());
                            break;
                        }
                    }
                    d->cancel();
                });
    }
    // The page is the view's child, so it is deleted with the view at the latest.
    auto* page = new TWkePage(Prof->Profile, this);
    Page = page;
    if (!Interceptor)
        Interceptor = new TWkeInterceptor(this);
    page->setUrlRequestInterceptor(Interceptor);
    // Carries the view's zoom over to the new page.
    page->setZoomFactor(Zoom);

    // Injected at document creation in the main world, frames included, so the bound functions and
    // the logging hook exist before the page's own scripts run. The source is BindingScript as it
    // reads now; jsBindFunction replaces it when functions are added.
    QWebEngineScript binding;
    binding.setName(QStringLiteral("wke-binding"));
    binding.setInjectionPoint(QWebEngineScript::DocumentCreation);
    binding.setWorldId(QWebEngineScript::MainWorld);
    binding.setRunsOnSubFrames(true);
    binding.setSourceCode(BindingScript());
    page->scripts().insert(binding);
    // Runs when each document is ready; it uses the logger kept by the binding script, or
    // console.debug if that is missing.
    QWebEngineScript ready;
    ready.setName(QStringLiteral("wke-ready"));
    ready.setInjectionPoint(QWebEngineScript::DocumentReady);
    ready.setWorldId(QWebEngineScript::MainWorld);
    ready.setRunsOnSubFrames(true);
    ready.setSourceCode(QStringLiteral(
        "(window.__wkeLog||console.debug)('\\u0001wkeready:'+(window===window.top?1:2));"));
    page->scripts().insert(ready);

    connect(page, &QWebEnginePage::titleChanged, this,
            [this](const QString& t) { CallTitle(this, t); });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& u) {
        if (!Alive(this))
            return;
        if (OnUrl) {
            wkeStringImpl s{u.toString()};
            OnUrl(this, OnUrlParam, &s);
        }
        // A same-document navigation ("#/route", pushState) brings no load of
        // its own: report it as a finished load.
        if (Alive(this) && !Loading && !ReportedUrl.isEmpty() && u != ReportedUrl)
            ReportFinish(u, WKE_LOADING_SUCCEEDED);
    });
    // A start only sets Loading; success, failure and stop each clear it and report a finish.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (!Alive(this))
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            Loading = true;
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            Loading = false;
            // The check after this call needs Alive and Page again because OnFinish may destroy
            // the view or replace its page.
            ReportFinish(info.url(), WKE_LOADING_SUCCEEDED);
            // The page moved on (a route set while it loaded): report where
            // it is now.
            if (Alive(this) && Page && Page->url() != ReportedUrl && !Loading)
                ReportFinish(Page->url(), WKE_LOADING_SUCCEEDED);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus: {
            Loading = false;
            // The refused address is cleared, so a later load of the same address is reported
            // again.
            if (info.url() == RejectedUrl) {
                RejectedUrl.clear();
                return;
            }
            // A stopped load is reported as cancelled and a failed one as failed.
            ReportFinish(info.url(), info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
                                         ? WKE_LOADING_CANCELED
                                         : WKE_LOADING_FAILED);
            return;
        }
        }
    });
    connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& u) {
        if (Alive(this) && OnHover) {
            wkeStringImpl s{u};
            OnHover(this, OnHoverParam, &s);
        }
    });
    // A script's window.close goes through closeEvent like a user close, so OnClosing can still
    // refuse it.
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (Alive(this) && Window)
            Window->close();
    });
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& r) { NewWindow(r); });
    // The window shows the new page before the old one goes.
    if (Window)
        Window->setPage(page);
    // The old page is disconnected so its late signals reach no callback, and deleted later
    // because this may run inside one of its own signals.
    if (old) {
        old->disconnect(this);
        old->deleteLater();
    }
}

// ReportedUrl is set even without a callback, since the urlChanged handler compares against it.
// The reason passed is empty.
void wkeWebViewImpl::ReportFinish(const QUrl& Url, wkeLoadingResult Result) {
    ReportedUrl = Url;
    if (!OnFinish)
        return;
    wkeStringImpl u{Url.toString()};
    wkeStringImpl reason;
    OnFinish(this, OnFinishParam, &u, Result, &reason);
}

wkeWebView CreateView(wkeWindowType Type, QWidget* Parent, int x, int y, int w, int h);

// Ignored for a dead view or when pop-ups are off: no window opens.
void wkeWebViewImpl::NewWindow(QWebEngineNewWindowRequest& Request) {
    if (!Alive(this) || !PopupEnabled)
        return;
    const QUrl url = Request.requestedUrl();
    const QRect g = Request.requestedGeometry();
    wkeWindowFeatures f{};
    // Without a valid requested geometry the window gets 100,50 and 800×600; a valid geometry with
    // zero width or height still gets 800 or 600 for that side.
    f.x = g.isValid() ? g.x() : 100;
    f.y = g.isValid() ? g.y() : 50;
    f.width = g.isValid() && g.width() > 0 ? g.width() : 800;
    f.height = g.isValid() && g.height() > 0 ? g.height() : 600;
    f.resizable = 1;
    f.scrollbarsVisible = 1;
    wkeWebView target = nullptr;
    // The program's callback decides: it may return a new view, this view itself, or null to
    // refuse.
    if (OnCreateView) {
        wkeStringImpl s{url.toString()};
        target = OnCreateView(this, OnCreateViewParam,
                              Request.isUserInitiated() ? WKE_NAVIGATION_TYPE_LINKCLICK
                                                        : WKE_NAVIGATION_TYPE_OTHER,
                              &s, &f);
    } else {
        // Without a callback a pop-up view is made. CreateView already made a page with the
        // default profile, so MakePage runs again once this view's folders and user agent are
        // copied, and the window is then shown.
        target = CreateView(WKE_WINDOW_TYPE_POPUP, nullptr, f.x, f.y, f.width, f.height);
        if (target) {
            target->CookieDir = CookieDir;
            target->StorageDir = StorageDir;
            target->UserAgent = UserAgent;
            target->MakePage();
            wkeShowWindow(target, 1);
        }
    }
    // Callbacks may have destroyed either view, and a view whose window closed has no page.
    if (!Alive(target) || !target->Page || !Alive(this) || !Page)
        return;
    // A fresh view the program made for the request (the create-view
    // callback answering a new window) opens the page with this view's
    // cookies and storage: a sign-in continued in a pop-up must keep them.
    if (target != this && target->CookieDir.isEmpty() && target->StorageDir.isEmpty() &&
        target->Page->url().isEmpty() && target->Page->profile() != Page->profile()) {
        // Only a fresh view with no folders and no address yet is moved over; a view the program
        // set up itself keeps its own profile.
        target->CookieDir = CookieDir;
        target->StorageDir = StorageDir;
        if (target->UserAgent.isEmpty())
            target->UserAgent = UserAgent;
        target->MakePage();
    }
    // With the same profile the request is handed to the target page; otherwise, and when the
    // target is this view, the address is loaded as a plain navigation.
    if (target != this && target->Page->profile() == Page->profile())
        Request.openIn(target->Page);
    else
        target->Page->load(url);
}

// OnDestroy runs first while the window and page still exist. The view itself stays in LiveViews;
// from then on the exports find no window and no page and do nothing.
void wkeWebViewImpl::WindowGone() {
    if (OnDestroy)
        OnDestroy(this, OnDestroyParam);
    // From now on the view has no window (and no page); both are released
    // once the close event is over, the window first.
    TWkeWindow* window = Window;
    TWkePage* page = Page;
    Window = nullptr;
    Page = nullptr;
    // deleteLater because this runs inside the window's own close event.
    if (window)
        window->deleteLater();
    if (page) {
        page->disconnect(this);
        page->deleteLater();
    }
}

// Erasing from LiveViews first makes Alive false for anything the deletions below set off.
wkeWebViewImpl::~wkeWebViewImpl() {
    LiveViews.erase(this);
    // The window lets go of its page before the page goes.
    delete Window.data();
    if (Page) {
        Page->disconnect(this);
        delete Page.data();
    }
}

// Widgets need a QApplication, so without one no view is made.
wkeWebView CreateView(wkeWindowType Type, QWidget* Parent, int x, int y, int w, int h) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto* v = new wkeWebViewImpl;
    v->Type = Type;
    LiveViews.insert(v);
    // Only a control gets the parent widget; every other type is a top-level window.
    auto* win = new TWkeWindow(v, Type == WKE_WINDOW_TYPE_CONTROL ? Parent : nullptr);
    // Closing must not delete the window: WindowGone releases it with its page.
    win->setAttribute(Qt::WA_DeleteOnClose, false);
    // Sizes below 1 are raised to 1.
    win->setGeometry(x, y, qMax(1, w), qMax(1, h));
    v->Window = win;
    // The page is made now with the folders still empty; setting folders later replaces it.
    v->MakePage();
    // A control's view is part of its owner's window and shows with it.
    if (Type == WKE_WINDOW_TYPE_CONTROL && Parent)
        win->show();
    return v;
}

// ---------------------------------------------------------------- exports

namespace {

// Applies the cookie/storage folders: a change of profile makes a new page.
void ApplyFolders(wkeWebView v, const QString* CookieDir, const QString* StorageDir) {
    // A null folder pointer keeps the view's current folder for that half.
    if (!Alive(v))
        return;
    const QString c = CookieDir ? NormDir(*CookieDir) : v->CookieDir;
    const QString s = StorageDir ? NormDir(*StorageDir) : v->StorageDir;
    // Naming the same folders again makes no new page; it only checks whether the jar file was
    // deleted, which forgets the profile's cookies.
    if (c == v->CookieDir && s == v->StorageDir) {
        if (v->Prof)
            v->Prof->Revisit();
        return;
    }
    v->CookieDir = c;
    v->StorageDir = s;
    // A change of either folder gives a new page, and the current document is not carried over.
    v->MakePage();
}

// Shared with the script callback, so the result still has an owner if the answer comes after
// RunSync has timed out and returned.
struct TRunResult {
    bool Done = false;
    QVariant Value;
};

// The view must have a page. The call waits in a local event loop that ends on the answer, on the
// timeout or when the page is destroyed; after a timeout or destruction the result is an invalid
// QVariant.
QVariant RunSync(wkeWebView v, const QString& Script, int TimeoutMs) {
    auto state = std::make_shared<TRunResult>();
    QEventLoop loop;
    QPointer<QEventLoop> lp(&loop);
    QPointer<QWebEnginePage> page(v->Page);
    page->runJavaScript(Script, [state, lp](const QVariant& r) {
        state->Done = true;
        state->Value = r;
        if (lp)
            lp->quit();
    });
    // If the answer arrived during runJavaScript itself, there is nothing to wait for.
    if (!state->Done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(TimeoutMs);
        loop.exec();
    }
    return state->Value;
}

// Letters and digits pass through unchanged because Qt's key codes for A–Z and 0–9 equal their
// ASCII codes; the listed codes map to named keys and any other gives Key_unknown.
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

// Events go to the window's focus proxy when it has one, otherwise to the window itself; null for
// a dead view or one without a window.
QWidget* InputTarget(wkeWebView v) {
    if (!Alive(v) || !v->Window)
        return nullptr;
    return v->Window->focusProxy() ? v->Window->focusProxy() : v->Window.data();
}

// No modifiers are sent, so a letter carries lower-case text: code 'A' (65) gives key 65 with text
// "a". Digits carry their digit, Space a blank, and every other key no text. The result is whether
// the widget accepted the event.
bool FireKey(wkeWebView v, QEvent::Type type, unsigned vk) {
    QWidget* w = InputTarget(v);
    if (!w)
        return false;
    const unsigned key = VkToQtKey(vk);
    const QString text = (key >= 'A' && key <= 'Z')   ? QString(QChar(key).toLower())
                         : (key >= '0' && key <= '9') ? QString(QChar(key))
                         : key == Qt::Key_Space       ? QStringLiteral(" ")
                                                      : QString();
    QKeyEvent e(type, static_cast<int>(key), Qt::NoModifier, text);
    return QCoreApplication::sendEvent(w, &e);
}

} // namespace

extern "C" {

// Only sets a flag; views can be made without calling this.
void wkeInitialize(void) {
    Initialized = true;
}

void wkeAddPluginDirectory(wkeWebView, const char16_t*) {}

// Sets a proxy for the whole application, not one view. Every SOCKS variant becomes SOCKS5, an
// unknown type means a direct connection, and a null argument changes nothing.
void wkeSetProxy(const wkeProxy* p) {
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
    // qstrnlen stops at the end of the fixed-size field, so a field filled with no terminating
    // zero is still read within bounds.
    proxy.setHostName(
        QString::fromLocal8Bit(p->hostname, qstrnlen(p->hostname, sizeof p->hostname)));
    proxy.setPort(p->port);
    proxy.setUser(QString::fromLocal8Bit(p->username, qstrnlen(p->username, sizeof p->username)));
    proxy.setPassword(
        QString::fromLocal8Bit(p->password, qstrnlen(p->password, sizeof p->password)));
    QNetworkProxy::setApplicationProxy(proxy);
}

void wkeSetViewProxy(wkeWebView, const wkeProxy*) {}

// The parent handle is taken as a QWidget pointer, the same kind wkeGetWindowHandle returns.
wkeWebView wkeCreateWebWindow(wkeWindowType type, wkeWindowHandle parent, int x, int y, int width,
                              int height) {
    return CreateView(type, static_cast<QWidget*>(parent), x, y, width, height);
}

// An unknown or already destroyed handle is ignored: erasing it from LiveViews first makes a
// second call a no-op. The view is marked dead so callbacks still queued see it as gone, its load
// is stopped and its window hidden now and deleted later.
void wkeDestroyWebView(wkeWebView v) {
    if (!v || !LiveViews.count(v))
        return;
    LiveViews.erase(v);
    v->Dead = true;
    if (v->Page) {
        v->Page->disconnect(v);
        v->Page->triggerAction(QWebEnginePage::Stop);
    }
    if (v->Window) {
        v->Window->hide();
        v->Window->deleteLater();
    }
    if (TheExecState.View == v)
        TheExecState.View = nullptr;
    // Pages are children of the view: released with it, after the callback
    // that may be running now has returned.
    v->deleteLater();
}

// Headless views are never shown. showNormal also brings a minimized or maximized window back to
// its normal size.
void wkeShowWindow(wkeWebView v, wkeBool show) {
    if (!Alive(v) || !v->Window)
        return;
    if (show && !v->Headless)
        v->Window->showNormal();
    else if (!show)
        v->Window->hide();
}

// The handle is the window's QWidget pointer; null when the view is dead or has no window.
wkeWindowHandle wkeGetWindowHandle(wkeWebView v) {
    return Alive(v) && v->Window ? static_cast<QWidget*>(v->Window.data()) : nullptr;
}

void wkeSetWindowTitleW(wkeWebView v, const char16_t* t) {
    if (Alive(v) && v->Window)
        v->Window->setWindowTitle(FromW(t));
}

// There is no device context to hand out: always null.
void* wkeGetViewDC(wkeWebView) {
    return nullptr;
}

void wkeSetFocus(wkeWebView v) {
    if (Alive(v) && v->Window) {
        v->Window->activateWindow();
        v->Window->setFocus();
    }
}

// Sizes below 1 are raised to 1, as in CreateView.
void wkeMoveWindow(wkeWebView v, int x, int y, int width, int height) {
    if (Alive(v) && v->Window)
        v->Window->setGeometry(x, y, qMax(1, width), qMax(1, height));
}

// The rectangle is zeroed first, so a dead view or a missing window gives all zeros.
void wkeGetWindowRect(wkeWebView v, wkeRect* r) {
    if (!r)
        return;
    *r = wkeRect{0, 0, 0, 0};
    if (!Alive(v) || !v->Window)
        return;
    const QRect g = v->Window->geometry();
    // A top-level window's geometry is already in screen coordinates; a control's is relative to
    // its parent and is mapped to the screen.
    const QPoint tl = v->Window->isWindow() ? g.topLeft() : v->Window->mapToGlobal(QPoint(0, 0));
    *r = wkeRect{tl.x(), tl.y(), g.width(), g.height()};
}

// Only top-level windows can stay on top; controls are left alone.
void wkeSetWindowTopMost(wkeWebView v, wkeBool on) {
    if (!Alive(v) || !v->Window || !v->Window->isWindow())
        return;
    const bool visible = v->Window->isVisible();
    v->Window->setWindowFlag(Qt::WindowStaysOnTopHint, on != 0);
    if (visible)
        v->Window->show(); // changing the flags hides a window
}

// The primary screen's area without task bars and the like; zeros when there is no screen.
void wkeGetWorkArea(wkeRect* r) {
    if (!r)
        return;
    *r = wkeRect{0, 0, 0, 0};
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        *r = wkeRect{a.x(), a.y(), a.width(), a.height()};
    }
}

// The agent is stored for later pages and also set on the current profile, which every view with
// the same folders shares. An empty agent is stored but leaves the profile's current one.
void wkeSetUserAgentW(wkeWebView v, const char16_t* ua) {
    if (!Alive(v))
        return;
    v->UserAgent = FromW(ua);
    if (v->Prof && !v->UserAgent.isEmpty())
        v->Prof->Profile->setHttpUserAgent(v->UserAgent);
}

// Applies at once through the profile's cookie filter, and so to every view sharing the profile.
void wkeSetCookieEnabled(wkeWebView v, wkeBool on) {
    if (!Alive(v))
        return;
    v->CookieEnabled = on != 0;
    if (v->Prof)
        v->Prof->CookiesEnabled = v->CookieEnabled;
}

wkeBool wkeIsCookieEnabled(wkeWebView v) {
    return Alive(v) && v->CookieEnabled;
}

#ifndef DRAVIK_ENGINE_WITHOUT_COOKIE_JAR
// The folder is normalised inside ApplyFolders; an empty folder means no jar, and with no storage
// folder either, a profile with no name.
void wkeSetCookieJarPath(wkeWebView v, const char16_t* folder) {
    const QString f = FromW(folder);
    ApplyFolders(v, &f, nullptr);
}
#endif

void wkeSetLocalStorageFullPath(wkeWebView v, const char16_t* folder) {
    const QString f = FromW(folder);
    ApplyFolders(v, nullptr, &f);
}

void wkeSetNavigationToNewWindowEnable(wkeWebView v, wkeBool on) {
    if (Alive(v))
        v->PopupEnabled = on != 0;
}

// Accepted and ignored, like the other empty exports in this file.
void wkeSetCspCheckEnable(wkeWebView, wkeBool) {}

// Turning headless on hides the window now; turning it off does not show it again.
void wkeSetHeadlessEnabled(wkeWebView v, wkeBool on) {
    if (!Alive(v))
        return;
    v->Headless = on != 0;
    if (v->Headless && v->Window)
        v->Window->hide();
}

void wkeSetTouchEnabled(wkeWebView, wkeBool) {}

void wkeSetDragEnable(wkeWebView v, wkeBool on) {
    if (Alive(v) && v->Window)
        v->Window->setAcceptDrops(on != 0);
}

// Kept between 0.25 and 5: 10 becomes 5 and 0.1 becomes 0.25. Stored for later pages too.
void wkeSetZoomFactor(wkeWebView v, float f) {
    if (!Alive(v))
        return;
    v->Zoom = qBound(0.25, static_cast<double>(f), 5.0);
    if (v->Page)
        v->Page->setZoomFactor(v->Zoom);
}

// Read from the page; 1.0 when there is none.
float wkeGetZoomFactor(wkeWebView v) {
    if (!Alive(v) || !v->Page)
        return 1.0f;
    return static_cast<float>(v->Page->zoomFactor());
}

// Only "showDevTools" acts. Each call opens a new tools window, deleted when it is closed or when
// the view is destroyed.
void wkeSetDebugConfig(wkeWebView v, const char* name, const char*) {
    if (!Alive(v) || !v->Page || qstrcmp(name, "showDevTools") != 0)
        return;
    auto* tools = new QWebEngineView;
    tools->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(v, &QObject::destroyed, tools, &QObject::deleteLater);
    v->Page->setDevToolsPage(tools->page());
    tools->resize(900, 600);
    tools->show();
}

void wkeSetDeviceParameter(wkeWebView, const char*, const char*, int, double) {}

// fromUserInput turns "example.org" into an http address and an existing local path into a file
// address.
void wkeLoadURLW(wkeWebView v, const char16_t* url) {
    if (Alive(v) && v->Page)
        v->Page->load(QUrl::fromUserInput(FromW(url)));
}

// Ignored for a dead view or one without a page.
void wkeLoadHTMLW(wkeWebView v, const char16_t* html) {
    if (!Alive(v) || !v->Page)
        return;
    // Without an http(s) base the document has an opaque origin and no
    // storage: keep the current site, or a loopback one.
    QUrl base = v->Page->url();
    if (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https"))
        base = QUrl(QStringLiteral("http://localhost/"));
    const QString text = FromW(html);
    const QByteArray bytes = text.toUtf8();
    // Qt WebEngine takes at most 2 MB this way: a larger document goes
    // through a temporary file of the view.
    if (bytes.size() < 2 * 1024 * 1024 - 64 * 1024) {
        // The limit is 2,097,152 − 65,536 = 2,031,616 bytes of UTF-8: a 2,000,000-byte document
        // goes in directly, a 2,100,000-byte one goes through a file, and its address is then that
        // file's rather than base.
        v->Page->setHtml(text, base);
        return;
    }
    // Deleting the previous file object also removes its file from disk.
    delete v->LargeHtml;
    v->LargeHtml = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/wke-XXXXXX.html"), v);
    // If the file cannot be opened, fully written or flushed, nothing is loaded and the page stays
    // as it was.
    if (!v->LargeHtml->open() || v->LargeHtml->write(bytes) != bytes.size() ||
        !v->LargeHtml->flush())
        return;
    v->Page->load(QUrl::fromLocalFile(v->LargeHtml->fileName()));
}

void wkeLoadFileW(wkeWebView v, const char16_t* path) {
    if (Alive(v) && v->Page)
        v->Page->load(QUrl::fromLocalFile(FromW(path)));
}

// These navigation exports do nothing for a dead view or one without a page.
void wkeReload(wkeWebView v) {
    if (Alive(v) && v->Page)
        v->Page->triggerAction(QWebEnginePage::Reload);
}

void wkeStopLoading(wkeWebView v) {
    if (Alive(v) && v->Page)
        v->Page->triggerAction(QWebEnginePage::Stop);
}

void wkeGoBack(wkeWebView v) {
    if (Alive(v) && v->Page)
        v->Page->triggerAction(QWebEnginePage::Back);
}

void wkeGoForward(wkeWebView v) {
    if (Alive(v) && v->Page)
        v->Page->triggerAction(QWebEnginePage::Forward);
}

// False for a dead view or one without a page.
wkeBool wkeCanGoBack(wkeWebView v) {
    return Alive(v) && v->Page && v->Page->history()->canGoBack();
}

wkeBool wkeCanGoForward(wkeWebView v) {
    return Alive(v) && v->Page && v->Page->history()->canGoForward();
}

// The pointer stays valid until the next wkeGetURL on this view; "" for a dead view or one without
// a page.
const char* wkeGetURL(wkeWebView v) {
    if (!Alive(v) || !v->Page)
        return "";
    v->UrlText = v->Page->url().toString().toUtf8();
    return v->UrlText.constData();
}

// Same rule as wkeGetURL: valid until the next call on this view.
const char16_t* wkeGetTitleW(wkeWebView v) {
    if (!Alive(v) || !v->Page)
        return u"";
    v->TitleText = v->Page->title();
    return reinterpret_cast<const char16_t*>(v->TitleText.utf16());
}

// The content size is a floating value and is rounded to whole pixels; 0 without a page.
int wkeGetContentWidth(wkeWebView v) {
    return Alive(v) && v->Page ? qRound(v->Page->contentsSize().width()) : 0;
}

int wkeGetContentHeight(wkeWebView v) {
    return Alive(v) && v->Page ? qRound(v->Page->contentsSize().height()) : 0;
}

// Built from the mirror, HttpOnly cookies included, as "a=1; b=2" in key order; valid until the
// next call on this view.
const char16_t* wkeGetCookieW(wkeWebView v) {
    if (!Alive(v) || !v->Page || !v->Prof)
        return u"";
    QStringList pairs;
    for (const QNetworkCookie& c : v->Prof->CookiesFor(v->Page->url()))
        pairs << QString::fromUtf8(c.name()) + u'=' + QString::fromUtf8(c.value());
    v->CookieText = pairs.join(QStringLiteral("; "));
    return reinterpret_cast<const char16_t*>(v->CookieText.utf16());
}

// Every cookie in the text is set; nameless ones are skipped, and a null text sets nothing.
void wkeSetCookie(wkeWebView v, const char* url, const char* cookie) {
    if (!Alive(v) || !v->Prof)
        return;
    const QUrl origin(FromU8(url));
    for (const QNetworkCookie& c : QNetworkCookie::parseCookies(QByteArray(cookie ? cookie : "")))
        if (!c.name().isEmpty())
            v->Prof->SetCookie(c, origin);
}

// Walks all cookies of the view's profile in key order. Session cookies give expires 0, others
// their expiry in seconds since the epoch. A visitor that returns zero stops the walk; changes it
// makes to expires are not read back.
void wkeVisitAllCookie(wkeWebView v, void* params, wkeCookieVisitor visitor) {
    if (!Alive(v) || !v->Prof || !visitor)
        return;
    for (const QNetworkCookie& c : v->Prof->AllCookies()) {
        const QByteArray domain = c.domain().toUtf8();
        const QByteArray path = c.path().toUtf8();
        int expires =
            c.isSessionCookie() ? 0 : static_cast<int>(c.expirationDate().toSecsSinceEpoch());
        if (!visitor(params, c.name().constData(), c.value().constData(), domain.constData(),
                     path.constData(), c.isSecure(), c.isHttpOnly(), &expires))
            break;
    }
}

// Only the eight listed message codes make an event; any other returns 0 without sending anything.
// Coordinates are local to the target widget.
wkeBool wkeFireMouseEvent(wkeWebView v, unsigned message, int x, int y, unsigned flags) {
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
    // The flag bits give the buttons held. A press or double click also counts its own button as
    // held and a release does not: code 0x0201 with flags 0 gives a left press with Left held.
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
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, mods);
    return QCoreApplication::sendEvent(w, &e);
}

// Scan code and the third argument are ignored; only the key code is used.
wkeBool wkeFireKeyDownEvent(wkeWebView v, unsigned vk, unsigned, wkeBool) {
    return FireKey(v, QEvent::KeyPress, vk);
}

wkeBool wkeFireKeyUpEvent(wkeWebView v, unsigned vk, unsigned, wkeBool) {
    return FireKey(v, QEvent::KeyRelease, vk);
}

// The script is a function body, so "return 1+1" yields 2 and a body without return yields
// undefined; an exception also yields undefined (0). Bound functions called by the script run only
// after it has finished, in call order. The binding script goes first, so functions bound since
// the document was made exist too.
jsValue wkeRunJS(wkeWebView v, const char* script) {
    if (!Alive(v) || !v->Page)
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
    // The probe's event loop may have run callbacks that destroyed the view or its page.
    if (!Alive(v) || !v->Page)
        return 0;
    // After 15 seconds without an answer the list is empty: the result is 0 and no queued call
    // runs.
    const QVariantList answer = RunSync(v, wrapped, 15000).toList();
    const jsValue result = JsFromPair(answer.value(0));
    for (const QVariant& call : answer.value(1).toList()) {
        const QVariantList c = call.toList();
        auto it = BoundFunctions.find(c.value(0).toString().toLatin1());
        if (it == BoundFunctions.end())
            continue;
        TheExecState.Args.clear();
        for (const QVariant& a : c.value(1).toList())
            TheExecState.Args.append(JsFromPair(a));
        // An earlier native call in this loop may have destroyed the view.
        TheExecState.View = Alive(v) ? v : nullptr;
        it->second.Fn(&TheExecState);
        TheExecState.Args.clear();
    }
    return result;
}

// Hands out the one shared state; its View is null for a dead handle.
jsExecState wkeGlobalExec(wkeWebView v) {
    TheExecState.View = Alive(v) ? v : nullptr;
    return &TheExecState;
}

// Empty names and null functions are ignored; binding a name again replaces its function.
void jsBindFunction(const char* name, jsNativeFunction fn, unsigned argCount) {
    if (!name || !*name || !fn)
        return;
    BoundFunctions[QByteArray(name)] = TBoundFunction{fn, argCount};
    // Pages made from now on define it at document creation; the current
    // documents get it at their next wkeRunJS.
    for (wkeWebView v : LiveViews) {
        if (!v->Page)
            continue;
        QWebEngineScriptCollection& scripts = v->Page->scripts();
        // The injected binding script of each page is replaced with one that includes the new
        // name; the script collection is changed by removing and inserting, not in place.
        for (const QWebEngineScript& s : scripts.find(QStringLiteral("wke-binding"))) {
            QWebEngineScript updated = s;
            scripts.remove(s);
            updated.setSourceCode(BindingScript());
            scripts.insert(updated);
        }
    }
}

// An index outside the current arguments, or a null state, gives 0 (undefined).
jsValue jsArg(jsExecState es, int index) {
    if (!es || index < 0 || index >= es->Args.size())
        return 0;
    return es->Args.at(index);
}

// Like all the type tests, false for a value that has fallen out of the ring, except
// jsIsUndefined, which is then true.
wkeBool jsIsNumber(jsValue v) {
    return KindOf(v) == TJsKind::Number;
}
wkeBool jsIsBoolean(jsValue v) {
    return KindOf(v) == TJsKind::Boolean;
}
wkeBool jsIsString(jsValue v) {
    return KindOf(v) == TJsKind::String;
}
wkeBool jsIsNull(jsValue v) {
    return KindOf(v) == TJsKind::Null;
}
wkeBool jsIsUndefined(jsValue v) {
    return KindOf(v) == TJsKind::Undefined;
}

// Booleans give 1 or 0. Strings are trimmed and parsed: " 42 " gives 42 and "abc" gives 0.
// Objects, arrays, functions, null and stale values give 0.
double jsToDouble(jsExecState, jsValue v) {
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

// NaN (the only value unequal to itself) and anything outside the int range give 0. Others are
// truncated toward zero: 3.9 gives 3, -3.9 gives -3, and 2147483648 gives 0.
int jsToInt(jsExecState es, jsValue v) {
    const double d = jsToDouble(es, v);
    if (!(d == d) || d >= 2147483648.0 || d < -2147483648.0)
        return 0;
    return static_cast<int>(d);
}

// Numbers are true unless zero or NaN, strings unless empty, and objects, arrays and functions
// always; null, undefined and stale values are false.
wkeBool jsToBoolean(jsExecState, jsValue v) {
    const TJsEntry* e = FindJs(v);
    if (!e)
        return 0;
    switch (e->Kind) {
    case TJsKind::Boolean:
        return e->Value.toBool();
    case TJsKind::Number: {
        const double d = e->Value.toDouble();
        return d != 0 && d == d;
    }
    case TJsKind::String:
        return !e->Value.toString().isEmpty();
    case TJsKind::Object:
    case TJsKind::Array:
    case TJsKind::Function:
        return 1;
    default:
        return 0;
    }
}

// Numbers use up to 17 significant digits: 3 gives "3" and 0.1 gives "0.10000000000000001".
// Objects and arrays give the JSON text the page encoded. The bytes live in the given state, or
// the shared one when it is null, until the next call on that state.
const char* jsToTempString(jsExecState es, jsValue v) {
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
    jsExecStateImpl* s = es ? es : &TheExecState;
    s->TempString = text.toUtf8();
    return s->TempString.constData();
}

// The pointer is valid only while the wkeString lives; "" for null.
const char16_t* wkeGetStringW(wkeString s) {
    if (!s)
        return u"";
    return reinterpret_cast<const char16_t*>(s->Text.utf16());
}

// Takes exactly len bytes of UTF-8; a null wkeString is ignored. This is how a prompt callback
// writes its answer.
void wkeSetString(wkeString s, const char* utf8, size_t len) {
    if (s)
        s->Text = QString::fromUtf8(utf8, static_cast<qsizetype>(len));
}

// Frame handles here are the numbers 1 and 2 from the ready message; only 1 is the main frame.
wkeBool wkeIsMainFrame(wkeWebView, wkeWebFrameHandle f) {
    return reinterpret_cast<quintptr>(f) == 1;
}

void wkeNetHookRequest(wkeNetJob) {}

// Only marks the job; interceptRequest blocks the request once OnUrlBegin returns.
void wkeNetCancelRequest(wkeNetJob job) {
    if (job)
        job->Cancelled = true;
}

// Each setter stores a callback with its parameter and ignores a dead view; passing a null
// callback restores the default handling.
#define WKE_SETTER(fn, type, field)                                                                \
    void fn(wkeWebView v, type cb, void* param) {                                                  \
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

void wkeOnPaintUpdated(wkeWebView, wkePaintUpdatedCallback, void*) {}
// Accepted and ignored: no paint updates or load ends are reported through these.
void wkeOnLoadUrlEnd(wkeWebView, wkeLoadUrlEndCallback, void*) {}

} // extern "C"
