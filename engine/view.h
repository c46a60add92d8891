// The view: a page (QWebEnginePage) shown in a window (QWebEngineView), with
// the callbacks the program registered and the profile of its folders.
#pragma once

#include "engine_internal.h"
#include "profiles.h"
#include "strings_and_values.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

class QWebEngineNewWindowRequest;
class TWkePage;
class TWkeWindow;
class TWkeInterceptor;

struct wkeNetJobImpl {
    bool Cancelled = false;
};

struct wkeWebViewImpl : public QObject {
    ~wkeWebViewImpl() override;
    QPointer<TWkeWindow> Window;
    QPointer<TWkePage> Page;
    TWkeInterceptor* Interceptor = nullptr;
    // Released with its last page: empty for a view whose window is gone.
    QPointer<TWkeProfile> Prof;
    // Made by the engine for a page's new window: no component owns it, so
    // it is destroyed when its window closes.
    bool Unowned = false;
    wkeWindowType Type = WKE_WINDOW_TYPE_POPUP;
    QString CookieDir;
    QString StorageDir;
    QString UserAgent;
    bool CookieEnabled = true;
    bool PopupEnabled = true;
    bool Headless = false;
    bool Dead = false;
    bool Loading = false;
    // No page yet: it is made when first needed, with the folders set by
    // then (a view whose folders follow its creation makes one page, not
    // one for the default profile first).
    bool PagePending = false;
    QUrl ReportedUrl; // the address the last load finish reported
    QUrl RejectedUrl; // a navigation the program refused
    double Zoom = 1.0;
    // A document handed over as text: a stub document is loaded at the base
    // address, then the text is written into it (any size, same origin).
    enum class THtmlPhase { None, Stub, Writing };
    THtmlPhase HtmlPhase = THtmlPhase::None;
    // The page shows (or is writing) the document HtmlText at HtmlBase. Kept
    // until the page moves on, so that a page made in its place (a folder
    // change) writes the same document instead of fetching its address.
    bool ShowsText = false;
    QString HtmlText;
    QUrl HtmlBase;
    qint64 HtmlSerial = 0;
    // Texts handed out.
    QByteArray UrlText;
    QString TitleText;
    QString CookieText;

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
    // Makes the page a view is still waiting for.
    void EnsurePage();
    void ReportFinish(const QUrl& Url, wkeLoadingResult Result);
    // Loads Text as a document at the current page's address (without its
    // fragment; a loopback one when it is not http or https).
    void LoadHtml(const QString& Text);
    // Loads Text as a document at Base: one load end, when it has loaded.
    void WriteDocument(const QString& Text, const QUrl& Base);
    // The writing of a document ends (written, stopped, or its page replaced
    // by a new one); the page still shows that document.
    void CancelHtml();
    // The page moves on to another document (a load of the program's own or
    // of the page's): the document handed over as text is forgotten.
    void LeaveHtml();
    // The stub's load ended: writes the document into it.
    void WriteHtml();
    // What the page's own scripts said: the written document of that serial
    // has loaded.
    void HtmlLoaded(qint64 Serial);
    void NewWindow(QWebEngineNewWindowRequest& Request);
    void WindowGone();
};

void CallTitle(wkeWebView v, const QString& t);
// A title Chromium made from the address for a page without one.
bool IsAddressTitle(const QString& Title, const QUrl& Url);
// Releases a profile no page and no view uses any more (its jar written).
void ReleaseUnusedProfile(TWkeProfile* Prof);
wkeNavigationType NavType(QWebEnginePage::NavigationType t);
// A new view with its window and page; empty without a QApplication.
wkeWebView CreateView(wkeWindowType Type, QWidget* Parent, int x, int y, int w, int h);

class TWkeInterceptor : public QWebEngineUrlRequestInterceptor {
  public:
    explicit TWkeInterceptor(wkeWebView V) : QWebEngineUrlRequestInterceptor(V), FView(V) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  private:
    wkeWebView FView;
};

class TWkePage : public QWebEnginePage {
  public:
    TWkePage(QWebEngineProfile* Profile, wkeWebView V) : QWebEnginePage(Profile, V), FView(V) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& origin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

  private:
    // Dialogs of our own only for a window the user sees.
    bool Interactive() const;
    wkeWebView FView;
};

class TWkeWindow : public QWebEngineView {
  public:
    TWkeWindow(wkeWebView V, QWidget* Parent) : QWebEngineView(Parent), FView(V) {}

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    wkeWebView FView;
};
