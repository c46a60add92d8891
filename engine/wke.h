/* The C interface of our web engine library (libdravik_engine.so, written to
 * the data folder as "node.dll"). Everything runs on the thread that owns the
 * QApplication; callbacks arrive there while it processes events. A call from
 * another thread does nothing, answers false/empty and says so on stderr.
 *
 * Texts: functions ending in W take and give UTF-16 (char16_t); the others
 * UTF-8 unless noted. Booleans are one byte. Records are packed. Texts the
 * engine hands out stay valid until the next call of the same function on the
 * same view (or the next jsToTempString); copy them at once. */
#ifndef DRAVIK_WKE_H
#define DRAVIK_WKE_H

#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
#include <cstdint>
#else
#include <uchar.h>
#endif

#if defined(DRAVIK_ENGINE_BUILD)
#define WKE_API __attribute__((visibility("default")))
#else
#define WKE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char wkeBool;
typedef int64_t jsValue;

typedef struct wkeWebViewImpl* wkeWebView;
typedef struct wkeStringImpl* wkeString;
typedef struct jsExecStateImpl* jsExecState;
typedef struct wkeNetJobImpl* wkeNetJob;
typedef struct wkeWebFrameImpl* wkeWebFrameHandle;
/* A window: the view's widget, opaque to the program. */
typedef void* wkeWindowHandle;

typedef enum {
    WKE_PROXY_NONE,
    WKE_PROXY_HTTP,
    WKE_PROXY_SOCKS4,
    WKE_PROXY_SOCKS4A,
    WKE_PROXY_SOCKS5,
    WKE_PROXY_SOCKS5HOSTNAME
} wkeProxyType;
typedef enum {
    WKE_NAVIGATION_TYPE_LINKCLICK,
    WKE_NAVIGATION_TYPE_FORMSUBMITTE,
    WKE_NAVIGATION_TYPE_BACKFORWARD,
    WKE_NAVIGATION_TYPE_RELOAD,
    WKE_NAVIGATION_TYPE_FORMRESUBMITT,
    WKE_NAVIGATION_TYPE_OTHER
} wkeNavigationType;
typedef enum { WKE_LOADING_SUCCEEDED, WKE_LOADING_FAILED, WKE_LOADING_CANCELED } wkeLoadingResult;
typedef enum {
    WKE_WINDOW_TYPE_POPUP,
    WKE_WINDOW_TYPE_TRANSPARENT,
    WKE_WINDOW_TYPE_CONTROL
} wkeWindowType;
typedef enum {
    WKE_CONSOLE_LEVEL_LOG = 1,
    WKE_CONSOLE_LEVEL_WARNING = 2,
    WKE_CONSOLE_LEVEL_ERROR = 3,
    WKE_CONSOLE_LEVEL_DEBUG = 4,
    WKE_CONSOLE_LEVEL_INFO = 5
} wkeConsoleLevel;

#pragma pack(push, 1)
typedef struct {
    uint32_t type; /* wkeProxyType */
    char hostname[100];
    uint16_t port;
    char username[50];
    char password[50];
} wkeProxy;

typedef struct {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    wkeBool menuBarVisible;
    wkeBool statusBarVisible;
    wkeBool toolBarVisible;
    wkeBool locationBarVisible;
    wkeBool scrollbarsVisible;
    wkeBool resizable;
    wkeBool fullscreen;
} wkeWindowFeatures;

/* Our extension: a screen rectangle. */
typedef struct {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
} wkeRect;
#pragma pack(pop)

typedef void (*wkeTitleChangedCallback)(wkeWebView, void* param, wkeString title);
typedef void (*wkeURLChangedCallback)(wkeWebView, void* param, wkeString url);
typedef wkeBool (*wkeNavigationCallback)(wkeWebView, void* param, wkeNavigationType, wkeString url);
typedef void (*wkeLoadingFinishCallback)(wkeWebView, void* param, wkeString url, wkeLoadingResult,
                                         wkeString failedReason);
typedef void (*wkeDocumentReady2Callback)(wkeWebView, void* param, wkeWebFrameHandle frame);
typedef wkeBool (*wkeWindowClosingCallback)(wkeWebView, void* param);
typedef void (*wkeWindowDestroyCallback)(wkeWebView, void* param);
typedef void (*wkePaintUpdatedCallback)(wkeWebView, void* param, void* hdc, int x, int y, int cx,
                                        int cy);
typedef wkeWebView (*wkeCreateViewCallback)(wkeWebView, void* param, wkeNavigationType,
                                            wkeString url, const wkeWindowFeatures*);
typedef void (*wkeAlertBoxCallback)(wkeWebView, void* param, wkeString msg);
typedef wkeBool (*wkeConfirmBoxCallback)(wkeWebView, void* param, wkeString msg);
typedef wkeBool (*wkePromptBoxCallback)(wkeWebView, void* param, wkeString msg,
                                        wkeString defaultResult, wkeString result);
