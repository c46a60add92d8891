// The network helpers against loopback servers: the four means of
// HttpGetText and how each reports failure, the web server's time from a
// HEAD that is not redirected, the HTTP date reading and the adapter text.
#include "clock.h"
#include "format_settings.h"
#include "http_client.h"
#include "net_helpers.h"
#include "sim_server.h"
#include "test_util.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <httplib.h>
#include <optional>
#include <thread>

namespace {

// Non-ASCII text whose UTF-8 bytes three routes serve; each mode must hand it back unchanged,
// whether or not the answer names its character set.
const QString KChinese = QStringLiteral("<p>待发货订单：张三，浙江省杭州市</p>");

// Shares one loopback server across each test. deadOrigin holds an address whose port was bound
// and then freed, so connecting to it fails.
class NetHelpers : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(KChinese.toUtf8().toStdString(), "text/html; charset=utf-8");
        });
        // UTF-8 bytes without any character set named.
        server.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(KChinese.toUtf8().toStdString(), "text/html");
        });
        // A 404 that still carries a body: modes 0 and 2 return this body as the text, while mode
        // 1 raises.
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        // A 302 with no body of its own: EveryModeReadsAChineseUtf8Body expects the /page text
        // here, so every mode follows the redirect.
        server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/page");
        });
        // Sleeps 7500 ms, past both mode 1's five-second stall bound and the test's 7400 ms
        // ceiling, so a result can only come from the client giving up.
        server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(7500));
            res.set_content("late", "text/plain");
        });
        server.Start();
        // A port nothing listens on.
        TSimServer gone;
        // Started only so that Origin carries a real port; the Stop below then leaves that port
        // without a listener.
        gone.Start();
        deadOrigin = gone.Origin();
        gone.Stop();
    }

    TSimServer server;
    QString deadOrigin;
};

} // namespace

TEST_F(NetHelpers, EveryModeReadsAChineseUtf8Body) {
    // Three modes times three paths make nine runs. text starts as "old" so that a mode which left
    // it untouched would fail the comparison.
    for (const quint8 mode : {0, 1, 2}) {
        for (const char* path : {"/page", "/plain", "/moved"}) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + " " + path);
            QString text = QStringLiteral("old");
            // An empty agent makes modes 1 and 2 send their default User-Agent, as
            // ModesOneAndTwoSendTheirAgentAndHeaders checks.
            HttpGetText(server.Origin() + QString::fromLatin1(path), QString(), mode, text);
            EXPECT_EQ(text, KChinese);
        }
    }
}

// Shows that each mode fails in its own way. Mode 0 returns empty text for a dead port and the
// body for a 404, but raises on a malformed address. Mode 1 raises on both. Mode 2 never raises.
// An unknown mode such as 7 returns empty text even for a good page.
TEST_F(NetHelpers, FailureFormsOfTheModes) {
    struct TCase {
        quint8 Mode;
        QString Url;
        bool Raises;
        QString Text; // when it does not raise
    };
    const QString dead = deadOrigin + QStringLiteral("/page");
    const QString missing = server.Origin() + QStringLiteral("/missing");
    const QList<TCase> cases = {
        {0, dead, false, QString()},
        {0, missing, false, QStringLiteral("no such page")},
        {0, QStringLiteral("not an address"), true, QString()},
        {1, dead, true, QString()},
        {1, missing, true, QString()},
        {2, dead, false, QString()},
        {2, missing, false, QStringLiteral("no such page")},
        {2, QStringLiteral("not an address"), false, QString()},
        {7, server.Origin() + QStringLiteral("/page"), false, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.Mode) + " " + c.Url.toStdString());
        // Reset to "old" on each case, so an expected empty Text proves the helper cleared it
        // rather than left it.
        QString text = QStringLiteral("old");
        if (c.Raises) {
            EXPECT_THROW(HttpGetText(c.Url, QString(), c.Mode, text), ENetHTTPClientException);
        } else {
            EXPECT_NO_THROW(HttpGetText(c.Url, QString(), c.Mode, text));
            EXPECT_EQ(text, c.Text);
        }
    }
}

