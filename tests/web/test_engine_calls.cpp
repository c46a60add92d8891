// How the engine's calls behave around the program: input held back while a
// synchronous call waits, a throwing handler, calls from another thread.
#include "engine_test_util.h"

#include "popup_page.h"
#include "sim_server.h"

#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <httplib.h>
#include <qpa/qwindowsysteminterface.h>
#include <stdexcept>
#include <thread>

namespace {

// Serves /plain, titled "plain", and /other, and starts listening as soon as it is built. With a
// keep-alive maximum of 1, httplib closes each connection after one request.
class TPlainSite : public TSimServer {
  public:
    TPlainSite() {
        Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>plain</title></head><body>plain</body></html>",
                            "text/html");
        });
        Get("/other", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>other</body></html>", "text/html");
        });
        Http().set_keep_alive_max_count(1);
        Start();
    }
};

// SetUp selects the extracted engine before each case, and TearDown calls FlushClosedViews after
// it.
class EngineCallsTest : public ::testing::Test {
  protected:
    void SetUp() override { UseExtractedEngine(); }
    void TearDown() override { FlushClosedViews(); }

    // Passes LoadAndWait's result back, so a case can ASSERT that the load finished before it goes
    // on.
    static bool Load(TWkePopupPage& Page, const QString& Url) { return LoadAndWait(Page, Url); }
};

} // namespace

// Runs three synchronous calls in turn. A click queued through the window system just before a
// call must still be pending when the call returns (0 clicks). It must then arrive once the event
// loop runs, within 2000 ms.
TEST_F(EngineCallsTest, ClickQueuedBeforeASynchronousCallIsHandledAfterItReturns) {
    TPlainSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    page.ShowWebPage();
    ASSERT_TRUE(Load(page, site.Origin() + QStringLiteral("/plain")));

    QPushButton button(QStringLiteral("取订单"));
    button.setGeometry(50, 50, 120, 40);
    button.show();
    // The mouse events below are addressed to the button's QWindow, so the native window must
    // exist and be exposed first.
    ASSERT_TRUE(
        WaitFor([&] { return button.windowHandle() && button.windowHandle()->isExposed(); }));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });

    // (60, 20) lies inside the 120x40 button, so a press followed by a release at this point makes
    // a click.
    const QPointF local(60, 20);
    const QPointF global = button.mapToGlobal(local);
    QWindow* window = button.windowHandle();
    // As a real click arrives: through the window system's queue.
    struct TCall {
        const char* Name;
        std::function<void()> Run;
    };
    // Name labels the failure through SCOPED_TRACE; Run makes the call and checks its own result.
    const TCall calls[] = {
        {"ExecuteJavascript", [&] { EXPECT_TRUE(page.ExecuteJavascript(QStringLiteral("1;"))); }},
        {"GetJsTextResult",
         [&] {
             EXPECT_EQ(page.GetJsTextResult(QStringLiteral("return document.title;")),
                       QStringLiteral("plain"));
         }},
        {"GetSource", [&] { EXPECT_FALSE(page.GetSource().isEmpty()); }},
    };
    for (const TCall& c : calls) {
        SCOPED_TRACE(c.Name);
        // Reset for each call, because each pass expects exactly one click of its own.
        clicks = 0;
        // AsynchronousDelivery only queues the press and the release; neither reaches the button
        // until the event loop processes the window system's queue.
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
        c.Run();
        // Zero here shows the call did not dispatch the queued input while it waited.
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(WaitFor([&] { return clicks == 1; }, 2000));
    }
}

TEST_F(EngineCallsTest, ThrowingLoadEndHandlerIsReportedAndTheNextLoadEndArrives) {
    TPlainSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    QStringList ends;
    int calls = 0;
    page.OnLoadEnd = [&](TObject*, const QString& u, wkeLoadingResult) {
        // Every invocation is counted, but only the first throws. It throws before appending, so
        // ends holds URLs from the second invocation on.
        if (++calls == 1)
            throw std::runtime_error("handler broke");
        ends << u;
    };
    page.ShowWebPage();
    // Capture starts before the load so the report of the throw is caught. The capture is read
    // before ASSERT_TRUE, so an early return cannot leave stderr captured.
    testing::internal::CaptureStderr();
    page.LoadUrl(site.Origin() + QStringLiteral("/plain"));
    const bool first = WaitFor([&] { return calls == 1; });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first);
    EXPECT_NE(err.find("OnLoadEnd"), std::string::npos) << err;
    EXPECT_NE(err.find("handler broke"), std::string::npos) << err;

    page.LoadUrl(site.Origin() + QStringLiteral("/other"));
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }));
    // Only /other is listed: the handler threw for /plain before appending to ends.
    EXPECT_EQ(ends, QStringList{site.Origin() + QStringLiteral("/other")});
}

TEST_F(EngineCallsTest, CallsFromAnotherThreadFailCleanlyWithoutTouchingTheView) {
    TPlainSite site;
    TWkePopupPage page;
    page.SetHeadless(true);
    page.ShowWebPage();
    ASSERT_TRUE(Load(page, site.Origin() + QStringLiteral("/plain")));
    const wkeWebView view = page.WebView();
    const TWkeApi& a = Wke();
    const std::u16string other = (site.Origin() + QStringLiteral("/other")).toStdU16String();

    // Each result starts non-empty or non-zero, and created starts as the live view. An empty,
    // null or 0 afterwards proves the worker's call wrote it.
    QString url = QStringLiteral("unset");
    QString cookie = QStringLiteral("unset");
    wkeWebView created = view;
    jsValue result = 1;
    wkeBool back = 1;
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        url = QString::fromUtf8(a.wkeGetURL(view));
        cookie = QString::fromUtf16(a.wkeGetCookieW(view));
        created = a.wkeCreateWebWindow(WKE_WINDOW_TYPE_POPUP, nullptr, 0, 0, 100, 100);
        a.wkeLoadURLW(view, other.c_str());
        result = a.wkeRunJS(view, "return 1;");
        back = a.wkeCanGoBack(view);
    });
    // The worker writes these locals by reference, so it is joined before they or the captured
    // stderr are read.
    worker.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(url, QString());
    EXPECT_EQ(cookie, QString());
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(back, 0);
    // One message a call.
    size_t messages = 0;
    // Counts every occurrence of "another thread". Searching again from at + 1 finds the next one,
    // so six calls should give 6.
    for (size_t at = err.find("another thread"); at != std::string::npos;
         at = err.find("another thread", at + 1))
        ++messages;
    EXPECT_EQ(messages, 6u) << err;

    // The always-false predicate only spins the event loop for 300 ms, giving a load wrongly
    // started by the worker time to reach the server.
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(site.RequestsTo(QStringLiteral("/other")).isEmpty());
    EXPECT_EQ(page.LocationUrl(), site.Origin() + QStringLiteral("/plain"));
    // The view still runs script when called from the main thread.
    EXPECT_TRUE(page.ExecuteJavascript(QStringLiteral("1;")));
}
