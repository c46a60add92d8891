/*
 * Ties each wkeWebViewImpl to a window, a page and a profile, and turns Qt WebEngine's page
 * signals and overrides into the view's On* callbacks. CreateView registers views in LiveViews,
 * and each callback path checks Alive first, because the program's handler may destroy the view.
 * MakePage builds the page, injects the binding and ready scripts, and wires the title, address,
 * loading, hover, close and new-window signals. The loading handler keeps the HTML stub's own load
 * apart from the caller's loads. WindowGone and the destructor release the window and page, and
 * ReleaseUnusedProfile drops a profile once no page or view uses it.
 */
#include "view.h"

#include "native_functions.h"

#include <QApplication>
#include <malloc.h>
#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

std::set<wkeWebView> LiveViews;
bool Initialized = false;

bool Alive(wkeWebView v) {
    return v && LiveViews.count(v) && !v->Dead;
}

void CallTitle(wkeWebView v, const QString& t) {
    if (Alive(v) && v->OnTitle) {
        // The string lives only for the call, so a handler must not keep the pointer.
        wkeStringImpl s{t};
        v->OnTitle(v, v->OnTitleParam, &s);
    }
}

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

bool IsAddressTitle(const QString& Title, const QUrl& Url) {
    if (Title.isEmpty())
        return true;
    if (Url.isEmpty())
        return false;
    if (Url.isLocalFile() && Title == Url.fileName())
        return true;
    // Chromium shows the address without "http://" and without the slash of
    // a bare host name.
    QString shown = Url.toDisplayString();
    if (Title == shown || Title == Url.toString())
        return true;
    if (shown.startsWith(QLatin1String("http://")))
        shown = shown.mid(7);
    if (Title == shown)
        return true;
    if (shown.endsWith(u'/') && Title == shown.chopped(1))
        return true;
    return false;
}

// Returns early while a page is still counted or any live view still points at the profile.
// Otherwise the profile leaves Profiles, its jar is written and it is deleted.
void ReleaseUnusedProfile(TWkeProfile* Prof) {
    if (!Prof || Prof->Pages() > 0)
        return;
    for (wkeWebView v : LiveViews)
        if (v->Prof == Prof)
            return;
    // The search is by value, since the profile does not keep its own key.
    for (auto it = Profiles.begin(); it != Profiles.end(); ++it) {
        if (it->second == Prof) {
            Profiles.erase(it);
            break;
        }
    }
    Prof->SaveJar();
    delete Prof;
    // What the profile held goes back to the system, not only to the heap.
    malloc_trim(0);
}

// A request the program handles itself, or cancels through the job, is blocked; every other
// request goes ahead.
void TWkeInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!Alive(FView) || !FView->OnUrlBegin)
        return;
    wkeNetJobImpl job;
    const QByteArray url = info.requestUrl().toEncoded();
    const bool handled = FView->OnUrlBegin(FView, FView->OnUrlBeginParam, url.constData(), &job);
    if (handled || job.Cancelled)
        info.block(true);
}

// Only main-frame navigations are offered to the program. A refused address is kept in
// RejectedUrl, so the load end it causes is not reported as a failure.
bool TWkePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame || !Alive(FView) || !FView->OnNavigation)
        return true;
    wkeStringImpl s{url.toString()};
    const bool go = FView->OnNavigation(FView, FView->OnNavigationParam, NavType(type), &s);
    if (!go && Alive(FView))
        FView->RejectedUrl = url;
    return go;
}

void TWkePage::javaScriptAlert(const QUrl& origin, const QString& msg) {
    if (Alive(FView) && FView->OnAlert) {
        wkeStringImpl s{msg};
        FView->OnAlert(FView, FView->OnAlertParam, &s);
    } else if (Interactive()) {
        QWebEnginePage::javaScriptAlert(origin, msg);
    }
}

bool TWkePage::javaScriptConfirm(const QUrl& origin, const QString& msg) {
    if (Alive(FView) && FView->OnConfirm) {
        wkeStringImpl s{msg};
        return FView->OnConfirm(FView, FView->OnConfirmParam, &s) != 0;
    }
    return Interactive() && QWebEnginePage::javaScriptConfirm(origin, msg);
}

bool TWkePage::javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                                QString* result) {
    if (Alive(FView) && FView->OnPrompt) {
        wkeStringImpl m{msg};
        wkeStringImpl d{defaultValue};
        // The result starts as the default value, so a handler that accepts without writing it
        // returns the default.
        wkeStringImpl r{defaultValue};
        const bool ok = FView->OnPrompt(FView, FView->OnPromptParam, &m, &d, &r) != 0;
        if (ok && result)
            *result = r.Text;
        return ok;
    }
    return Interactive() && QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
}

