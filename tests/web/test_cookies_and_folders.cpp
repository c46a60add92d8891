// The cookies a view reports and the folders it keeps them in: the set and
// order the page's own requests send, a profile released with its last
// view (pop-ups its pages opened included), a folder changed on a live view.
#include "engine_test_util.h"

#include "popup_page.h"
#include "sim_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <qpa/qwindowsysteminterface.h>

namespace {

// "/shop/a/page" sets cookies with and without a path, not in alphabetical
// order; "/other" and "/shop/a/page" show what arrives.
class TCookieSite : public TSimServer {
  public:
    TCookieSite() {
        Get("/shop/a/page", [](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_param("again")) {
                res.set_header("Set-Cookie", "zeta=1; Path=/");
                res.set_header("Set-Cookie", "deep=2");
                res.set_header("Set-Cookie", "alpha=3; Path=/");
                res.set_header("Set-Cookie", "mid=4; Path=/shop");
            }
            res.set_content("<html><head><title>店铺</title></head><body>page</body></html>",
                            "text/html; charset=utf-8");
        });
        Get("/other", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>其他</title></head><body>other</body></html>",
                            "text/html; charset=utf-8");
        });
        // A page that opens pop-ups: by script or by a link to a new window.
        Get("/opener", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><a id=\"l\" href=\"/popup\" target=\"_blank\">"
                            "open</a></body></html>",
                            "text/html; charset=utf-8");
        });
        Get("/popup", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>弹出</title></head><body>popup</body></html>",
                            "text/html; charset=utf-8");
        });
        Http().set_keep_alive_max_count(1);
        Start();
    }
};

class CookiesAndFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override { UseExtractedEngine(); }
    void TearDown() override { FlushClosedViews(); }

    static bool Load(TWkePopupPage& Page, const QString& Url) { return LoadAndWait(Page, Url); }

    // Once no view uses Folder, its profile is released: a cookie added to
    // its jar now is sent by the folder's next page, whose profile is made
    // afresh from the jar, together with what the jar held. StorageToo: that
    // page keeps its storage in Folder as well, as the pages before it did.
    static void ExpectNextPageReadsTheJar(const TCookieSite& Site, const TEngineFolder& Folder,
                                          bool StorageToo) {
        QFile jar(QDir(Folder.path()).filePath(QStringLiteral("cookies.dat")));
        ASSERT_TRUE(jar.open(QIODevice::ReadWrite | QIODevice::Append));
        jar.write("added=6; domain=127.0.0.1; path=/\n");
        jar.close();

        TWkePopupPage again;
        again.SetHeadless(true);
        again.SetCookiePath(Folder.path());
        if (StorageToo)
            again.SetLocalStoragePath(Folder.path());
        again.ShowWebPage();
        ASSERT_TRUE(Load(again, Site.Origin() + QStringLiteral("/other")));
        const TRecordedRequest r = Site.RequestsTo(QStringLiteral("/other")).last();
        EXPECT_EQ(r.Cookie(QStringLiteral("added")), QStringLiteral("6"));
        EXPECT_EQ(r.Cookie(QStringLiteral("zeta")), QStringLiteral("1"));
        again.ClosePage();
        FlushClosedViews();
    }
};

} // namespace

TEST_F(CookiesAndFoldersTest, CookieListsWhatThePagesOwnRequestsSendInTheirOrder) {
    TCookieSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    page.ShowWebPage();
    const QString shopPage = site.Origin() + QStringLiteral("/shop/a/page");
    ASSERT_TRUE(Load(page, shopPage));
    // One cookie set by the program without a path: the address's folder.
    page.LoadCookies(QStringLiteral("set=5"), shopPage);

    struct TCase {
        const char* Path;
        const char* Expected; // as the browser sends it
    };
    const TCase cases[] = {
        {"/shop/a/page?again=1", "deep=2; set=5; mid=4; zeta=1; alpha=3"},
        {"/other", "zeta=1; alpha=3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        ASSERT_TRUE(Load(page, site.Origin() + QString::fromLatin1(c.Path)));
        const QString path = QString::fromLatin1(c.Path).section(u'?', 0, 0);
        const QString sent = site.RequestsTo(path).last().Header(QStringLiteral("Cookie"));
        EXPECT_EQ(sent, QString::fromLatin1(c.Expected));
        EXPECT_EQ(page.Cookie(), QString::fromLatin1(c.Expected));
    }
}

TEST_F(CookiesAndFoldersTest, ProfileOfAFolderNoViewUsesIsReleasedAndReadAfresh) {
    TCookieSite site;
    TEngineFolder folder;
    {
        TWkePopupPage page;
        page.SetHeadless(true);
        page.SetCookiePath(folder.path());
        page.ShowWebPage();
        ASSERT_TRUE(Load(page, site.Origin() + QStringLiteral("/shop/a/page")));
        page.ClosePage();
    }
    FlushClosedViews();
    WaitFor([] { return false; }, 300);
    // The jar was written.
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("cookies.dat"))).size() > 0);
    ExpectNextPageReadsTheJar(site, folder, false);
}

