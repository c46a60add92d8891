// The pop-up page's life cycle and the web view's events and settings.
#include "engine_test_util.h"

#include "popup_page.h"
#include "sim_server.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// /framed embeds /slow in an iframe. /inline changes location.hash while it loads. /moved answers
// 302 to /plain#/index/home with no body.
class TPagesSite : public TSimServer {
  public:
    TPagesSite() {
        Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>plain</title></head><body>plain</body></html>",
                            "text/html");
        });
        Get("/framed", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><iframe src=\"/slow\"></iframe></body></html>",
                            "text/html");
        });
        Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>frame</body></html>", "text/html");
        });
        Get("/dialogs", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><script>"
                            "window.answers = {};"
                            "</script></body></html>",
                            "text/html");
        });
        Get("/inline", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><script>location.hash = '#/index/home';</script>"
                            "</body></html>",
                            "text/html");
        });
        Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/plain#/index/home");
        });
        Http().set_keep_alive_max_count(1);
        Start();
    }
};

// Window casts the view handle to a QWidget, as the cases expect it to be one.
class PopupPageTest : public ::testing::Test {
  protected:
    void SetUp() override { UseExtractedEngine(); }
    void TearDown() override { FlushClosedViews(); }

    static bool Load(TWkePopupPage& Page, const QString& Url) { return LoadAndWait(Page, Url); }

    static QWidget* Window(TWkePopupPage& Page) {
        return static_cast<QWidget*>(Page.WebViewHandle());
    }
};

} // namespace

TEST_F(PopupPageTest, ShowHideCloseAndReopenWithTheSameSettings) {
    TPagesSite site;
    TEngineFolder folder;
    TWkePopupPage page;
    // Closing before any view exists does nothing.
    page.ClosePage(); // never shown: nothing happens
    page.SetUserAgent(QStringLiteral("Agent/1"));
    page.SetCookiePath(folder.path());
    page.SetCaption(QStringLiteral("登录"));
    // The caption is stored, but Caption() is expected to read empty until a view exists to carry
    // it.
    EXPECT_EQ(page.Caption(), QString()); // no view yet
    EXPECT_EQ(page.WebViewHandle(), nullptr);

    // The first ShowWebPage creates the view and applies the stored caption to its window.
    page.ShowWebPage();
    const wkeWebView first = page.WebView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(page.Caption(), QStringLiteral("登录"));
    ASSERT_NE(Window(page), nullptr);
    EXPECT_TRUE(Window(page)->isVisible());
    EXPECT_EQ(Window(page)->windowTitle(), QStringLiteral("登录"));
    page.ShowWebPage(); // same view, shown again
    EXPECT_EQ(page.WebView(), first);

    // Hiding keeps the view, so showing again brings back the same one.
    page.HidePage();
    EXPECT_FALSE(Window(page)->isVisible());
    page.ShowWebPage();
    EXPECT_EQ(page.WebView(), first);
    EXPECT_TRUE(Window(page)->isVisible());

    // The arguments are left, top, width and height, then stay-on-top. BoundsRect reports 500x300,
    // and the flag becomes WindowStaysOnTopHint.
    page.PlaceWindow(30, 40, 500, 300, true);
    const TRect r = page.BoundsRect();
    EXPECT_EQ(r.Width(), 500);
    EXPECT_EQ(r.Height(), 300);
    EXPECT_TRUE(Window(page)->windowFlags() & Qt::WindowStaysOnTopHint);

    // A second close after the first is harmless, and afterwards no view remains.
    page.ClosePage();
    page.ClosePage();
    EXPECT_EQ(page.WebView(), nullptr);

    // A fresh view with the stored settings.
    page.ShowWebPage();
    ASSERT_NE(page.WebView(), nullptr);
    ASSERT_TRUE(Load(page, site.Origin() + QStringLiteral("/plain")));
    // The new view sent the stored user agent with its request.
    EXPECT_EQ(site.RequestsTo(QStringLiteral("/plain")).last().Header(QStringLiteral("User-Agent")),
              QStringLiteral("Agent/1"));
    EXPECT_EQ(page.CookiePath(), folder.path());
    EXPECT_EQ(Window(page)->windowTitle(), QStringLiteral("登录"));
}

