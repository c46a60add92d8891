// The interface through which a web view component can be driven: its
// methods, then the property reads, the property writes, the event reads and
// the event writes, in that slot order. The component owns itself: the
// interface never frees it.
#pragma once

#include "engine_loader.h"

// Every member is pure virtual, so only a class that overrides all of them can be instantiated.
// Callers drive the component through these declarations alone, and moving or inserting one
// changes the slot order that the opening comment lays down.
class IWkeCore {
  public:
    // Virtual, so a derived object deleted through an IWkeCore pointer runs its own destructor;
    // defaulted, so the interface itself holds nothing to release.
    virtual ~IWkeCore() = default;

    // Methods.
    virtual void CreateWebView() = 0;
    // GoBack and GoForward have matching reads, CanBack and CanForward, among the property reads
    // below.
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    virtual void CloseWebView() = 0;
    virtual void ShowDevTool() = 0;
    virtual void SetFocusToWebbrowser() = 0;
    virtual void LoadCookies(const QString& cks, const QString& Aurl) = 0;
    virtual void LoadFile(const QString& AFile) = 0;
    virtual void LoadHtml(const QString& Astr) = 0;
    virtual void LoadUrl(const QString& Aurl) = 0;
    virtual QString GetSource() = 0;
    // The two result reads differ only in what they return: GetJsBoolResult a bool and
    // GetJsTextResult a QString.
    virtual bool GetJsBoolResult(const QString& js) = 0;
    virtual QString GetJsTextResult(const QString& js) = 0;
    virtual void KeyEvent(int vkcode, int flag) = 0;
    virtual void MouseEvent(quint32 msg, int x, int y, int flag) = 0;
    // Overloads chosen by the value's type: a QString value picks the first and an int the second.
    virtual void SetDeviceParam(const QString& keyname, const QString& keyvalue) = 0;
    virtual void SetDeviceParam(const QString& keyname, int keyvalue) = 0;
    // The second overload takes a non-const jsValue reference, so besides the bool it can hand a
    // value back through r.
    virtual bool ExecuteJavascript(const QString& js) = 0;
    virtual bool ExecuteJavascript(const QString& js, jsValue& r) = 0;
    virtual void VisitAllCookies() = 0;

    // Property reads.
    virtual TRect BoundsRect() = 0;
    // Most reads have a write of the same name with Set in front. CanBack, CanForward,
    // ContentHeight, ContentWidth, DocumentReady, LoadFinished, LocationTitle, LocationUrl,
    // WebViewHandle, GetWebViewDC and WebView have none, so this interface can only read them.
    virtual bool CanBack() = 0;
    virtual bool CanForward() = 0;
    virtual QString Caption() = 0;
    virtual int ContentHeight() = 0;
    virtual int ContentWidth() = 0;
    virtual QString Cookie() = 0;
    virtual QString CookiePath() = 0;
    virtual bool CookieEnabled() = 0;
    virtual bool CspEnabled() = 0;
    virtual bool DocumentReady() = 0;
    virtual bool DragEnabled() = 0;
    virtual QString GlobalHttpProxy() = 0;
    virtual bool Headless() = 0;
    virtual bool LoadFinished() = 0;
    virtual QString LocalStoragePath() = 0;
    virtual QString LocationTitle() = 0;
    virtual QString LocationUrl() = 0;
    virtual bool PopupEnabled() = 0;
    virtual wkeProxy Proxy() = 0;
    virtual bool TouchEnabled() = 0;
    virtual QString UserAgent() = 0;
    virtual TWindowHandle WebViewHandle() = 0;
    // An untyped pointer, so the caller has to know from elsewhere what it points to.
    virtual void* GetWebViewDC() = 0;
    virtual wkeWebView WebView() = 0;
    virtual wkeWindowType WindowType() = 0;
    virtual int ZoomPercent() = 0;

