// The pop-up page against loopback pages: sign-in with cookies and a route
// landing, cookies kept in the cookie folder, scripts and the page source.
#include "engine_test_util.h"

#include "popup_page.h"
#include "event_pump.h"
#include "sim_server.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// What the bound native function "Report" received.
QStringList Reported;
jsValue NativeReport(jsExecState es) {
    const TWkeApi& a = Wke();
    const char* text = a.jsToTempString(es, a.jsArg(es, 0));
    Reported << QString::fromUtf8(text) + u'/' + QString::number(a.jsToInt(es, a.jsArg(es, 1)));
    return 0;
}

// A shop's sign-in: "/login" sets two cookies (one HttpOnly) and moves on to
// the "#/index/home" route by script once loaded; "/check" shows what
// cookies arrive.
class TSignInSite : public TSimServer {
  public:
    TSignInSite() {
        Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=abc123; Path=/; HttpOnly");
            res.set_header("Set-Cookie", "uid=42; Path=/; Max-Age=3600");
            res.set_content("<html><head><title>登录</title></head><body>sign in<script>"
                            "window.addEventListener('load',function(){setTimeout(function(){"
                            "location.hash='#/index/home';},50);});</script></body></html>",
                            "text/html; charset=utf-8");
        });
        Get("/check", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>ok</body></html>", "text/html; charset=utf-8");
        });
        Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>t</title></head><body><p id=\"p\">你好，世界</p>"
                            "</body></html>",
                            "text/html; charset=utf-8");
        });
        // One request per connection: the browser's idle connections would
        // otherwise hold the server's stop for its keep-alive time.
        Http().set_keep_alive_max_count(1);
        Start();
    }
};

class WebViewTest : public ::testing::Test {
  protected:
    void SetUp() override { UseExtractedEngine(); }
    // Closed views are released by the event loop: let it run before the
    // application goes.
    void TearDown() override { FlushClosedViews(); }
};

} // namespace

TEST_F(WebViewTest, SignInReachesRouteLandingWithAllCookiesKeptInFolder) {
    TSignInSite site;
    TEngineFolder folder;
    const QString landing = site.Origin() + QStringLiteral("/login#/index/home");

    QStringList loads;
    QString cookie;
    int depth = 0;
    int maxDepth = 0;
    bool closed = false;
    {
        TWkePopupPage page;
        page.SetUserAgent(QStringLiteral("DravikTest/1.0"));
        page.SetHeadless(false);
        page.SetCookiePath(folder.path());
        page.SetLocalStoragePath(folder.path());
        page.OnCreateView = [](TObject*, const QString&, wkeNavigationType, PwkeWindowFeatures,
                               wkeWebView& wvw) { wvw = nullptr; };
        page.OnLoadEnd = [&](TObject* Sender, const QString& sUrl, wkeLoadingResult) {
            ++depth;
            maxDepth = qMax(maxDepth, depth);
            loads << sUrl;
            auto* p = static_cast<TWkePopupPage*>(Sender);
            if (sUrl == landing) {
                // What a shop sign-in does: hide, let the page settle while
                // pumping messages, read the cookies, close.
                p->HidePage();
                PumpSleep(300);
                cookie = p->Cookie();
                p->ClosePage();
                closed = true;
            } else {
                // Pumping here lets the route landing arrive meanwhile: it
                // must wait until this handler is done.
                PumpSleep(400);
            }
            --depth;
        };
        page.ShowWebPage();
        ASSERT_NE(page.WebViewHandle(), nullptr);
        page.LoadUrl(site.Origin() + QStringLiteral("/login"));
        page.SetCaption(QStringLiteral("拼多多登录"));
        EXPECT_EQ(page.Caption(), QStringLiteral("拼多多登录"));
        ASSERT_TRUE(WaitFor([&] { return closed; })) << loads.join(u'\n').toStdString();
        EXPECT_EQ(page.WebView(), nullptr);
        page.ClosePage(); // twice: harmless
    }
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(loads.count(landing), 1);
    const QStringList pairs = cookie.split(QStringLiteral("; "));
    EXPECT_TRUE(pairs.contains(QStringLiteral("sid=abc123"))) << cookie.toStdString();
    EXPECT_TRUE(pairs.contains(QStringLiteral("uid=42"))) << cookie.toStdString();

    // The jar in the folder holds both.
    QFile jar(QDir(folder.path()).filePath(QStringLiteral("cookies.dat")));
    ASSERT_TRUE(jar.open(QIODevice::ReadOnly));
    const QByteArray jarText = jar.readAll();
    EXPECT_TRUE(jarText.contains("sid=abc123"));
    EXPECT_TRUE(jarText.contains("uid=42"));

    // A new page of the same folder sends and shows them.
    TWkePopupPage again;
    again.SetHeadless(true);
    again.SetCookiePath(folder.path());
    again.SetLocalStoragePath(folder.path());
    bool loaded = false;
    again.OnLoadEnd = [&](TObject*, const QString&, wkeLoadingResult) { loaded = true; };
    again.ShowWebPage();
    again.LoadUrl(site.Origin() + QStringLiteral("/check"));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    const auto checks = site.RequestsTo(QStringLiteral("/check"));
    ASSERT_FALSE(checks.isEmpty());
    EXPECT_EQ(checks.last().Cookie(QStringLiteral("sid")), QStringLiteral("abc123"));
    EXPECT_EQ(checks.last().Cookie(QStringLiteral("uid")), QStringLiteral("42"));
    EXPECT_EQ(checks.last().Header(QStringLiteral("User-Agent")), WkeDefaultUserAgent());
    EXPECT_TRUE(again.Cookie().contains(QStringLiteral("sid=abc123")));

    // Deleting the jar file forgets the sign-in for the next page.
    again.ClosePage();
    ASSERT_TRUE(QFile::remove(jar.fileName()));
    TWkePopupPage fresh;
    fresh.SetHeadless(true);
    fresh.SetCookiePath(folder.path());
    loaded = false;
    fresh.OnLoadEnd = [&](TObject*, const QString&, wkeLoadingResult) { loaded = true; };
    fresh.ShowWebPage();
    fresh.LoadUrl(site.Origin() + QStringLiteral("/check"));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    EXPECT_EQ(fresh.Cookie(), QString());
    EXPECT_EQ(site.RequestsTo(QStringLiteral("/check")).last().Header(QStringLiteral("Cookie")),
              QString());
}