// The four requests arrive in order: mode 1 without and then with an agent, then mode 2 the same
// way. The ASSERT makes the indexing below safe.
TEST_F(NetHelpers, ModesOneAndTwoSendTheirAgentAndHeaders) {
    QString text;
    HttpGetText(server.Origin() + QStringLiteral("/page"), QString(), 1, text);
    HttpGetText(server.Origin() + QStringLiteral("/page"), QStringLiteral("Agent/2"), 1, text);
    HttpGetText(server.Origin() + QStringLiteral("/page"), QString(), 2, text);
    HttpGetText(server.Origin() + QStringLiteral("/page"), QStringLiteral("Agent/3"), 2, text);
    const auto reqs = server.RequestsTo(QStringLiteral("/page"));
    ASSERT_EQ(reqs.size(), 4);
    const QString ie = QStringLiteral("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.0)");
    EXPECT_EQ(reqs[0].Header(QStringLiteral("User-Agent")), ie);
    EXPECT_EQ(reqs[1].Header(QStringLiteral("User-Agent")), QStringLiteral("Agent/2"));
    EXPECT_EQ(reqs[2].Header(QStringLiteral("User-Agent")), ie);
    EXPECT_EQ(reqs[3].Header(QStringLiteral("User-Agent")), QStringLiteral("Agent/3"));
    // Only the mode 2 requests, at indices 2 and 3, are checked for Accept-Charset.
    for (int i : {2, 3})
        EXPECT_EQ(reqs[i].Header(QStringLiteral("Accept-Charset")),
                  QStringLiteral("ISO-8859-1,utf-8;q=0.7,*;q=0.7"));
}

TEST_F(NetHelpers, ModeOneGivesUpAfterFiveSecondsWithoutData) {
    QElapsedTimer t;
    t.start();
    QString text;
    EXPECT_THROW(HttpGetText(server.Origin() + QStringLiteral("/slow"), QString(), 1, text),
                 ENetHTTPClientException);
    // The 4500 to 7400 ms window places the throw near the five-second stall bound, before the
    // server's 7500 ms answer could arrive.
    EXPECT_GE(t.elapsed(), 4500);
    EXPECT_LT(t.elapsed(), 7400);
    EXPECT_TRUE(text.isEmpty());
}

// Readable GMT text becomes the same instant plus eight hours, stored with Qt::UTC. For example,
// 08:49:37 GMT gives 16:49:37, and 23:59:59 on the last day of a year rolls into the next year.
// Day and month names match in any case.
TEST(NetHelpersDate, ParseHttpDateTable) {
    struct TCase {
        const char* Text;
        std::optional<QDateTime> Expected; // when it does not raise
        bool Raises;
    };
    // Builds an expected value as an engaged optional, so that it compares directly with
    // ParseHttpDate's result.
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return std::optional<QDateTime>(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
    };
    const QList<TCase> cases = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", at(1994, 11, 6, 16, 49, 37), false},
        {"sun, 06 nov 1994 08:49:37 gmt", at(1994, 11, 6, 16, 49, 37), false},
        // From 16:00 GMT on it is the next day in UTC+8, across a year too.
        {"Sun, 06 Nov 1994 16:00:00 GMT", at(1994, 11, 7, 0, 0, 0), false},
        {"Mon, 31 Dec 2029 23:59:59 GMT", at(2030, 1, 1, 7, 59, 59), false},
        {"Thu, 29 Feb 2024 12:00:00 GMT", at(2024, 2, 29, 20, 0, 0), false},
        // Anything unreadable gives nothing, never a date half from the clock.
        {"Sun, 06 Noe 1994 08:49:37 GMT", std::nullopt, false},
        {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt, false},
        {"Sun, xx Nov 1994 08:49:37 GMT", std::nullopt, false},
        {"Sun, 06 Nov 1994 -8:49:37 GMT", std::nullopt, false},
        {"", std::nullopt, false},
        // Numbers read but out of range for a date or a time raise.
        {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt, true},
        {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt, true},
        {"Sun, 30 Feb 1994 08:49:37 GMT", std::nullopt, true},
        {"Wed, 29 Feb 2023 08:49:37 GMT", std::nullopt, true},
        {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt, true},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt, true},
        {"Sun, 06 Nov 1994 08:60:37 GMT", std::nullopt, true},
        {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt, true},
        {"Sun, 06 Nov 0000 08:49:37 GMT", std::nullopt, true},
        {"Sun, 06 Nov 10000 08:49:37 GMT", std::nullopt, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromLatin1(c.Text);
        // Non-raising cases compare the optional as a whole, which covers the empty ones too.
        if (!c.Raises) {
            EXPECT_EQ(ParseHttpDate(text), c.Expected);
            continue;
        }
        // The raising cases also check the message, whose fixed wording encloses the input text
        // unchanged.
        try {
            ParseHttpDate(text);
            ADD_FAILURE() << "no error";
        } catch (const EDateTimeError& e) {
            // The seller's text, naming what was wrong.
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("服务应答无法读取（服务器时间“") +
                                                       text +
                                                       QStringLiteral("”不是有效的日期和时间）"));
        }
    }
}