// A headless page creates its window but never shows it, not even after a load and a script run.
// SetVisible(false) has the same effect.
TEST_F(PopupPageTest, HeadlessOrInvisiblePagesAreNeverShown) {
    TPagesSite site;
    TWkePopupPage headless;
    headless.SetHeadless(true);
    headless.ShowWebPage();
    ASSERT_NE(Window(headless), nullptr);
    EXPECT_FALSE(Window(headless)->isVisible());
    ASSERT_TRUE(Load(headless, site.Origin() + QStringLiteral("/plain")));
    EXPECT_EQ(headless.GetJsTextResult(QStringLiteral("return document.title;")),
              QStringLiteral("plain"));
    EXPECT_FALSE(Window(headless)->isVisible());

    TWkePopupPage hidden;
    hidden.SetVisible(false);
    hidden.ShowWebPage();
    ASSERT_NE(hidden.WebView(), nullptr);
    EXPECT_FALSE(Window(hidden)->isVisible());
}

TEST_F(PopupPageTest, NavigationEventsCancelFailureAndFrames) {
    TPagesSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    QStringList before;
    QList<QPair<QString, wkeLoadingResult>> ends;
    int readies = 0;
    bool cancel = false;
    // The URL is recorded and the answer comes from cancel, so later sections switch cancelling on
    // and off through that one variable.
    page.OnBeforeLoad = [&](TObject*, const QString& u, wkeNavigationType, bool& Cancel) {
        before << u;
        Cancel = cancel;
    };
    page.OnLoadEnd = [&](TObject*, const QString& u, wkeLoadingResult r) { ends.append({u, r}); };
    page.OnDocumentReady = [&](TObject*) { ++readies; };
    QStringList titles;
    page.OnTitleChange = [&](TObject*, const QString& t) { titles << t; };
    page.ShowWebPage();

    // A page with a frame: one load end, document ready once (the main frame).
    page.LoadUrl(site.Origin() + QStringLiteral("/framed"));
    // Waiting for the iframe's own /slow request, then 200 ms more, gives the frame's load time to
    // raise extra events. It must raise none.
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty() && readies > 0; }));
    ASSERT_TRUE(WaitFor([&] { return !site.RequestsTo(QStringLiteral("/slow")).isEmpty(); }));
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(readies, 1);
    EXPECT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.first().second, WKE_LOADING_SUCCEEDED);
    EXPECT_TRUE(page.LoadFinished());
    EXPECT_TRUE(page.DocumentReady());

    // Cancelled by the handler: nothing loads, the flags stay cleared.
    cancel = true;
    ends.clear();
    readies = 0;
    // /plain has not been requested yet in this case, so an empty request list proves the
    // cancelled load sent nothing.
    page.LoadUrl(site.Origin() + QStringLiteral("/plain"));
    ASSERT_TRUE(WaitFor([&] { return before.contains(site.Origin() + QStringLiteral("/plain")); }));
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(ends.isEmpty());
    // The flags are expected cleared by the new navigation and to stay cleared when it is
    // cancelled.
    EXPECT_FALSE(page.LoadFinished());
    EXPECT_FALSE(page.DocumentReady());
    EXPECT_TRUE(site.RequestsTo(QStringLiteral("/plain")).isEmpty());

    // A redirect finishes once, at the address it led to. Titles are the
    // pages' own: the untitled framed page raised none, none is made from
    // the address.
    cancel = false;
    ends.clear();
    page.LoadUrl(site.Origin() + QStringLiteral("/moved"));
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
    WaitFor([] { return false; }, 200);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.first().first, site.Origin() + QStringLiteral("/plain#/index/home"));
    // titles was never cleared, so it holds every title raised since the first load. /framed
    // raised none, and the redirect to /plain raised one.
    EXPECT_EQ(titles, QStringList{QStringLiteral("plain")});

    // A route set while the page loads is reported once the load is over.
    ends.clear();
    const QString routed = site.Origin() + QStringLiteral("/inline#/index/home");
    page.LoadUrl(site.Origin() + QStringLiteral("/inline"));
    // Waits for an end entry at the routed address. On failure, the message shows how many ends
    // did arrive.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& e : ends)
            if (e.first == routed)
                return true;
        return false;
    })) << ends.size();
    EXPECT_EQ(ends.last().first, routed);

    // A request the load-begin handler takes over is not sent.
    ends.clear();
    // Marks any request for /slow as handled, so the load ends failed without the request going
    // out.
    page.OnLoadUrlBegin = [&](TObject*, const QString& u, bool&, bool& handled) {
        handled = u.endsWith(QLatin1String("/slow"));
    };
    page.LoadUrl(site.Origin() + QStringLiteral("/slow"));
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
    WaitFor([] { return false; }, 300);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.first().first, site.Origin() + QStringLiteral("/slow"));
    EXPECT_EQ(ends.first().second, WKE_LOADING_FAILED);
    // The count stays 1: the one request is the iframe's from the first section.
    EXPECT_EQ(site.RequestsTo(QStringLiteral("/slow")).size(), 1); // only the frame's earlier one
    // Removed so that later loads are not intercepted.
    page.OnLoadUrlBegin = nullptr;

    // A load that fails finishes once, failed, and raises no title and no
    // document ready (no error page passes for the page).
    ends.clear();
    titles.clear();
    readies = 0;
    cancel = false;
    // Starting the server and then stopping it gives an address with a real port that no longer
    // accepts connections.
    TSimServer closed;
    closed.Start();
    const QString deadUrl = closed.Origin() + QStringLiteral("/gone");
    closed.Stop();
    page.LoadUrl(deadUrl);
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
    WaitFor([] { return false; }, 500);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.first().first, deadUrl);
    EXPECT_EQ(ends.first().second, WKE_LOADING_FAILED);
    EXPECT_TRUE(page.LoadFinished());
    EXPECT_EQ(titles, QStringList());
    EXPECT_EQ(readies, 0);
    EXPECT_FALSE(page.DocumentReady());
    EXPECT_NE(page.LocationTitle(), closed.Origin().section(u'/', 2).section(u':', 0, 0));
}