TEST_F(WebViewTest, HeadlessPageRunsScriptsAndReadsItsSource) {
    TSignInSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    bool loaded = false;
    bool ready = false;
    page.OnLoadEnd = [&](TObject*, const QString&, wkeLoadingResult) { loaded = true; };
    page.OnDocumentReady = [&](TObject*) { ready = true; };
    page.ShowWebPage();
    ASSERT_NE(page.WebView(), nullptr);
    page.LoadUrl(site.Origin() + QStringLiteral("/page"));
    ASSERT_TRUE(WaitFor([&] { return loaded && ready; }));
    EXPECT_TRUE(page.LoadFinished());
    EXPECT_TRUE(page.DocumentReady());
    EXPECT_EQ(page.LocationTitle(), QStringLiteral("t"));
    EXPECT_EQ(page.LocationUrl(), site.Origin() + QStringLiteral("/page"));

    EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return 6*7;")), QString());
    EXPECT_EQ(
        page.GetJsTextResult(QStringLiteral("return document.getElementById('p').textContent;")),
        QStringLiteral("你好，世界"));
    EXPECT_TRUE(page.GetJsBoolResult(QStringLiteral("return 1 < 2;")));
    EXPECT_FALSE(page.GetJsBoolResult(QStringLiteral("return 1;")));
    jsValue r = 0;
    EXPECT_TRUE(page.ExecuteJavascript(QStringLiteral("return 6*7;"), r));
    EXPECT_EQ(Wke().jsToInt(Wke().wkeGlobalExec(page.WebView()), r), 42);

    struct TCase {
        const char* Script;
        bool Ran;
    };
    const TCase cases[] = {
        {"scrollBy(835,220);", true},
        {"var a = 1; // a trailing comment", true},
        {"throw new Error('refused');", false},
        {"undefinedFunction();", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(page.ExecuteJavascript(QString::fromUtf8(c.Script)), c.Ran) << c.Script;

    // Chinese text through the guarded run.
    EXPECT_TRUE(page.ExecuteJavascript(QStringLiteral("window.saved = '中文店铺';")));
    EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return window.saved;")),
              QStringLiteral("中文店铺"));

    const QString source = page.GetSource();
    EXPECT_TRUE(source.startsWith(QStringLiteral("<html>"))) << source.toStdString();
    EXPECT_TRUE(source.contains(QStringLiteral("你好，世界")));

    // Zoom: the engine gets a factor, the property reads percent.
    EXPECT_EQ(page.ZoomPercent(), 100);
    page.SetZoomPercent(150);
    EXPECT_EQ(page.ZoomPercent(), 150);

    // HTML text loads as one document, finished once.
    QStringList ends;
    page.OnLoadEnd = [&](TObject*, const QString& u, wkeLoadingResult) {
        ends << u;
        loaded = true;
    };
    loaded = false;
    page.LoadHtml(QStringLiteral("<html><body><b>片段</b></body></html>"));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(ends.size(), 1) << ends.join(u' ').toStdString();
    EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return document.body.textContent;")),
              QStringLiteral("片段"));

    // A bound function called by the page itself reaches the native side.
    Wke().jsBindFunction("Report", &NativeReport, 2);
    page.LoadHtml(QStringLiteral("<html><body><script>Report('页面', 5);</script></body></html>"));
    ASSERT_TRUE(WaitFor([&] { return !Reported.isEmpty(); }));
    EXPECT_EQ(Reported, QStringList{QStringLiteral("页面/5")});
    // Also from a page that silences its console, which still gets ready.
    Reported.clear();
    ready = false;
    page.LoadHtml(QStringLiteral("<html><body><script>console.debug = function() {};"
                                 "Report('静默', 1);</script></body></html>"));
    ASSERT_TRUE(WaitFor([&] { return !Reported.isEmpty() && ready; }));
    EXPECT_EQ(Reported, QStringList{QStringLiteral("静默/1")});
    // Called from a script the program runs: there before the run answers.
    Reported.clear();
    EXPECT_TRUE(page.ExecuteJavascript(QStringLiteral("Report('运行', 7);")));
    EXPECT_EQ(Reported, QStringList{QStringLiteral("运行/7")});

    // A document beyond what the engine takes in one piece still loads,
    // whatever its characters: ASCII, Chinese, punctuation that a data
    // address would triple, a character outside the basic plane.
    struct TBigCase {
        const char* Name;
        QString Filler;
    };
    const TBigCase bigCases[] = {
        {"ASCII", QString(3 * 1024 * 1024, u'x')},
        {"Chinese", QString(800 * 1024, u'中')},
        {"punctuation", QString(800 * 1024, u'"') + QStringLiteral("\\'%#&<>")},
        {"beyond the basic plane", QString(300 * 1024, u'字') + QStringLiteral("😀")},
    };
    for (const TBigCase& c : bigCases) {
        SCOPED_TRACE(c.Name);
        ends.clear();
        loaded = false;
        QString big = QStringLiteral("<html><body><div id=\"m\">大文档</div><div id=\"f\">");
        big += c.Filler.toHtmlEscaped();
        big += QStringLiteral("</div></body></html>");
        page.LoadHtml(big);
        ASSERT_TRUE(WaitFor([&] { return loaded; }));
        EXPECT_EQ(ends.size(), 1);
        EXPECT_EQ(page.GetJsTextResult(
                      QStringLiteral("return document.getElementById('m').textContent;")),
                  QStringLiteral("大文档"));
        EXPECT_EQ(page.GetJsTextResult(QStringLiteral(
                      "return String(document.getElementById('f').textContent.length);")),
                  QString::number(c.Filler.size()));
        EXPECT_EQ(page.GetJsTextResult(
                      QStringLiteral("return document.getElementById('f').textContent.slice(-8);")),
                  c.Filler.right(8));
    }

    page.ClosePage();
    EXPECT_FALSE(page.ExecuteJavascript(QStringLiteral("1;")));
    EXPECT_EQ(page.GetSource(), QString());
    EXPECT_EQ(page.ZoomPercent(), 100);
    EXPECT_FALSE(page.LoadFinished());
}

