// TWkeWebCore: one view of the web engine. It keeps the view's settings while
// no view exists, creates the view window on demand, applies the settings,
// registers the engine callbacks and raises them as events whose sender is the
// component. UI thread only; handlers may call back into the component (read
// Cookie, hide or close the page) from inside an event.
#pragma once

#include "wke_core_interface.h"

#include <QList>
#include <memory>

// An owner that is a windowed control: it supplies the parent window of a
// view of the control window type.
class IWkeWindowOwner {
  public:
    virtual ~IWkeWindowOwner() = default;
    virtual TWindowHandle WindowHandle() = 0;
    // The owner window's rectangle on the screen.
    virtual TRect ScreenRect() = 0;
};

class TWkeWebCore : public TObject, public IWkeCore {
  public:
    // Starts the engine on first use: its load error rises out of here.
    explicit TWkeWebCore(TObject* AOwner = nullptr);
    ~TWkeWebCore() override;
    TWkeWebCore(const TWkeWebCore&) = delete;
    TWkeWebCore& operator=(const TWkeWebCore&) = delete;

    // Methods.
    void CreateWebView() override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    void CloseWebView() override;
    void ShowDevTool() override;
    void SetFocusToWebbrowser() override;
    // Splits cks at ";" (and white space) and sets each cookie for Aurl.
    void LoadCookies(const QString& cks, const QString& Aurl) override;
    void LoadFile(const QString& AFile) override;
    void LoadHtml(const QString& Astr) override;
    void LoadUrl(const QString& Aurl) override;
    // The page's HTML (outer HTML of its html element); empty without a view.
    QString GetSource() override;
    // Run js unwrapped (it must end in a top-level return): its Boolean or
    // string result, else False / empty.
    bool GetJsBoolResult(const QString& js) override;
    QString GetJsTextResult(const QString& js) override;
    void KeyEvent(int vkcode, int flag) override;
    void MouseEvent(quint32 msg, int x, int y, int flag) override;
    void SetDeviceParam(const QString& keyname, const QString& keyvalue) override;
    void SetDeviceParam(const QString& keyname, int keyvalue) override;
    // Runs js guarded against exceptions: True when it ran to its end.
    bool ExecuteJavascript(const QString& js) override;
    // Runs js guarded; r receives its value (null when it threw). True when r
    // is not null.
    bool ExecuteJavascript(const QString& js, jsValue& r) override;
    void VisitAllCookies() override;

    // Property reads.
    TRect BoundsRect() override;
    bool CanBack() override;
    bool CanForward() override;
    QString Caption() override;
    int ContentHeight() override;
    int ContentWidth() override;
    QString Cookie() override;
    QString CookiePath() override;
    bool CookieEnabled() override;
    bool CspEnabled() override { return FCspEnabled; }
    bool DocumentReady() override { return FDocumentReady; }
    bool DragEnabled() override { return FDragEnabled; }
    QString GlobalHttpProxy() override { return FHttpProxy; }
    bool Headless() override { return FHeadless; }
    bool LoadFinished() override;
    QString LocalStoragePath() override;
    QString LocationTitle() override;
    QString LocationUrl() override;
    bool PopupEnabled() override { return FpopupEnabled; }
    wkeProxy Proxy() override { return FProxy; }
    bool TouchEnabled() override { return FTouchEnabled; }
    QString UserAgent() override { return FUserAgent; }
    // The view's window; empty without a view or once its window is gone.
    TWindowHandle WebViewHandle() override;
    void* GetWebViewDC() override;
    wkeWebView WebView() override { return theWebView; }
    wkeWindowType WindowType() override { return FWindowtype; }
    int ZoomPercent() override;

    // Property writes.
    // Moves and resizes a live view window; always kept for the next view.
    void SetBoundsRect(const TRect& Value) override;
    void SetCaption(const QString& Value) override;
    void SetCookie(const QString& Value) override;
    void SetCookiePath(const QString& Value) override;
    void SetCookieEnabled(bool Value) override;
    void SetCspEnabled(bool Value) override;
    void SetDragEnabled(bool Value) override;
    // "host:port" for all views (port 8080 when not a number).
    void SetGlobalHttpProxy(const QString& Value) override;
    void SetHeadless(bool Value) override;
    // "host:port" for this view only; nothing is stored.
    void SetHttpProxy(const QString& Value) override;
    void SetLocalStoragePath(const QString& Value) override;
    void SetPopupEnabled(bool Value) override;
    void SetProxy(const wkeProxy& Value) override;
    void SetTouchEnabled(bool Value) override;
    void SetUserAgent(const QString& Value) override;
    void SetWindowType(wkeWindowType Value) override { FWindowtype = Value; }
    void SetZoomPercent(int Value) override;

    // Window placement on this system: the screen's work area (empty when the
    // engine cannot tell), and keeping the view window above the others.
    static TRect ScreenWorkArea();
    void SetTopMost(bool Value);

    // Events: assign before CreateWebView (OnCreateView, OnAlertBox,
    // OnConfirmBox, OnPromptBox, OnDownloadFile and OnMouseOverUrlChanged
    // reach the engine only when assigned at view creation).
    TOnTitleChangeEvent OnTitleChange;
    TOnUrlChangeEvent OnUrlChange;
    TOnBeforeLoadEvent OnBeforeLoad;
    TOnLoadEndEvent OnLoadEnd;
    TOnCreateViewEvent OnCreateView;
    TOnWindowClosingEvent OnWindowClosing;
    TNotifyEvent OnWindowDestroy;
    TNotifyEvent OnDocumentReady;
    TOnAlertBoxEvent OnAlertBox;
    TOnConfirmBoxEvent OnConfirmBox;
    TOnPromptBoxEvent OnPromptBox;
    TOnDownloadEvent OnDownloadFile;
    TOnUrlChangeEvent OnMouseOverUrlChanged;
    TOnConsoleMessgeEvent OnConsoleMessage;
    TOnLoadUrlBeginEvent OnLoadUrlBegin;
    TOnLoadUrlEndEvent OnLoadUrlEnd;

