// Documents handed over as text: any size and any characters load at the
// current page's address, with its origin and cookies, and finish once; a
// folder change keeps them.
#include "engine_test_util.h"

#include "popup_page.h"
#include "sim_server.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// A shop's sign-in page that sets a cookie and moves on to its landing
// route once loaded.
class TShopSite : public TSimServer {
  public:
    TShopSite() {
        Get("/shop/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=s1; Path=/; HttpOnly");
            res.set_header("Set-Cookie", "uid=7; Path=/");
            res.set_content("<html><head><title>登录</title></head><body><script>"
                            "window.addEventListener('load',function(){setTimeout(function(){"
                            "location.hash='#/index/home';},20);});</script></body></html>",
                            "text/html; charset=utf-8");
        });
        Http().set_keep_alive_max_count(1);
        Start();
    }
};

// A plain page that sets a cookie, and an answer that takes a while: a
// document that asks for it synchronously is still being written until the
// answer has come.
class TSlowAnswerSite : public TSimServer {
  public:
    TSlowAnswerSite() {
        Get("/shop/home", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=old; Path=/");
            res.set_content("<html><head><title>首页</title></head><body>home</body></html>",
                            "text/html; charset=utf-8");
        });
        Get("/held", [](const httplib::Request&, httplib::Response& res) {
            QThread::msleep(800);
            res.set_content("held", "text/plain");
        });
        Start();
    }
};

// About 1.1 MB of JSON-like script text: quotes, backslashes, braces.
QString JsonLikeScript() {
    QString s = QStringLiteral("window.tokens={");
    for (int i = 0; s.size() < 1100 * 1024; ++i)
        s += QStringLiteral("\"k%1\":{\"v\":\"a\\\\b\\\"c\",\"n\":[%1,2,3]},").arg(i);
    s += QStringLiteral("\"end\":1};window.count=Object.keys(window.tokens).length;");
    return s;
}

// Makes Page headless and keeps the address of each of its load ends in
// Ends, and its result in Results when given.
void RecordLoadEnds(TWkePopupPage& Page, QStringList& Ends,
                    QList<wkeLoadingResult>* Results = nullptr) {
    Page.SetHeadless(true);
    Page.OnLoadEnd = [&Ends, Results](TObject*, const QString& u, wkeLoadingResult r) {
        Ends << u;
        if (Results)
            *Results << r;
    };
}

struct TDocumentCase {
    const char* Name;
    QString Body;
};

class TextDocumentTest : public ::testing::Test {
  protected:
    void SetUp() override { UseExtractedEngine(); }
    void TearDown() override { FlushClosedViews(); }
};

} // namespace

TEST_F(TextDocumentTest, LargeDocumentsLoadOnceAtTheCurrentAddressWithItsCookies) {
    TShopSite site;
    TWkePopupPage page;
    QStringList ends;
    QList<wkeLoadingResult> results;
    RecordLoadEnds(page, ends, &results);
    page.ShowWebPage();
    const QString address = site.Origin() + QStringLiteral("/shop/login");
    const QString landing = address + QStringLiteral("#/index/home");
    page.LoadUrl(address);
    ASSERT_TRUE(WaitFor([&] { return ends.contains(landing); }));

    const TDocumentCase cases[] = {
        {"1.1 MB JSON-like script",
         QStringLiteral("<script>") + JsonLikeScript() + QStringLiteral("</script>")},
        {"300,000 x 中", QStringLiteral("<p>") + QString(300000, u'中') + QStringLiteral("</p>")},
        {"small", QStringLiteral("<p>小</p>")},
    };
    for (const TDocumentCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ends.clear();
        results.clear();
        page.LoadHtml(QStringLiteral("<html><head><title>令牌</title></head><body>"
                                     "<div id=\"m\">标记</div>") +
                      c.Body + QStringLiteral("</body></html>"));
        ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
        WaitFor([] { return false; }, 300);
        // One load end, at the address without the previous page's route.
        EXPECT_EQ(ends, QStringList{address});
        EXPECT_EQ(results, QList<wkeLoadingResult>{WKE_LOADING_SUCCEEDED});
        EXPECT_EQ(page.GetJsTextResult(
                      QStringLiteral("return document.getElementById('m').textContent;")),
                  QStringLiteral("标记"));
        EXPECT_EQ(page.LocationUrl(), address);
        EXPECT_EQ(page.LocationTitle(), QStringLiteral("令牌"));
        EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return location.origin;")), site.Origin());
        EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return document.cookie;")),
                  QStringLiteral("uid=7"));
        const QStringList pairs = page.Cookie().split(QStringLiteral("; "));
        EXPECT_TRUE(pairs.contains(QStringLiteral("sid=s1"))) << page.Cookie().toStdString();
        EXPECT_TRUE(pairs.contains(QStringLiteral("uid=7"))) << page.Cookie().toStdString();
    }
    // The script of the large one ran whole.
    ends.clear();
    page.LoadHtml(QStringLiteral("<html><body><script>") + JsonLikeScript() +
                  QStringLiteral("</script></body></html>"));
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
    EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return String(window.count);")),
              QString::number(JsonLikeScript().count(QStringLiteral("\"k")) + 1));
}