    // Property writes.
    virtual void SetBoundsRect(const TRect& Value) = 0;
    virtual void SetCaption(const QString& Value) = 0;
    virtual void SetCookie(const QString& Value) = 0;
    virtual void SetCookiePath(const QString& Value) = 0;
    virtual void SetCookieEnabled(bool Value) = 0;
    virtual void SetCspEnabled(bool Value) = 0;
    virtual void SetDragEnabled(bool Value) = 0;
    virtual void SetGlobalHttpProxy(const QString& Value) = 0;
    virtual void SetHeadless(bool Value) = 0;
    // SetHttpProxy is the only write with no matching read; GlobalHttpProxy pairs with
    // SetGlobalHttpProxy instead.
    virtual void SetHttpProxy(const QString& Value) = 0;
    virtual void SetLocalStoragePath(const QString& Value) = 0;
    virtual void SetPopupEnabled(bool Value) = 0;
    virtual void SetProxy(const wkeProxy& Value) = 0;
    virtual void SetTouchEnabled(bool Value) = 0;
    virtual void SetUserAgent(const QString& Value) = 0;
    virtual void SetWindowType(wkeWindowType Value) = 0;
    virtual void SetZoomPercent(int Value) = 0;

    // Event reads.
    virtual TOnAlertBoxEvent GetOnAlertBox() = 0;
    // Each of the sixteen event reads has a write of the same name, with Set in place of Get,
    // declared in the same order below.
    virtual TOnConfirmBoxEvent GetOnConfirmBox() = 0;
    virtual TOnConsoleMessgeEvent GetOnConsoleMessage() = 0;
    virtual TOnCreateViewEvent GetOnCreateView() = 0;
    // TNotifyEvent serves both DocumentReady and WindowDestroy, just as TOnUrlChangeEvent serves
    // both the mouse-over and the URL-change events.
    virtual TNotifyEvent GetOnDocumentReady() = 0;
    virtual TOnDownloadEvent GetOnDownloadFile() = 0;
    virtual TOnLoadEndEvent GetOnLoadEnd() = 0;
    virtual TOnBeforeLoadEvent GetOnBeforeLoad() = 0;
    virtual TOnLoadUrlBeginEvent GetOnLoadUrlBegin() = 0;
    virtual TOnLoadUrlEndEvent GetOnLoadUrlEnd() = 0;
    virtual TOnUrlChangeEvent GetOnMouseOverUrlChanged() = 0;
    virtual TOnPromptBoxEvent GetOnPromptBox() = 0;
    virtual TOnTitleChangeEvent GetOnTitleChange() = 0;
    virtual TOnUrlChangeEvent GetOnUrlChange() = 0;
    virtual TOnWindowClosingEvent GetOnWindowClosing() = 0;
    virtual TNotifyEvent GetOnWindowDestroy() = 0;

    // Event writes.
    virtual void SetOnAlertBox(TOnAlertBoxEvent Value) = 0;
    virtual void SetOnConfirmBox(TOnConfirmBoxEvent Value) = 0;
    virtual void SetOnConsoleMessage(TOnConsoleMessgeEvent Value) = 0;
    virtual void SetOnCreateView(TOnCreateViewEvent Value) = 0;
    virtual void SetOnDocumentReady(TNotifyEvent Value) = 0;
    virtual void SetOnDownloadFile(TOnDownloadEvent Value) = 0;
    virtual void SetOnLoadEnd(TOnLoadEndEvent Value) = 0;
    virtual void SetOnBeforeLoad(TOnBeforeLoadEvent Value) = 0;
    virtual void SetOnLoadUrlBegin(TOnLoadUrlBeginEvent Value) = 0;
    virtual void SetOnLoadUrlEnd(TOnLoadUrlEndEvent Value) = 0;
    virtual void SetOnMouseOverUrlChanged(TOnUrlChangeEvent Value) = 0;
    virtual void SetOnPromptBox(TOnPromptBoxEvent Value) = 0;
    virtual void SetOnTitleChange(TOnTitleChangeEvent Value) = 0;
    virtual void SetOnUrlChange(TOnUrlChangeEvent Value) = 0;
    virtual void SetOnWindowClosing(TOnWindowClosingEvent Value) = 0;
    virtual void SetOnWindowDestroy(TNotifyEvent Value) = 0;
};