// GetNetDateTime sends a single HEAD and reads Date from the 302 itself, never from the redirect
// target, whose Date would give a different answer.
TEST(NetHelpersDate, ServerTimeFromAHeadThatIsNotRedirected) {
    TSimServer server;
    std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
    // Captures date by reference, so each reassignment below changes what the next HEAD receives;
    // an empty string sends no Date header.
    server.Get("/", [&date](const httplib::Request&, httplib::Response& res) {
        if (!date.empty())
            res.set_header("Date", date);
        res.status = 302;
        res.set_header("Location", "/elsewhere");
    });
    server.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Date", "Mon, 01 Jan 2001 00:00:00 GMT");
        res.set_content("x", "text/plain");
    });
    server.Start();
    // The fixed clock's reading, labelled Qt::UTC as in fallback, is what GetNetDateTime returns
    // when no Date can be read.
    TFixedClock clock(QDateTime(QDate(2026, 12, 1), QTime(9, 30, 0)));
    TClock::SetInstance(&clock);
    const QDateTime fallback(QDate(2026, 12, 1), QTime(9, 30, 0), Qt::UTC);

    EXPECT_EQ(GetNetDateTime(server.Origin()),
              QDateTime(QDate(1994, 11, 6), QTime(16, 49, 37), Qt::UTC));
    // Exactly one request proves that the redirect was not followed.
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests().first().Method, QStringLiteral("HEAD"));
    EXPECT_EQ(server.Requests().first().Header(QStringLiteral("User-Agent")),
              QStringLiteral("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.0)"));

    // Without a readable Date the local clock counts as a whole.
    for (const std::string& d : {std::string(), std::string("Sun, 06 Foo 1994 08:49:37 GMT")}) {
        date = d;
        EXPECT_EQ(GetNetDateTime(server.Origin()), fallback) << d;
    }
    // Checked after the fallback calls too: none of them reached the redirect target.
    EXPECT_TRUE(server.RequestsTo(QStringLiteral("/elsewhere")).isEmpty());

    // A Date whose numbers make no date raises instead of giving the clock.
    date = "Sun, 31 Feb 1994 08:49:37 GMT";
    // Month and day are read here but make no date, so the date error propagates instead of the
    // clock's value being returned.
    EXPECT_THROW(GetNetDateTime(server.Origin()), EDateTimeError);

    // No server: the error rises.
    const QString origin = server.Origin();
    server.Stop();
    // The origin is copied before Stop, and with nothing listening the client's exception reaches
    // the caller.
    EXPECT_THROW(GetNetDateTime(origin), ENetHTTPClientException);
    TClock::SetInstance(nullptr);
}

// MacAddressOf skips empty addresses, all-zero ones, addresses that are not six bytes and adapters
// whose flag is set. The first adapter left gives its address in uppercase with dashes:
// 02:42:ac:11:00:02 becomes 02-42-AC-11-00-02.
TEST(NetHelpersMac, AdapterTextTable) {
    struct TCase {
        QList<TNetAdapter> Adapters;
        QString Expected;
    };
    const QList<TCase> cases = {
        {{}, QString()},
        {{{QStringLiteral("00:00:00:00:00:00"), true}}, QString()},
        {{{QStringLiteral("00:00:00:00:00:00"), false}}, QString()},
        {{{QString(), false},
          {QStringLiteral("aa:bb:cc:dd:ee:ff"), true},
          {QStringLiteral("02:42:ac:11:00:02"), false},
          {QStringLiteral("52:54:00:12:34:56"), false}},
         QStringLiteral("02-42-AC-11-00-02")},
        // Addresses that are not six bytes (tunnels, InfiniBand) are skipped.
        {{{QStringLiteral("00:00:00:00:00:00:00:e0"), false}}, QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MacAddressOf(c.Adapters), c.Expected);
    // The real machine may have no fitting adapter, so empty text is accepted alongside the
    // six-pair dashed form.
    const QString mine = GetMacAddress();
    EXPECT_TRUE(
        mine.isEmpty() ||
        QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")).match(mine).hasMatch())
        << mine.toStdString();
}