TEST_F(WebViewTest, CookieJarFileOfAnEarlierRunIsLoaded) {
    TSignInSite site;
    TEngineFolder folder;
    {
        QFile jar(QDir(folder.path()).filePath(QStringLiteral("cookies.dat")));
        ASSERT_TRUE(jar.open(QIODevice::WriteOnly));
        jar.write("sid=kept; HttpOnly; domain=127.0.0.1; path=/\n"
                  "old=1; expires=Thu, 01-Jan-2015 00:00:00 GMT; domain=127.0.0.1; path=/\n"
                  "keep=2; expires=Fri, 01-Jan-2038 00:00:00 GMT; domain=127.0.0.1; path=/\n"
                  "other=3; domain=shop.example; path=/\n");
    }
    TWkePopupPage page;
    page.SetHeadless(true);
    page.SetCookiePath(folder.path());
    bool loaded = false;
    page.OnLoadEnd = [&](TObject*, const QString&, wkeLoadingResult) { loaded = true; };
    page.ShowWebPage();
    page.LoadUrl(site.Origin() + QStringLiteral("/check"));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    const TRecordedRequest r = site.RequestsTo(QStringLiteral("/check")).last();
    EXPECT_EQ(r.Cookie(QStringLiteral("sid")), QStringLiteral("kept"));
    EXPECT_EQ(r.Cookie(QStringLiteral("keep")), QStringLiteral("2"));
    EXPECT_FALSE(r.Header(QStringLiteral("Cookie")).contains(QLatin1String("old=")));
    EXPECT_FALSE(r.Header(QStringLiteral("Cookie")).contains(QLatin1String("other=")));
    QStringList pairs = page.Cookie().split(QStringLiteral("; "));
    pairs.sort();
    EXPECT_EQ(pairs, (QStringList{QStringLiteral("keep=2"), QStringLiteral("sid=kept")}));
}