typedef void (*wkeConsoleCallback)(wkeWebView, void* param, wkeConsoleLevel, wkeString message,
                                   wkeString sourceName, unsigned sourceLine, wkeString stackTrace);
typedef wkeBool (*wkeLoadUrlBeginCallback)(wkeWebView, void* param, const char* url, wkeNetJob job);
typedef void (*wkeLoadUrlEndCallback)(wkeWebView, void* param, const char* url, wkeNetJob job,
                                      void* buf, int len);
typedef wkeBool (*wkeDownloadCallback)(wkeWebView, void* param, const char* url);
typedef void (*wkeMouseOverUrlChangedCallback)(wkeWebView, void* param, wkeString url);
typedef wkeBool (*wkeCookieVisitor)(void* params, const char* name, const char* value,
                                    const char* domain, const char* path, int secure, int httpOnly,
                                    int* expires);
typedef jsValue (*jsNativeFunction)(jsExecState es);

/* Engine. Needs a QApplication on the calling thread. */
WKE_API void wkeInitialize(void);
WKE_API void wkeAddPluginDirectory(wkeWebView, const char16_t* path); /* no plugins: no-op */
/* Proxy of all views (the application proxy; Chromium takes it for new
 * profiles); per-view proxies are not supported: no-op. */
WKE_API void wkeSetProxy(const wkeProxy*);
WKE_API void wkeSetViewProxy(wkeWebView, const wkeProxy*);

/* Views and windows. The parent of a control window is a QWidget*. */
WKE_API wkeWebView wkeCreateWebWindow(wkeWindowType, wkeWindowHandle parent, int x, int y,
                                      int width, int height);
WKE_API void wkeDestroyWebView(wkeWebView);
WKE_API void wkeShowWindow(wkeWebView, wkeBool show);
/* Empty once the window was closed. */
WKE_API wkeWindowHandle wkeGetWindowHandle(wkeWebView);
WKE_API void wkeSetWindowTitleW(wkeWebView, const char16_t*);
WKE_API void* wkeGetViewDC(wkeWebView); /* no device contexts here: empty */
WKE_API void wkeSetFocus(wkeWebView);
WKE_API void wkeMoveWindow(wkeWebView, int x, int y, int width, int height);
/* Our extensions for window placement. */
WKE_API void wkeGetWindowRect(wkeWebView, wkeRect*);
WKE_API void wkeSetWindowTopMost(wkeWebView, wkeBool);
WKE_API void wkeGetWorkArea(wkeRect*);

/* Settings. A cookie folder keeps its cookies in "cookies.dat" there (one
 * profile per folder; deleting the file forgets them at the next view that
 * names the folder). The local-storage folder holds the page storage. Set both
 * before loading: a change recreates the page, which loads the address the
 * old one showed. */
WKE_API void wkeSetUserAgentW(wkeWebView, const char16_t*);
WKE_API void wkeSetCookieEnabled(wkeWebView, wkeBool);
WKE_API wkeBool wkeIsCookieEnabled(wkeWebView);
WKE_API void wkeSetCookieJarPath(wkeWebView, const char16_t* folder);
WKE_API void wkeSetLocalStorageFullPath(wkeWebView, const char16_t* folder);
WKE_API void wkeSetNavigationToNewWindowEnable(wkeWebView, wkeBool);
WKE_API void wkeSetCspCheckEnable(wkeWebView, wkeBool); /* cannot be turned off: no-op */
/* Headless: the window is never shown. */
WKE_API void wkeSetHeadlessEnabled(wkeWebView, wkeBool);
WKE_API void wkeSetTouchEnabled(wkeWebView, wkeBool); /* stored only */
WKE_API void wkeSetDragEnable(wkeWebView, wkeBool);
WKE_API void wkeSetZoomFactor(wkeWebView, float);
WKE_API float wkeGetZoomFactor(wkeWebView);
/* "showDevTools": opens the developer tools in a window of their own. */
WKE_API void wkeSetDebugConfig(wkeWebView, const char* name, const char* value);
WKE_API void wkeSetDeviceParameter(wkeWebView, const char* name, const char* text, int value,
                                   double fvalue); /* no device emulation: no-op */

/* Loading and navigation. */
WKE_API void wkeLoadURLW(wkeWebView, const char16_t* url);
/* Any size; at the current http(s) address without its fragment (else
 * "http://localhost/"), with its origin and cookies; one load finish. */
WKE_API void wkeLoadHTMLW(wkeWebView, const char16_t* html);
WKE_API void wkeLoadFileW(wkeWebView, const char16_t* path);
WKE_API void wkeReload(wkeWebView);
WKE_API void wkeStopLoading(wkeWebView);
WKE_API void wkeGoBack(wkeWebView);
WKE_API void wkeGoForward(wkeWebView);
WKE_API wkeBool wkeCanGoBack(wkeWebView);
WKE_API wkeBool wkeCanGoForward(wkeWebView);
WKE_API const char* wkeGetURL(wkeWebView);
WKE_API const char16_t* wkeGetTitleW(wkeWebView);
WKE_API int wkeGetContentWidth(wkeWebView);
WKE_API int wkeGetContentHeight(wkeWebView);