TEST_F(TextDocumentTest, DocumentWithoutAWebAddressGetsALoopbackOrigin) {
    TWkePopupPage page;
    QStringList ends;
    RecordLoadEnds(page, ends);
    bool ready = false;
    page.OnDocumentReady = [&](TObject*) { ready = true; };
    page.ShowWebPage();
    page.LoadHtml(
        QStringLiteral("<html><body><div id=\"m\">\"引号\" \\ 反斜杠\n</div></body></html>"));
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty() && ready; }));
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(ends, QStringList{QStringLiteral("http://localhost/")});
    EXPECT_EQ(
        page.GetJsTextResult(QStringLiteral("return document.getElementById('m').textContent;")),
        QStringLiteral("\"引号\" \\ 反斜杠\n"));
}

TEST_F(TextDocumentTest, SecondDocumentHandedOverAtOnceReplacesTheFirst) {
    TShopSite site;
    TWkePopupPage page;
    QStringList ends;
    RecordLoadEnds(page, ends);
    page.ShowWebPage();
    const QString address = site.Origin() + QStringLiteral("/shop/login");
    page.LoadUrl(address);
    ASSERT_TRUE(WaitFor([&] { return ends.size() >= 2; })); // the page, then its route
    ends.clear();
    page.LoadHtml(QStringLiteral("<html><body><div id=\"m\">第一</div></body></html>"));
    page.LoadHtml(QStringLiteral("<html><body><div id=\"m\">第二</div></body></html>"));
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(ends, QStringList{address});
    EXPECT_EQ(
        page.GetJsTextResult(QStringLiteral("return document.getElementById('m').textContent;")),
        QStringLiteral("第二"));
}

TEST_F(TextDocumentTest, FolderChangeKeepsTheDocumentAtItsAddress) {
    // When the folder changes: before the document's text is written, while
    // it is written (its script waiting for an answer) or once it has loaded.
    enum class TWhen { AtOnce, WhileWritten, Loaded };
    struct TCase {
        const char* Name;
        TWhen When;
        bool CookieFolder;   // else the storage folder changes
        const char* Cookies; // what the page and its requests have then
    };
    const TCase cases[] = {
        {"cookie folder, at once", TWhen::AtOnce, true, "jar=new"},
        {"cookie folder, while written", TWhen::WhileWritten, true, "jar=new"},
        {"cookie folder, loaded", TWhen::Loaded, true, "jar=new"},
        // The cookie folder stays: its jar is read by the new profile.
        {"storage folder, while written", TWhen::WhileWritten, false, "sid=old"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSlowAnswerSite site;
        TEngineFolder oldFolder;
        TEngineFolder newFolder;
        TEngineFolder storage;
        QFile jar(QDir(newFolder.path()).filePath(QStringLiteral("cookies.dat")));
        ASSERT_TRUE(jar.open(QIODevice::WriteOnly));
        jar.write("jar=new; domain=127.0.0.1; path=/\n");
        jar.close();

        TWkePopupPage page;
        page.SetCookiePath(oldFolder.path());
        QStringList ends;
        QList<wkeLoadingResult> results;
        RecordLoadEnds(page, ends, &results);
        page.ShowWebPage();
        const QString address = site.Origin() + QStringLiteral("/shop/home");
        page.LoadUrl(address);
        ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
        ends.clear();
        results.clear();
        const qsizetype fetched = site.RequestsTo(QStringLiteral("/shop/home")).size();

        page.LoadHtml(QStringLiteral("<html><head><title>文档</title></head><body>"
                                     "<div id=\"m\">标记</div><script>"
                                     "var x=new XMLHttpRequest();x.open('GET','/held',false);"
                                     "x.send();</script></body></html>"));
        if (c.When == TWhen::WhileWritten) {
            ASSERT_TRUE(
                WaitFor([&] { return !site.RequestsTo(QStringLiteral("/held")).isEmpty(); }));
        }
        if (c.When == TWhen::Loaded) {
            ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
            ends.clear();
            results.clear();
        }
        ASSERT_TRUE(ends.isEmpty());
        if (c.CookieFolder)
            page.SetCookiePath(newFolder.path());
        else
            page.SetLocalStoragePath(storage.path());

        // One load end: the document's, at its address.
        ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
        WaitFor([] { return false; }, 500);
        EXPECT_EQ(ends, QStringList{address});
        EXPECT_EQ(results, QList<wkeLoadingResult>{WKE_LOADING_SUCCEEDED});
        EXPECT_EQ(page.GetJsTextResult(
                      QStringLiteral("return document.getElementById('m').textContent;")),
                  QStringLiteral("标记"));
        EXPECT_EQ(page.LocationTitle(), QStringLiteral("文档"));
        EXPECT_EQ(page.LocationUrl(), address);
        // Nothing fetched the address in its place.
        EXPECT_EQ(site.RequestsTo(QStringLiteral("/shop/home")).size(), fetched);
        EXPECT_EQ(page.Cookie(), QString::fromLatin1(c.Cookies));
        EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return document.cookie;")),
                  QString::fromLatin1(c.Cookies));
        EXPECT_EQ(site.RequestsTo(QStringLiteral("/held")).last().Header(QStringLiteral("Cookie")),
                  QString::fromLatin1(c.Cookies));
        page.ClosePage();
        FlushClosedViews();
    }
}
