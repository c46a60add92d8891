// The web engine library's types, the library path and the loader that binds
// its exported functions by name (dlopen/dlsym), and the one-time engine
// start. The library itself is ours (engine/), carried as a resource and
// written to the data folder as "node.dll". Everything here belongs to the UI
// thread: the engine calls back on it while it processes events.
#pragma once

#include "geometry.h"
#include "shared_types.h"

#include <QString>
#include <cstdint>
#include <functional>

// ---- Engine types: they cross the library boundary, so their layout is fixed.

enum wkeProxyType : quint32 {
    WKE_PROXY_NONE = 0,
    WKE_PROXY_HTTP = 1,
    WKE_PROXY_SOCKS4 = 2,
    WKE_PROXY_SOCKS4A = 3,
    WKE_PROXY_SOCKS5 = 4,
    WKE_PROXY_SOCKS5HOSTNAME = 5
};

enum wkeNavigationType : quint32 {
    WKE_NAVIGATION_TYPE_LINKCLICK = 0,
    WKE_NAVIGATION_TYPE_FORMSUBMITTE = 1,
    WKE_NAVIGATION_TYPE_BACKFORWARD = 2,
    WKE_NAVIGATION_TYPE_RELOAD = 3,
    WKE_NAVIGATION_TYPE_FORMRESUBMITT = 4,
    WKE_NAVIGATION_TYPE_OTHER = 5
};

enum wkeLoadingResult : quint32 {
    WKE_LOADING_SUCCEEDED = 0,
    WKE_LOADING_FAILED = 1,
    WKE_LOADING_CANCELED = 2
};

enum wkeWindowType : quint32 {
    WKE_WINDOW_TYPE_POPUP = 0,
    WKE_WINDOW_TYPE_TRANSPARENT = 1,
    WKE_WINDOW_TYPE_CONTROL = 2
};

enum wkeConsoleLevel : quint32 {
    WKE_CONSOLE_LEVEL_DEBUG = 4,
    WKE_CONSOLE_LEVEL_LOG = 1,
    WKE_CONSOLE_LEVEL_INFO = 5,
    WKE_CONSOLE_LEVEL_WARNING = 2,
    WKE_CONSOLE_LEVEL_ERROR = 3
};

#pragma pack(push, 1)
struct wkeProxy {
    quint32 AType; // wkeProxyType
    char hostname[100];
    quint16 port;
    char username[50];
    char password[50];
};

struct wkeWindowFeatures {
    qint32 x;
    qint32 y;
    qint32 width;
    qint32 height;
    quint8 menuBarVisible;
    quint8 statusBarVisible;
    quint8 toolBarVisible;
    quint8 locationBarVisible;
    quint8 scrollbarsVisible;
    quint8 resizable;
    quint8 fullscreen;
};

// Not among the engine library's own exports: the screen rectangle (left,
// top, width, height) that our window-placement extensions below hand over.
struct wkeRect {
    qint32 x;
    qint32 y;
    qint32 w;
    qint32 h;
};
#pragma pack(pop)
static_assert(sizeof(wkeProxy) == 206);
static_assert(sizeof(wkeWindowFeatures) == 23);
using PwkeWindowFeatures = wkeWindowFeatures*;

// Opaque handles, one pointer wide.
struct wkeWebViewTag;
struct wkeStringTag;
struct jsExecStateTag;
struct wkeNetJobTag;
struct wkeWebFrameTag;
using wkeWebView = wkeWebViewTag*;
using wkeString = wkeStringTag*;
using jsExecState = jsExecStateTag*;
using wkeNetJob = wkeNetJobTag*;
using wkeWebFrameHandle = wkeWebFrameTag*;
// A window of the engine (the view's top-level or child window).
using TWindowHandle = void*;
// A script value, passed by value.
using jsValue = qint64;
// One-byte Boolean of the engine interface.
using wkeBool = quint8;

// ---- Events of the web view, sender first.