void TWkeWindow::closeEvent(QCloseEvent* e) {
    // A closing handler that answers zero keeps the window open. Otherwise the window closes and
    // the view loses its window and page.
    if (Alive(FView) && FView->OnClosing && !FView->OnClosing(FView, FView->OnClosingParam)) {
        e->ignore();
        return;
    }
    e->accept();
    if (Alive(FView))
        FView->WindowGone();
}

// Without a handler, a dialog appears only in a visible, non-headless window. Otherwise an alert
// is dropped, confirm answers false and prompt fails.
bool TWkePage::Interactive() const {
    return Alive(FView) && !FView->Headless && FView->Window && FView->Window->isVisible();
}

void TWkePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int lineNumber, const QString& sourceID) {
    if (!Alive(FView))
        return;
    // Internal reports are matched first and never reach OnConsole. A loaded report ends a written
    // document, a ready report names a frame, and a call report runs a bound function.
    if (message.startsWith(HtmlLoadedPrefix)) {
        FView->HtmlLoaded(message.mid(HtmlLoadedPrefix.size()).toLongLong());
        return;
    }
    if (message.startsWith(ReadyPrefix)) {
        // The stub document's readiness is not the caller's.
        if (FView->OnReady && FView->HtmlPhase != wkeWebViewImpl::THtmlPhase::Stub) {
            // The ready script appends 1 for the top window and 2 for any subframe, and that
            // becomes the frame handle.
            const bool main = message.mid(ReadyPrefix.size()) == QLatin1String("1");
            FView->OnReady(
                FView, FView->OnReadyParam,
                reinterpret_cast<wkeWebFrameHandle>(static_cast<quintptr>(main ? 1 : 2)));
        }
        return;
    }
    if (message.startsWith(CallPrefix)) {
        const QJsonArray call =
            QJsonDocument::fromJson(message.mid(CallPrefix.size()).toUtf8()).array();
        // Unknown names are ignored. Arguments become ring values, and the shared exec state holds
        // them and the view only for the length of the call.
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
    // Levels other than warning and error go out as log.
    wkeConsoleLevel l = WKE_CONSOLE_LEVEL_LOG;
    if (level == WarningMessageLevel)
        l = WKE_CONSOLE_LEVEL_WARNING;
    else if (level == ErrorMessageLevel)
        l = WKE_CONSOLE_LEVEL_ERROR;
    wkeStringImpl m{message};
    wkeStringImpl src{sourceID};
    wkeStringImpl stack;
    // The stack string is always empty, and a negative line number becomes 0.
    FView->OnConsole(FView, FView->OnConsoleParam, l, &m, &src,
                     static_cast<unsigned>(qMax(0, lineNumber)), &stack);
}

// A deferred page is made here on first use.
bool HasPage(wkeWebView v) {
    if (!Alive(v))
        return false;
    v->EnsurePage();
    return v->Page != nullptr;
}

void wkeWebViewImpl::EnsurePage() {
    if (PagePending)
        MakePage();
}

// Also remakes the page after the view's folders change. The profile is looked up afresh, and the
// old page is disconnected and deleted later, so its late signals no longer reach this view.
void wkeWebViewImpl::MakePage() {
    PagePending = false;
    TWkePage* old = Page;
    Prof = ProfileFor(CookieDir, StorageDir);
    // Revisit lets a jar deleted since the profile was made clear its remembered cookies before
    // the new page uses them.
    Prof->Revisit();
    Prof->CookiesEnabled = CookieEnabled;
    if (!UserAgent.isEmpty())
        Prof->Profile->setHttpUserAgent(UserAgent);
    // The handler is connected once per profile. It finds the view whose page asked and cancels
    // the download whether or not a view heard of it.
    if (!Prof->DownloadHooked) {
        // Nothing is saved: the program only hears of the download.
        Prof->DownloadHooked = true;
        connect(Prof->Profile, &QWebEngineProfile::downloadRequested, Prof.data(),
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
    // The new page has no stub, so any document write begun on the old page is abandoned.
    CancelHtml();
    auto* page = new TWkePage(Prof->Profile, this);
    Page = page;
    Prof->PageMade(page);
    // A failed load leaves the page as it was: no error page of Chromium's,
    // whose title and document would pass for the page's own.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    if (!Interceptor)
        Interceptor = new TWkeInterceptor(this);
    page->setUrlRequestInterceptor(Interceptor);
    page->setZoomFactor(Zoom);

    // The binding script runs at document creation in every frame, before the page's own scripts,
    // so the bound functions and __wkeLog come first.
    QWebEngineScript binding;
    binding.setName(QStringLiteral("wke-binding"));
    binding.setInjectionPoint(QWebEngineScript::DocumentCreation);
    binding.setWorldId(QWebEngineScript::MainWorld);
    binding.setRunsOnSubFrames(true);
    binding.setSourceCode(BindingScript());
    page->scripts().insert(binding);
    // This script reports readiness from each frame, with 1 for the top window and 2 for others.
    QWebEngineScript ready;
    ready.setName(QStringLiteral("wke-ready"));
    ready.setInjectionPoint(QWebEngineScript::DocumentReady);
    ready.setWorldId(QWebEngineScript::MainWorld);
    ready.setRunsOnSubFrames(true);
    ready.setSourceCode(QStringLiteral(
        "(window.__wkeLog||console.debug)('\\u0001wkeready:'+(window===window.top?1:2));"));
    page->scripts().insert(ready);

    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& t) {
        // Only the page's own titles: none while a stub document stands in,
        // none Chromium made from the address.
        if (Alive(this) && Page && HtmlPhase != THtmlPhase::Stub && !IsAddressTitle(t, Page->url()))
            CallTitle(this, t);
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& u) {
        // OnUrl hears each address change. A change is reported as a finished load only after an
        // earlier finish, with no load or document write running and a new address, so a full load
        // is reported by its own finish alone.
        if (!Alive(this))
            return;
        if (OnUrl) {
            wkeStringImpl s{u.toString()};
            OnUrl(this, OnUrlParam, &s);
        }
        // A same-document navigation ("#/route", pushState) brings no load of
        // its own: report it as a finished load.
        if (Alive(this) && !Loading && HtmlPhase == THtmlPhase::None && !ReportedUrl.isEmpty() &&
            u != ReportedUrl)
            ReportFinish(u, WKE_LOADING_SUCCEEDED);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (!Alive(this))
            return;
        if (HtmlPhase == THtmlPhase::Stub) {
            // The stub's own load is not the caller's: its end starts the
            // writing, its failure is the document's.
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                Loading = true;
            } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
                Loading = false;
                WriteHtml();
            } else {
                Loading = false;
                // The base is copied before LeaveHtml clears it. A refused address reports
                // nothing; otherwise a stop reports canceled and any other end reports failed.
                const QUrl base = HtmlBase;
                LeaveHtml();
                if (info.url() == RejectedUrl) // the program refused it
                    RejectedUrl.clear();
                else
                    ReportFinish(base, info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
                                           ? WKE_LOADING_CANCELED
                                           : WKE_LOADING_FAILED);
            }
            return;
        }
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            Loading = true;
            // A navigation of the written document's own: the page moves on.
            LeaveHtml();
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            Loading = false;
            ReportFinish(info.url(), WKE_LOADING_SUCCEEDED);
            // The page moved on (a route set while it loaded): report where
            // it is now.
            if (Alive(this) && Page && Page->url() != ReportedUrl && !Loading)
                ReportFinish(Page->url(), WKE_LOADING_SUCCEEDED);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus: {
            Loading = false;
            // A load the navigation handler refused ends without a report. RejectedUrl is cleared,
            // so a later failure at that address is reported.
            if (info.url() == RejectedUrl) {
                RejectedUrl.clear();
                return;
            }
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
    // The page's own window.close goes through closeEvent and the closing handler.
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (Alive(this) && Window)
            Window->close();
    });
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& r) { NewWindow(r); });
    if (Window)
        Window->setPage(page);
    if (old) {
        old->disconnect(this);
        old->deleteLater();
    }
}