TEST_F(CookiesAndFoldersTest, ProfileIsReleasedOnceThePopUpItsPageOpenedIsClosed) {
    // The pop-up's view belongs to no component: the engine makes it (no
    // create-view handler) or the web view's create-view decision does (a
    // handler that leaves the view empty). The user closes its window; the
    // page that opened it is closed before or after, by the program or by
    // the user closing its window (the page object then lives on).
    struct TCase {
        const char* Name;
        const char* Open;
        bool CreateViewHandler;
        bool PopUpClosedFirst;
        bool OpenerClosedByUser;
    };
    const TCase cases[] = {
        {"window.open, engine's view, opener closed first", "window.open('/popup');", false, false,
         false},
        {"link to a new window, handler's view, pop-up closed first",
         "document.getElementById('l').click();", true, true, false},
        {"window.open, engine's view, both windows closed by the user", "window.open('/popup');",
         false, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCookieSite site;
        TEngineFolder folder;
        auto page = std::make_unique<TWkePopupPage>(); // shown, as a sign-in is
        page->SetCookiePath(folder.path());
        page->SetLocalStoragePath(folder.path());
        if (c.CreateViewHandler)
            page->OnCreateView = [](TObject*, const QString&, wkeNavigationType, PwkeWindowFeatures,
                                    wkeWebView& wvw) { wvw = nullptr; };
        page->ShowWebPage();
        ASSERT_TRUE(Load(*page, site.Origin() + QStringLiteral("/shop/a/page")));
        ASSERT_TRUE(Load(*page, site.Origin() + QStringLiteral("/opener")));
        const QWidgetList before = QApplication::topLevelWidgets();
        EXPECT_TRUE(page->ExecuteJavascript(QString::fromLatin1(c.Open)));
        QPointer<QWidget> popup;
        ASSERT_TRUE(WaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!before.contains(w) && w->isVisible() && w->windowHandle())
                    popup = w;
            return popup && !site.RequestsTo(QStringLiteral("/popup")).isEmpty();
        }));
        // The pop-up continues the sign-in with the folder's cookies.
        EXPECT_EQ(site.RequestsTo(QStringLiteral("/popup")).last().Cookie(QStringLiteral("zeta")),
                  QStringLiteral("1"));

        const auto closeByUser = [](QWidget* Window) {
            // As the window system delivers the user's close.
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                Window->windowHandle());
            FlushClosedViews();
        };
        QWidget* opener = static_cast<QWidget*>(page->WebViewHandle());
        ASSERT_NE(opener, nullptr);
        if (c.PopUpClosedFirst)
            closeByUser(popup);
        if (c.OpenerClosedByUser)
            closeByUser(opener);
        else
            page.reset();
        FlushClosedViews();
        if (!c.PopUpClosedFirst)
            closeByUser(popup);
        WaitFor([] { return false; }, 300);
        EXPECT_TRUE(popup.isNull());

        ASSERT_NO_FATAL_FAILURE(ExpectNextPageReadsTheJar(site, folder, true));
    }
}

TEST_F(CookiesAndFoldersTest, FolderChangedOnALiveViewKeepsItsAddress) {
    TCookieSite site;
    TEngineFolder cookies;
    TEngineFolder storage;
    TWkePopupPage page;
    page.SetHeadless(true);
    page.ShowWebPage();
    const QString other = site.Origin() + QStringLiteral("/other");
    ASSERT_TRUE(Load(page, other));
    struct TCase {
        const char* Name;
        std::function<void()> Change;
    };
    const TCase cases[] = {
        {"CookiePath", [&] { page.SetCookiePath(cookies.path()); }},
        {"LocalStoragePath", [&] { page.SetLocalStoragePath(storage.path()); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        ASSERT_TRUE(WaitFor([&] { return page.LocationTitle() == QStringLiteral("其他"); }))
            << page.LocationUrl().toStdString();
        EXPECT_EQ(page.LocationUrl(), other);
    }
    EXPECT_EQ(page.CookiePath(), cookies.path());
    EXPECT_EQ(page.LocalStoragePath(), storage.path());
}