TEST_F(WebViewTest, ViewsNamingOneCookieFolderShareTheirCookiesWhileTheyLive) {
    TSignInSite site;
    TEngineFolder folder;
    // One view names the folder for cookies and local storage, the other for
    // cookies only: both keep their cookies in the same folder.
    TWkePopupPage both;
    both.SetHeadless(true);
    both.SetCookiePath(folder.path());
    both.SetLocalStoragePath(folder.path());
    both.ShowWebPage();
    TWkePopupPage cookiesOnly;
    cookiesOnly.SetHeadless(true);
    cookiesOnly.SetCookiePath(folder.path());
    bool loaded = false;
    cookiesOnly.OnLoadEnd = [&](TObject*, const QString&, wkeLoadingResult) { loaded = true; };
    cookiesOnly.ShowWebPage();
    cookiesOnly.LoadUrl(site.Origin() + QStringLiteral("/login"));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));

    loaded = false;
    both.OnLoadEnd = [&](TObject*, const QString&, wkeLoadingResult) { loaded = true; };
    both.LoadUrl(site.Origin() + QStringLiteral("/check"));
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    EXPECT_EQ(site.RequestsTo(QStringLiteral("/check")).last().Cookie(QStringLiteral("sid")),
              QStringLiteral("abc123"));
    EXPECT_TRUE(both.Cookie().contains(QStringLiteral("sid=abc123")));
}

TEST_F(WebViewTest, ScriptsRunFromInsideTheLoadEndHandler) {
    TSignInSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    // What a sign-in handler does on its landing: run a script in the page
    // that has just loaded (also a route landing), and read a result.
    QStringList seen;
    page.OnLoadEnd = [&](TObject*, const QString& u, wkeLoadingResult) {
        const bool ran = page.ExecuteJavascript(QStringLiteral("scrollBy(835,220);"));
        const QString title = page.GetJsTextResult(QStringLiteral("return document.title;"));
        seen << QStringLiteral("%1 %2 %3").arg(u.section(u'/', 3), ran ? "ran" : "failed", title);
    };
    page.ShowWebPage();
    page.LoadUrl(site.Origin() + QStringLiteral("/page"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() >= 1; }));
    page.LoadUrl(site.Origin() + QStringLiteral("/login"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("page ran t"), QStringLiteral("login ran 登录"),
                                 QStringLiteral("login#/index/home ran 登录")}));
}