    // Event reads and writes of the interface.
    TOnAlertBoxEvent GetOnAlertBox() override { return OnAlertBox; }
    TOnConfirmBoxEvent GetOnConfirmBox() override { return OnConfirmBox; }
    TOnConsoleMessgeEvent GetOnConsoleMessage() override { return OnConsoleMessage; }
    TOnCreateViewEvent GetOnCreateView() override { return OnCreateView; }
    TNotifyEvent GetOnDocumentReady() override { return OnDocumentReady; }
    TOnDownloadEvent GetOnDownloadFile() override { return OnDownloadFile; }
    TOnLoadEndEvent GetOnLoadEnd() override { return OnLoadEnd; }
    TOnBeforeLoadEvent GetOnBeforeLoad() override { return OnBeforeLoad; }
    TOnLoadUrlBeginEvent GetOnLoadUrlBegin() override { return OnLoadUrlBegin; }
    TOnLoadUrlEndEvent GetOnLoadUrlEnd() override { return OnLoadUrlEnd; }
    TOnUrlChangeEvent GetOnMouseOverUrlChanged() override { return OnMouseOverUrlChanged; }
    TOnPromptBoxEvent GetOnPromptBox() override { return OnPromptBox; }
    TOnTitleChangeEvent GetOnTitleChange() override { return OnTitleChange; }
    TOnUrlChangeEvent GetOnUrlChange() override { return OnUrlChange; }
    TOnWindowClosingEvent GetOnWindowClosing() override { return OnWindowClosing; }
    TNotifyEvent GetOnWindowDestroy() override { return OnWindowDestroy; }
    void SetOnAlertBox(TOnAlertBoxEvent V) override { OnAlertBox = std::move(V); }
    void SetOnConfirmBox(TOnConfirmBoxEvent V) override { OnConfirmBox = std::move(V); }
    void SetOnConsoleMessage(TOnConsoleMessgeEvent V) override { OnConsoleMessage = std::move(V); }
    void SetOnCreateView(TOnCreateViewEvent V) override { OnCreateView = std::move(V); }
    void SetOnDocumentReady(TNotifyEvent V) override { OnDocumentReady = std::move(V); }
    void SetOnDownloadFile(TOnDownloadEvent V) override { OnDownloadFile = std::move(V); }
    void SetOnLoadEnd(TOnLoadEndEvent V) override { OnLoadEnd = std::move(V); }
    void SetOnBeforeLoad(TOnBeforeLoadEvent V) override { OnBeforeLoad = std::move(V); }
    void SetOnLoadUrlBegin(TOnLoadUrlBeginEvent V) override { OnLoadUrlBegin = std::move(V); }
    void SetOnLoadUrlEnd(TOnLoadUrlEndEvent V) override { OnLoadUrlEnd = std::move(V); }
    void SetOnMouseOverUrlChanged(TOnUrlChangeEvent V) override {
        OnMouseOverUrlChanged = std::move(V);
    }
    void SetOnPromptBox(TOnPromptBoxEvent V) override { OnPromptBox = std::move(V); }
    void SetOnTitleChange(TOnTitleChangeEvent V) override { OnTitleChange = std::move(V); }
    void SetOnUrlChange(TOnUrlChangeEvent V) override { OnUrlChange = std::move(V); }
    void SetOnWindowClosing(TOnWindowClosingEvent V) override { OnWindowClosing = std::move(V); }
    void SetOnWindowDestroy(TNotifyEvent V) override { OnWindowDestroy = std::move(V); }

  protected:
    TObject* FOwner = nullptr;
    wkeWebView theWebView = nullptr;
    wkeWindowType FWindowtype = WKE_WINDOW_TYPE_POPUP;
    bool FCookieEnabled = true;
    bool FpopupEnabled = true;
    bool FCspEnabled = false;
    bool FHeadless = false;
    bool FTouchEnabled = false;
    bool FDragEnabled = false;
    bool FLoadFinished = false;
    bool FDocumentReady = false;
    QString FLocalStorageDir;
    QString FCookieDir;
    QString FUserAgent;
    QString FWindowTitle;
    QString FHttpProxy;
    wkeProxy FProxy{};
    TRect FBoundsRect{100, 50, 900, 650};

  private:
    friend struct TWkeCallbacks;
    struct TPendingLoadEnd {
        QString Url;
        wkeLoadingResult Result;
    };
    void RaiseLoadEnd(const QString& Url, wkeLoadingResult Result);
    bool FInLoadEnd = false;
    QList<TPendingLoadEnd> FPendingLoadEnds;
    // Views a second CreateWebView left behind: they still report to this
    // component, until it goes.
    QList<wkeWebView> FForgottenViews;
    // Cleared by the destructor: a handler may free the component.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The proxy record a "host:port" text makes (False without ":"): HTTP, the
// host bounded to its field, port 8080 when not a number.
bool WkeProxyFromText(const QString& Text, wkeProxy& Proxy);