using TOnTitleChangeEvent = std::function<void(TObject* Sender, const QString& sTitle)>;
using TOnUrlChangeEvent = std::function<void(TObject* Sender, const QString& sUrl)>;
using TOnLoadEndEvent =
    std::function<void(TObject* Sender, const QString& sUrl, wkeLoadingResult loadresult)>;
using TOnBeforeLoadEvent = std::function<void(TObject* Sender, const QString& sUrl,
                                              wkeNavigationType navigationType, bool& Cancel)>;
using TOnCreateViewEvent =
    std::function<void(TObject* Sender, const QString& sUrl, wkeNavigationType navigationType,
                       PwkeWindowFeatures windowFeatures, wkeWebView& wvw)>;
using TOnAlertBoxEvent = std::function<void(TObject* Sender, const QString& sMsg)>;
using TOnConfirmBoxEvent = std::function<void(TObject* Sender, const QString& sMsg, bool& bresult)>;
using TOnPromptBoxEvent =
    std::function<void(TObject* Sender, const QString& sMsg, QString& sValue, bool& bresult)>;
using TOnDownloadEvent = std::function<void(TObject* Sender, const QString& sUrl)>;
using TOnConsoleMessgeEvent =
    std::function<void(TObject* Sender, const QString& sMsg, const QString& source, int sline)>;
using TOnLoadUrlBeginEvent =
    std::function<void(TObject* Sender, const QString& sUrl, bool& bHook, bool& bHandled)>;
using TOnLoadUrlEndEvent =
    std::function<void(TObject* Sender, const QString& sUrl, void* buf, int len)>;
using TOnWindowClosingEvent = std::function<void(TObject* Sender, bool& bAllowClose)>;

// ---- Callback forms the engine calls (plain C functions; the second
// argument is the context pointer given at registration).
extern "C" {
typedef void (*wkeTitleChangedCallback)(wkeWebView, void*, wkeString title);
typedef void (*wkeURLChangedCallback)(wkeWebView, void*, wkeString url);
typedef wkeBool (*wkeNavigationCallback)(wkeWebView, void*, wkeNavigationType, wkeString url);
typedef void (*wkeLoadingFinishCallback)(wkeWebView, void*, wkeString url, wkeLoadingResult,
                                         wkeString failedReason);
typedef void (*wkeDocumentReady2Callback)(wkeWebView, void*, wkeWebFrameHandle frame);
typedef wkeBool (*wkeWindowClosingCallback)(wkeWebView, void*);
typedef void (*wkeWindowDestroyCallback)(wkeWebView, void*);
typedef void (*wkePaintUpdatedCallback)(wkeWebView, void*, void* hdc, int x, int y, int cx, int cy);
typedef wkeWebView (*wkeCreateViewCallback)(wkeWebView, void*, wkeNavigationType, wkeString url,
                                            const wkeWindowFeatures*);
typedef void (*wkeAlertBoxCallback)(wkeWebView, void*, wkeString msg);
typedef wkeBool (*wkeConfirmBoxCallback)(wkeWebView, void*, wkeString msg);
typedef wkeBool (*wkePromptBoxCallback)(wkeWebView, void*, wkeString msg, wkeString defaultResult,
                                        wkeString result);
typedef void (*wkeConsoleCallback)(wkeWebView, void*, wkeConsoleLevel, wkeString message,
                                   wkeString sourceName, unsigned sourceLine, wkeString stackTrace);
typedef wkeBool (*wkeLoadUrlBeginCallback)(wkeWebView, void*, const char* url, wkeNetJob job);
typedef void (*wkeLoadUrlEndCallback)(wkeWebView, void*, const char* url, wkeNetJob job, void* buf,
                                      int len);
typedef wkeBool (*wkeDownloadCallback)(wkeWebView, void*, const char* url);
typedef void (*wkeMouseOverUrlChangedCallback)(wkeWebView, void*, wkeString url);
typedef wkeBool (*wkeCookieVisitor)(void* params, const char* name, const char* value,
                                    const char* domain, const char* path, int secure, int httpOnly,
                                    int* expires);
typedef jsValue (*jsNativeFunction)(jsExecState es);
}