TEST_F(PopupPageTest, DialogsClosingAndConditionalEvents) {
    TPagesSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    QStringList confirms;
    // Records each confirm message and answers yes.
    page.OnConfirmBox = [&](TObject*, const QString& m, bool& r) {
        confirms << m;
        r = true;
    };
    // For "name?" the handler appends to the default value and accepts, so prompt('name?', 'li')
    // returns "li-张三". Any other prompt is left refused and returns null.
    page.OnPromptBox = [&](TObject*, const QString& m, QString& v, bool& r) {
        if (m == QLatin1String("name?")) {
            v = v + QStringLiteral("-张三");
            r = true;
        } // otherwise r stays False
    };
    QList<bool> closings;
    bool allowClose = false;
    // Records the value allow arrives with (true), then answers with allowClose.
    page.OnWindowClosing = [&](TObject*, bool& allow) {
        closings << allow;
        allow = allowClose;
    };
    int destroyed = 0;
    page.OnWindowDestroy = [&](TObject*) { ++destroyed; };
    page.ShowWebPage();
    // Assigned only after the view exists: never raised for it.
    int alerts = 0;
    page.OnAlertBox = [&](TObject*, const QString&) { ++alerts; };
    ASSERT_TRUE(Load(page, site.Origin() + QStringLiteral("/dialogs")));

    EXPECT_TRUE(page.GetJsBoolResult(QStringLiteral("return confirm('sure?');")));
    EXPECT_EQ(confirms, QStringList{QStringLiteral("sure?")});
    EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return prompt('name?', 'li');")),
              QStringLiteral("li-张三"));
    EXPECT_TRUE(page.GetJsBoolResult(QStringLiteral("return prompt('other?', 'x') === null;")));
    EXPECT_TRUE(page.ExecuteJavascript(QStringLiteral("alert('hi');")));
    EXPECT_EQ(alerts, 0);

    QStringList console;
    // Unlike OnAlertBox, this handler is set after the view exists, and it is expected to receive
    // the message.
    page.OnConsoleMessage = [&](TObject*, const QString& m, const QString&, int) { console << m; };
    EXPECT_TRUE(page.ExecuteJavascript(QStringLiteral("console.log('记录');")));
    ASSERT_TRUE(WaitFor([&] { return !console.isEmpty(); }));
    EXPECT_EQ(console, QStringList{QStringLiteral("记录")});

    // The handler refuses the close, then allows it.
    QWidget* window = static_cast<QWidget*>(page.WebViewHandle());
    ASSERT_NE(window, nullptr);
    // The first close is refused, so the view survives. The second is allowed, so OnWindowDestroy
    // runs once and the handle is cleared.
    window->close();
    EXPECT_EQ(closings, QList<bool>{true});
    EXPECT_NE(page.WebViewHandle(), nullptr);
    allowClose = true;
    window->close();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(page.WebViewHandle(), nullptr);
    // The window is gone: showing again makes a new view.
    page.ShowWebPage();
    EXPECT_NE(page.WebViewHandle(), nullptr);
}