// The address is recorded before the call, so the address-change handler can tell a route change
// from the address just reported. The reason string is always empty.
void wkeWebViewImpl::ReportFinish(const QUrl& Url, wkeLoadingResult Result) {
    ReportedUrl = Url;
    if (!OnFinish)
        return;
    wkeStringImpl u{Url.toString()};
    wkeStringImpl reason;
    OnFinish(this, OnFinishParam, &u, Result, &reason);
}

// Popups are ignored unless enabled. Missing geometry falls back to 100,50 and 800 by 600.
void wkeWebViewImpl::NewWindow(QWebEngineNewWindowRequest& Request) {
    if (!Alive(this) || !PopupEnabled)
        return;
    const QUrl url = Request.requestedUrl();
    const QRect g = Request.requestedGeometry();
    wkeWindowFeatures f{};
    f.x = g.isValid() ? g.x() : 100;
    f.y = g.isValid() ? g.y() : 50;
    f.width = g.isValid() && g.width() > 0 ? g.width() : 800;
    f.height = g.isValid() && g.height() > 0 ? g.height() : 600;
    f.resizable = 1;
    f.scrollbarsVisible = 1;
    wkeWebView target = nullptr;
    if (OnCreateView) {
        wkeStringImpl s{url.toString()};
        target = OnCreateView(this, OnCreateViewParam,
                              Request.isUserInitiated() ? WKE_NAVIGATION_TYPE_LINKCLICK
                                                        : WKE_NAVIGATION_TYPE_OTHER,
                              &s, &f);
    } else {
        // Without a create-view handler a popup view is made here. No component owns it, it takes
        // this view's folders and agent, and it is shown.
        target = CreateView(WKE_WINDOW_TYPE_POPUP, nullptr, f.x, f.y, f.width, f.height);
        if (target) {
            target->Unowned = true;
            target->CookieDir = CookieDir;
            target->StorageDir = StorageDir;
            target->UserAgent = UserAgent;
            target->MakePage();
            wkeShowWindow(target, 1);
        }
    }
    // A fresh view the program made for the request takes this view's
    // folders before its first page is made.
    if (Alive(target) && target != this && target->PagePending) {
        if (target->CookieDir.isEmpty() && target->StorageDir.isEmpty()) {
            target->CookieDir = CookieDir;
            target->StorageDir = StorageDir;
            if (target->UserAgent.isEmpty())
                target->UserAgent = UserAgent;
        }
        target->MakePage();
    }
    // Either view may have been destroyed inside the handler.
    if (!Alive(target) || !target->Page || !Alive(this) || !Page)
        return;
    // A fresh view the program made for the request (the create-view
    // callback answering a new window) opens the page with this view's
    // cookies and storage: a sign-in continued in a pop-up must keep them.
    if (target != this && target->CookieDir.isEmpty() && target->StorageDir.isEmpty() &&
        target->Page->url().isEmpty() && target->Page->profile() != Page->profile()) {
        target->CookieDir = CookieDir;
        target->StorageDir = StorageDir;
        if (target->UserAgent.isEmpty())
            target->UserAgent = UserAgent;
        target->MakePage();
    }
    // The request is handed over only when both pages share a profile. Otherwise the target loads
    // the requested address itself.
    if (target != this && target->Page->profile() == Page->profile())
        Request.openIn(target->Page);
    else
        target->Page->load(url);
}