// ---- The bound functions that the program calls. Every entry is empty until
// bound, and stays empty when the library lacks that export.
struct TWkeApi {
    void (*wkeInitialize)();
    void (*wkeAddPluginDirectory)(wkeWebView, const char16_t*);
    void (*wkeSetProxy)(const wkeProxy*);
    void (*wkeSetViewProxy)(wkeWebView, const wkeProxy*);
    wkeWebView (*wkeCreateWebWindow)(wkeWindowType, TWindowHandle, int, int, int, int);
    void (*wkeShowWindow)(wkeWebView, wkeBool);
    TWindowHandle (*wkeGetWindowHandle)(wkeWebView);
    void (*wkeSetWindowTitleW)(wkeWebView, const char16_t*);
    void (*wkeDestroyWebView)(wkeWebView);
    void* (*wkeGetViewDC)(wkeWebView);
    void (*wkeSetFocus)(wkeWebView);
    void (*wkeSetUserAgentW)(wkeWebView, const char16_t*);
    void (*wkeSetCookieEnabled)(wkeWebView, wkeBool);
    wkeBool (*wkeIsCookieEnabled)(wkeWebView);
    void (*wkeSetCookieJarPath)(wkeWebView, const char16_t*);
    void (*wkeSetLocalStorageFullPath)(wkeWebView, const char16_t*);
    void (*wkeSetNavigationToNewWindowEnable)(wkeWebView, wkeBool);
    void (*wkeSetCspCheckEnable)(wkeWebView, wkeBool);
    void (*wkeSetHeadlessEnabled)(wkeWebView, wkeBool);
    void (*wkeSetTouchEnabled)(wkeWebView, wkeBool);
    void (*wkeSetDragEnable)(wkeWebView, wkeBool);
    void (*wkeSetZoomFactor)(wkeWebView, float);
    float (*wkeGetZoomFactor)(wkeWebView);
    void (*wkeSetDebugConfig)(wkeWebView, const char*, const char*);
    void (*wkeSetDeviceParameter)(wkeWebView, const char*, const char*, int, double);
    void (*wkeLoadURLW)(wkeWebView, const char16_t*);
    void (*wkeLoadHTMLW)(wkeWebView, const char16_t*);
    void (*wkeLoadFileW)(wkeWebView, const char16_t*);
    void (*wkeReload)(wkeWebView);
    void (*wkeStopLoading)(wkeWebView);
    void (*wkeGoBack)(wkeWebView);
    void (*wkeGoForward)(wkeWebView);
    wkeBool (*wkeCanGoBack)(wkeWebView);
    wkeBool (*wkeCanGoForward)(wkeWebView);
    const char* (*wkeGetURL)(wkeWebView);
    const char16_t* (*wkeGetTitleW)(wkeWebView);
    int (*wkeGetContentWidth)(wkeWebView);
    int (*wkeGetContentHeight)(wkeWebView);
    const char16_t* (*wkeGetCookieW)(wkeWebView);
    void (*wkeSetCookie)(wkeWebView, const char*, const char*);
    void (*wkeVisitAllCookie)(wkeWebView, void*, wkeCookieVisitor);
    wkeBool (*wkeFireMouseEvent)(wkeWebView, unsigned, int, int, unsigned);
    wkeBool (*wkeFireKeyDownEvent)(wkeWebView, unsigned, unsigned, wkeBool);
    wkeBool (*wkeFireKeyUpEvent)(wkeWebView, unsigned, unsigned, wkeBool);
    jsValue (*wkeRunJS)(wkeWebView, const char*);
    jsExecState (*wkeGlobalExec)(wkeWebView);
    wkeBool (*jsIsNumber)(jsValue);
    wkeBool (*jsIsBoolean)(jsValue);
    wkeBool (*jsIsString)(jsValue);
    wkeBool (*jsIsNull)(jsValue);
    int (*jsToInt)(jsExecState, jsValue);
    wkeBool (*jsToBoolean)(jsExecState, jsValue);
    const char* (*jsToTempString)(jsExecState, jsValue);
    void (*jsBindFunction)(const char*, jsNativeFunction, unsigned);
    jsValue (*jsArg)(jsExecState, int);
    const char16_t* (*wkeGetStringW)(wkeString);
    void (*wkeSetString)(wkeString, const char*, size_t);
    wkeBool (*wkeIsMainFrame)(wkeWebView, wkeWebFrameHandle);
    void (*wkeNetHookRequest)(wkeNetJob);
    void (*wkeNetCancelRequest)(wkeNetJob);
    void (*wkeOnTitleChanged)(wkeWebView, wkeTitleChangedCallback, void*);
    void (*wkeOnURLChanged)(wkeWebView, wkeURLChangedCallback, void*);
    void (*wkeOnNavigation)(wkeWebView, wkeNavigationCallback, void*);
    void (*wkeOnLoadingFinish)(wkeWebView, wkeLoadingFinishCallback, void*);
    void (*wkeOnDocumentReady2)(wkeWebView, wkeDocumentReady2Callback, void*);
    void (*wkeOnWindowClosing)(wkeWebView, wkeWindowClosingCallback, void*);
    void (*wkeOnWindowDestroy)(wkeWebView, wkeWindowDestroyCallback, void*);
    void (*wkeOnPaintUpdated)(wkeWebView, wkePaintUpdatedCallback, void*);
    void (*wkeOnCreateView)(wkeWebView, wkeCreateViewCallback, void*);
    void (*wkeOnAlertBox)(wkeWebView, wkeAlertBoxCallback, void*);
    void (*wkeOnConfirmBox)(wkeWebView, wkeConfirmBoxCallback, void*);
    void (*wkeOnPromptBox)(wkeWebView, wkePromptBoxCallback, void*);
    void (*wkeOnConsole)(wkeWebView, wkeConsoleCallback, void*);
    void (*wkeOnLoadUrlBegin)(wkeWebView, wkeLoadUrlBeginCallback, void*);
    void (*wkeOnLoadUrlEnd)(wkeWebView, wkeLoadUrlEndCallback, void*);
    void (*wkeOnDownload)(wkeWebView, wkeDownloadCallback, void*);
    void (*wkeOnMouseOverUrlChanged)(wkeWebView, wkeMouseOverUrlChangedCallback, void*);
    void (*wkeMoveWindow)(wkeWebView, int x, int y, int width, int height);
    // Window placement the platforms need on this system (our extensions,
    // bound after the list; empty when the library lacks them).
    void (*wkeGetWindowRect)(wkeWebView, wkeRect*);
    void (*wkeSetWindowTopMost)(wkeWebView, wkeBool);
    void (*wkeGetWorkArea)(wkeRect*);
};