TEST_F(PopupPageTest, NewWindowLeftEmptyOpensSeparatePopupAtRequestedPlace) {
    TPagesSite site;
    TEngineFolder folder;
    TWkePopupPage page;
    page.SetHeadless(true);
    page.SetUserAgent(QStringLiteral("Agent/2"));
    page.SetCookiePath(folder.path());
    page.SetLocalStoragePath(folder.path());
    QString requested;
    // Leaving wvw null makes the component open its own pop-up, expected to use the features'
    // size, 320x240.
    page.OnCreateView = [&](TObject*, const QString& u, wkeNavigationType, PwkeWindowFeatures f,
                            wkeWebView& wvw) {
        requested = u;
        EXPECT_EQ(f->width, 320);
        EXPECT_EQ(f->height, 240);
        wvw = nullptr;
    };
    page.ShowWebPage();
    ASSERT_TRUE(Load(page, site.Origin() + QStringLiteral("/plain")));
    // Sets the cookie before window.open, so the pop-up's request shows whether it shares the
    // cookie store.
    page.LoadCookies(QStringLiteral("sid=signed"), site.Origin() + QStringLiteral("/"));
    const QString target = site.Origin() + QStringLiteral("/slow");
    EXPECT_TRUE(page.ExecuteJavascript(
        QStringLiteral("window.open('%1', '_blank', 'left=15,top=25,width=320,height=240');")
            .arg(target)));
    QWidget* popup = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        // The pop-up is found among the top-level widgets by its title, which is expected to be
        // the target address.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == target)
                popup = w;
        return popup != nullptr;
    }));
    EXPECT_EQ(requested, target);
    EXPECT_EQ(popup->width(), 320);
    EXPECT_EQ(popup->height(), 240);
    ASSERT_TRUE(WaitFor([&] { return !site.RequestsTo(QStringLiteral("/slow")).isEmpty(); }));
    // The sign-in goes on in the pop-up: same cookies, same user agent.
    const TRecordedRequest opened = site.RequestsTo(QStringLiteral("/slow")).last();
    EXPECT_EQ(opened.Cookie(QStringLiteral("sid")), QStringLiteral("signed"));
    EXPECT_EQ(opened.Header(QStringLiteral("User-Agent")), QStringLiteral("Agent/2"));
    // Closes the pop-up before TearDown flushes closed views.
    popup->close();
}