void wkeWebViewImpl::WindowGone() {
    if (OnDestroy)
        OnDestroy(this, OnDestroyParam);
    // From now on the view has no window (and no page); both are released
    // once the close event is over, the window first.
    TWkeWindow* window = Window;
    TWkePage* page = Page;
    Window = nullptr;
    Page = nullptr;
    if (window)
        window->deleteLater();
    if (page) {
        page->disconnect(this);
        page->deleteLater();
    }
    // Without a page the view uses its profile no more: the profile is
    // released with its last page (its jar written, read afresh by the next
    // view of the folder).
    Prof = nullptr;
    // A view no component owns has no one left to destroy it.
    if (Unowned && Alive(this))
        wkeDestroyWebView(this);
}

// Leaving LiveViews first makes Alive false for any callback raised while the window and page are
// deleted.
wkeWebViewImpl::~wkeWebViewImpl() {
    LiveViews.erase(this);
    // The window lets go of its page before the page goes.
    delete Window.data();
    if (Page) {
        Page->disconnect(this);
        delete Page.data();
    }
}

wkeWebView CreateView(wkeWindowType Type, QWidget* Parent, int x, int y, int w, int h) {
    // Widgets need a QApplication, so without one no view is made and the result is null.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto* v = new wkeWebViewImpl;
    v->Type = Type;
    LiveViews.insert(v);
    auto* win = new TWkeWindow(v, Type == WKE_WINDOW_TYPE_CONTROL ? Parent : nullptr);
    // The window is not deleted on close; WindowGone deletes it later.
    win->setAttribute(Qt::WA_DeleteOnClose, false);
    // Sizes of zero or less become 1.
    win->setGeometry(x, y, qMax(1, w), qMax(1, h));
    v->Window = win;
    // A control's view is part of its owner's window and shows with it:
    // its page now. Other views make theirs when first needed.
    if (Type == WKE_WINDOW_TYPE_CONTROL && Parent) {
        v->MakePage();
        win->show();
    } else {
        v->PagePending = true;
    }
    return v;
}