// ---- Module state (UI thread only).

// Path of the engine library; initially "node.dll".
QString WkeLibFileName();
void SetWkeLibFileName(const QString& FileName);
// The plugin folder handed to the engine at start when not empty.
QString WkePluginDir();
void SetWkePluginDir(const QString& Dir);
// The user agent every new web view starts with.
QString WkeDefaultUserAgent();
// True once StartWkeEngine has initialised the engine.
bool WkeEngineStarted();
// The library module handle (dlopen), empty until loaded; never released.
void* WkeModuleHandle();
// The bound functions.
const TWkeApi& Wke();
// One bound export by name, or empty (also for names outside the bound list).
void* WkeBoundEntry(const char* Name);
// The 193 export names in binding order.
int WkeExportCount();
const char* WkeExportName(int Index);

// Loads the engine library and binds its exports. An already loaded module
// whose file name equals that of WkeLibFileName is used wherever it came from.
// Answers True; raises std::runtime_error with the text "Load node.dll
// Error,Please check the file(copy the dll file to application path)!" when no
// module can be had.
bool LoadWkeLibrary(const QString& Path);
// Loads and initialises the engine once per process: True when this call
// started it, False when the module was already loaded.
bool StartWkeEngine();
// The text of an engine string (UTF-16).
QString WkeStringToStr(wkeString S);