TEST_F(PopupPageTest, CookiesWrittenAndReadThroughTheView) {
    TPagesSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    page.ShowWebPage();
    ASSERT_TRUE(Load(page, site.Origin() + QStringLiteral("/plain")));
    page.LoadCookies(QStringLiteral("a=1; b=2"), site.Origin() + QStringLiteral("/"));
    page.SetCookie(QStringLiteral("c=3"));
    // Cookie() is expected to join the pairs with "; ", so splitting on that separator yields each
    // pair.
    const QStringList pairs = page.Cookie().split(QStringLiteral("; "));
    EXPECT_TRUE(pairs.contains(QStringLiteral("a=1")));
    EXPECT_TRUE(pairs.contains(QStringLiteral("b=2")));
    EXPECT_TRUE(pairs.contains(QStringLiteral("c=3")));
    // Reloading shows that all three cookies are sent, including the one set through SetCookie.
    ASSERT_TRUE(Load(page, site.Origin() + QStringLiteral("/plain")));
    const TRecordedRequest last = site.RequestsTo(QStringLiteral("/plain")).last();
    EXPECT_EQ(last.Cookie(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(last.Cookie(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(last.Cookie(QStringLiteral("c")), QStringLiteral("3"));

    // Folders that do not exist read back empty.
    TEngineFolder scratch;
    page.SetCookiePath(scratch.filePath(QStringLiteral("missing")));
    EXPECT_EQ(page.CookiePath(), QString());
    // Proxy text with no port is still stored and read back as given.
    page.SetGlobalHttpProxy(QStringLiteral("no-colon"));
    EXPECT_EQ(page.GlobalHttpProxy(), QStringLiteral("no-colon"));
}

namespace {
// A windowed control that can hold a view of the control window type.
class TPanelOwner : public TObject, public IWkeWindowOwner {
  public:
    // Places and shows the panel, which a control view is expected to take as its parent and size.
    TPanelOwner() {
        FPanel.setGeometry(200, 100, 640, 480);
        FPanel.show();
    }
    TWindowHandle WindowHandle() override { return &FPanel; }
    // Converts the geometry to left, top, right, bottom: 200, 100, 640x480 gives {200, 100, 840,
    // 580}.
    TRect ScreenRect() override {
        const QRect g = FPanel.geometry();
        return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    // The panel is the only data member, so it is built before the constructor body places it.
    QWidget FPanel;
};
} // namespace

// With a plain TObject as owner, no control view is created and script calls fail. With a windowed
// owner, the view becomes a visible child of the panel at the panel's full size.
TEST_F(PopupPageTest, ControlWindowNeedsAWindowedOwner) {
    TObject plain;
    TWkeWebCore orphan(&plain);
    orphan.SetWindowType(WKE_WINDOW_TYPE_CONTROL);
    orphan.CreateWebView();
    EXPECT_EQ(orphan.WebView(), nullptr);
    EXPECT_FALSE(orphan.ExecuteJavascript(QStringLiteral("1;")));

    TPanelOwner owner;
    TWkeWebCore child(&owner);
    child.SetWindowType(WKE_WINDOW_TYPE_CONTROL);
    child.CreateWebView();
    ASSERT_NE(child.WebView(), nullptr);
    auto* w = static_cast<QWidget*>(child.WebViewHandle());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &owner.FPanel);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->width(), 640);
    EXPECT_EQ(w->height(), 480);
    child.CloseWebView();
    FlushClosedViews();
}

// The component is built with placement new and ended by an explicit destructor call. No handler
// call from the first view may count a title after gone is set.
TEST_F(PopupPageTest, ViewForgottenByASecondCreationNeverReportsToAComponentThatIsGone) {
    TPagesSite site;
    // The component lives in storage of the test's own, so that what a
    // forgotten view would call after its end stays observable.
    alignas(TWkeWebCore) unsigned char storage[sizeof(TWkeWebCore)];
    auto* core = new (storage) TWkeWebCore;
    bool gone = false;
    int titlesAfterEnd = 0;
    core->OnTitleChange = [&](TObject*, const QString&) {
        if (gone)
            ++titlesAfterEnd;
    };
    core->CreateWebView();
    const wkeWebView first = core->WebView();
    ASSERT_NE(first, nullptr);
    // The second creation replaces the component's view without destroying the first, which stays
    // alive until the end of this case.
    core->CreateWebView(); // a second view; the first is forgotten
    ASSERT_NE(core->WebView(), first);
    // The destructor is called directly, because the object lives in storage and was not allocated
    // with new.
    core->~TWkeWebCore();
    gone = true;

    bool titled = false;
    // The probe starts the same load right after the forgotten view does. Once its title has
    // arrived, plus 300 ms, the first view has had the same chance to raise one.
    TWkePopupPage probe; // the same page loaded where the title surely arrives
    probe.SetHeadless(true);
    probe.OnTitleChange = [&](TObject*, const QString&) { titled = true; };
    probe.ShowWebPage();
    Wke().wkeLoadURLW(first, reinterpret_cast<const char16_t*>((site.Origin() + "/plain").utf16()));
    probe.LoadUrl(site.Origin() + QStringLiteral("/plain"));
    ASSERT_TRUE(WaitFor([&] { return titled; }));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(titlesAfterEnd, 0);
    // No component owns the first view any longer, so it is destroyed directly through the engine.
    Wke().wkeDestroyWebView(first);
}