/* Cookies: the current page's cookies, HttpOnly ones included, as
 * "name=value; name2=value2". */
WKE_API const char16_t* wkeGetCookieW(wkeWebView);
WKE_API void wkeSetCookie(wkeWebView, const char* url, const char* cookie);
WKE_API void wkeVisitAllCookie(wkeWebView, void* params, wkeCookieVisitor visitor);

/* Input, in Windows window-message numbers (0x0201 a left button down) and
 * virtual-key codes, the numbers every caller of the library passes. */
WKE_API wkeBool wkeFireMouseEvent(wkeWebView, unsigned message, int x, int y, unsigned flags);
WKE_API wkeBool wkeFireKeyDownEvent(wkeWebView, unsigned virtualKeyCode, unsigned flags,
                                    wkeBool systemKey);
WKE_API wkeBool wkeFireKeyUpEvent(wkeWebView, unsigned virtualKeyCode, unsigned flags,
                                  wkeBool systemKey);

/* Scripts. wkeRunJS runs the text as a function body and answers the value of
 * its top-level return (undefined when it throws or times out); it waits for
 * the page while processing events. Bound native functions called by the
 * script run before wkeRunJS answers; the page sees them answer undefined. */
WKE_API jsValue wkeRunJS(wkeWebView, const char* script);
WKE_API jsExecState wkeGlobalExec(wkeWebView);
WKE_API void jsBindFunction(const char* name, jsNativeFunction fn, unsigned argCount);
WKE_API jsValue jsArg(jsExecState, int index);
WKE_API wkeBool jsIsNumber(jsValue);
WKE_API wkeBool jsIsBoolean(jsValue);
WKE_API wkeBool jsIsString(jsValue);
WKE_API wkeBool jsIsNull(jsValue);
WKE_API wkeBool jsIsUndefined(jsValue);
WKE_API int jsToInt(jsExecState, jsValue);
WKE_API double jsToDouble(jsExecState, jsValue);
WKE_API wkeBool jsToBoolean(jsExecState, jsValue);
WKE_API const char* jsToTempString(jsExecState, jsValue);

/* Engine strings. */
WKE_API const char16_t* wkeGetStringW(wkeString);
WKE_API void wkeSetString(wkeString, const char* utf8, size_t len);

/* Frames. */
WKE_API wkeBool wkeIsMainFrame(wkeWebView, wkeWebFrameHandle);

/* Network jobs: a begin callback answering True (or cancelling the job)
 * blocks the request. Response bodies are not available: the load-end
 * callback is never called and hooking a job does nothing. */
WKE_API void wkeNetHookRequest(wkeNetJob);
WKE_API void wkeNetCancelRequest(wkeNetJob);

/* Callback registration: the context pointer comes back as the callback's
 * second argument. The paint callback is never called (no painting to share). */
WKE_API void wkeOnTitleChanged(wkeWebView, wkeTitleChangedCallback, void* param);
WKE_API void wkeOnURLChanged(wkeWebView, wkeURLChangedCallback, void* param);
WKE_API void wkeOnNavigation(wkeWebView, wkeNavigationCallback, void* param);
WKE_API void wkeOnLoadingFinish(wkeWebView, wkeLoadingFinishCallback, void* param);
WKE_API void wkeOnDocumentReady2(wkeWebView, wkeDocumentReady2Callback, void* param);
WKE_API void wkeOnWindowClosing(wkeWebView, wkeWindowClosingCallback, void* param);
WKE_API void wkeOnWindowDestroy(wkeWebView, wkeWindowDestroyCallback, void* param);
WKE_API void wkeOnPaintUpdated(wkeWebView, wkePaintUpdatedCallback, void* param);
WKE_API void wkeOnCreateView(wkeWebView, wkeCreateViewCallback, void* param);
WKE_API void wkeOnAlertBox(wkeWebView, wkeAlertBoxCallback, void* param);
WKE_API void wkeOnConfirmBox(wkeWebView, wkeConfirmBoxCallback, void* param);
WKE_API void wkeOnPromptBox(wkeWebView, wkePromptBoxCallback, void* param);
WKE_API void wkeOnConsole(wkeWebView, wkeConsoleCallback, void* param);
WKE_API void wkeOnLoadUrlBegin(wkeWebView, wkeLoadUrlBeginCallback, void* param);
WKE_API void wkeOnLoadUrlEnd(wkeWebView, wkeLoadUrlEndCallback, void* param);
WKE_API void wkeOnDownload(wkeWebView, wkeDownloadCallback, void* param);
WKE_API void wkeOnMouseOverUrlChanged(wkeWebView, wkeMouseOverUrlChangedCallback, void* param);

#ifdef __cplusplus
}
#endif

#endif
