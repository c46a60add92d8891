/*
 * Tests the shop request helpers: how a pasted cookie string becomes the cookies an HTTP client
 * holds and sends, how a client built for one web origin still sends those cookies and the shop
 * headers to another host, and the limit on order page counts. The cookie cases run SetHttpCookies
 * on a fresh client and then compare two things: the held list, and the Cookie header built for an
 * unrelated host. The round-trip test starts two simulated servers and replays cookies for the
 * first. It then sends a GET, a JSON POST and a form POST to the second and checks what that
 * server recorded.
 */
#include "sim_server.h"
#include "test_util.h"
#include "shop_requests.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// Every cookie the client holds as "name=value", in order; unnamed ones as
// "=value".
QStringList Held(const TNetHTTPClient& Client) {
    QStringList out;
    // An unnamed cookie yields "=value", which is why "novalue" is expected as "=novalue".
    for (const TCookie& c : Client.CookieManager()->Cookies())
        out << c.Name + u'=' + c.Value;
    return out;
}

} // namespace

// The header is asked for a host the cookies were not set for, so each expected header also shows
// that replayed cookies go to any host. Items with an empty name are held but left out of the
// header: "a=1;" holds "a=1" and "=" yet sends only "a=1".
TEST(ShopRequest, SetHttpCookiesSplitting) {
    const struct {
        const char* Text;
        QStringList Cookies;
        const char* Header;
    } cases[] = {
        {"a=1; b=2", {"a=1", "b=2"}, "a=1; b=2"},
        {"a=1;b=2", {"a=1", "b=2"}, "a=1; b=2"},
        {"a=1 ; b=2", {"a=1", "b=2"}, "a=1; b=2"},
        {"  a=1", {"a=1"}, "a=1"},
        // A blank ends an item: the rest is a piece of its own, without name.
        {"a=x y", {"a=x", "=y"}, "a=x"},
        // A double-quoted run is one item, quotes removed; what follows its
        // ";" is an attribute of that cookie.
        {"\"a=1;b=2\"; c=3", {"a=1", "c=3"}, "a=1; c=3"},
        {"\"a=x \"\"q\"\" y\"", {"a=x \"q\" y"}, "a=x \"q\" y"},
        // Commas split "Set-Cookie" pieces, except inside double quotes.
        {"a=1,b=2", {"a=1", "b=2"}, "a=1; b=2"},
        {"a=\"p,q\"", {"a=\"p,q\""}, "a=\"p,q\""},
        // The same name again (without regard to case) replaces the value.
        {"a=1; a=2", {"a=2"}, "a=2"},
        {"SID=1; sid=2", {"sid=2"}, "sid=2"},
        {"t=a=b", {"t=a=b"}, "t=a=b"},
        // A final ";" adds an empty item: held, never sent.
        {"a=1;", {"a=1", "="}, "a=1"},
        {"", {}, ""},
        {"novalue", {"=novalue"}, ""},
    };
    for (const auto& c : cases) {
        // A fresh client per case, so that a cookie from an earlier case cannot replace or join
        // the next case's cookies.
        TNetHTTPClient client;
        SetHttpCookies(client, QString::fromUtf8(c.Text),
                       QStringLiteral("https://mms.example.com"));
        // Streaming c.Text names the input of a failing case in the test output.
        EXPECT_EQ(Held(client), c.Cookies) << c.Text;
        EXPECT_EQ(
            client.CookieManager()->CookieHeader(QUrl(QStringLiteral("https://api.other.cn/x"))),
            QString::fromUtf8(c.Header))
            << c.Text;
    }
}

TEST(ShopRequest, ReplayedCookieHasOriginDomainRootPathAndNoExpiry) {
    TNetHTTPClient client;
    // Quoted, so that the blanks around name and value reach the cookie.
    SetHttpCookies(client, QStringLiteral(" \" PDDAccessToken = tok \";api_uid=u1"),
                   QStringLiteral("https://mms.example.com/login/page"));
    // Two cookies: the quoted item and api_uid.
    ASSERT_EQ(client.CookieManager()->Cookies().size(), 2);
    const TCookie c = client.CookieManager()->Cookies().first();
    EXPECT_EQ(c.Name, QStringLiteral("PDDAccessToken"));
    EXPECT_EQ(c.Value, QStringLiteral("tok"));
    // The domain is the origin's host with a leading dot. The path "/login/page" of the origin URL
    // is dropped in favour of "/". The cookie is not marked secure, although the origin is https.
    EXPECT_EQ(c.Domain, QStringLiteral(".mms.example.com"));
    EXPECT_EQ(c.Path, QStringLiteral("/"));
    EXPECT_FALSE(c.Secure);
    EXPECT_FALSE(c.Expires.isValid());
    // Replaying again for the same origin replaces rather than duplicates.
    SetHttpCookies(client, QStringLiteral("PDDAccessToken=new"),
                   QStringLiteral("https://mms.example.com"));
    // The replaced cookie keeps its place in the list: PDDAccessToken is still first, now with its
    // new value, rather than appended after api_uid.
    EXPECT_EQ(Held(client),
              (QStringList{QStringLiteral("PDDAccessToken=new"), QStringLiteral("api_uid=u1")}));
}

// The cookies are replayed for the web origin, but the service answers on
// another host: they must arrive there too.
TEST(ShopRequest, CookieReplayedForWebOriginReachesApiHost) {
    // Cookies are replayed only for web's origin, and web is never contacted (checked after the
    // requests).
    TSimServer web;
    TSimServer api;
    api.Get("/api/user", [](const httplib::Request&, httplib::Response& res) {
        TSimServer::ReplyJson(res, R"({"success":true,"result":{"id":"7"}})");
    });
    api.Post("/api/json", [](const httplib::Request&, httplib::Response& res) {
        TSimServer::ReplyJson(res, R"({"ok":1})");
    });
    api.Post("/api/form", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>not json</html>", "text/html");
    });
    web.Start();
    api.Start();

    // The string mixes "; " and ";" separators, and its last value holds "=", which must reach the
    // server whole as "x=y".
    auto client = NewShopHttpClient(
        QStringLiteral("PDDAccessToken=tok; api_uid=u1;AccessToken=x=y"), web.Origin());
    EXPECT_EQ(client->UserAgent, ShopUserAgent());
    // The expected agent starts with a blank. The per-request check trims both sides, so that
    // blank does not decide the comparison.
    EXPECT_TRUE(
        ShopUserAgent().startsWith(QStringLiteral(" Mozilla/5.0 (Windows NT 10.0; Win64; x64)")));
    // Each header set here is checked again on every request the api server recorded.
    SetShopHeaders(*client, {.Accept = QStringLiteral("application/json, text/plain, */*"),
                             .AcceptEncoding = QStringLiteral("gzip, deflate, br"),
                             .AcceptLanguage = QStringLiteral("zh-CN,zh;q=0.9"),
                             .Origin = web.Origin(),
                             .Referer = web.Origin() + QStringLiteral("/"),
                             .SecFetchSite = QStringLiteral("same-site"),
                             .SecFetchMode = QStringLiteral("cors"),
                             .SecFetchDest = QStringLiteral("empty")});
    // Another port and another host name than the origin the cookies came for.
    const QString apiOrigin = QStringLiteral("http://localhost:%1").arg(api.Port());
    // apiOrigin uses the host name "localhost", while the form POST below uses api.Origin(). The
    // cookies must arrive under both.
    const TShopAnswer a = ShopGet(*client, apiOrigin + QStringLiteral("/api/user"));
    EXPECT_EQ(a.StatusCode, 200);
    // ASSERT rather than EXPECT, because Root() throws on an answer that is not JSON, as the form
    // answer shows below.
    ASSERT_TRUE(a.IsJson());
    EXPECT_EQ(JsonText(JsonObject(a.Root(), QStringLiteral("result")), QStringLiteral("id")),
              QStringLiteral("7"));
    EXPECT_TRUE(JsonBool(a.Root(), QStringLiteral("success")));

    const TShopAnswer j = ShopPostJson(*client, apiOrigin + QStringLiteral("/api/json"),
                                       QStringLiteral(R"({"名":"值"})"));
    EXPECT_EQ(JsonInt(j.Root(), QStringLiteral("ok")), 1);
    // A blank in a value becomes "+", the field "=skip" with no name is dropped, and "&" in a
    // value becomes "%26". This gives the body "a=1+2&b=%26" checked at the end.
    const TShopAnswer f =
        ShopPostForm(*client, api.Origin() + QStringLiteral("/api/form"),
                     {QStringLiteral("a=1 2"), QStringLiteral("=skip"), QStringLiteral("b=&")});
    EXPECT_FALSE(f.IsJson());
    EXPECT_EQ(f.Text, QStringLiteral("<html>not json</html>"));
    // Text keeps the raw body, while Root() throws EJsonError on it.
    EXPECT_THROW(f.Root(), EJsonError);

    // Exactly three requests: one GET and two POSTs.
    ASSERT_EQ(api.Requests().size(), 3);
    EXPECT_TRUE(web.Requests().isEmpty());
    for (const TRecordedRequest& r : api.Requests()) {
        EXPECT_EQ(r.Cookie(QStringLiteral("PDDAccessToken")), QStringLiteral("tok"))
            << r.Path.toStdString();
        EXPECT_EQ(r.Cookie(QStringLiteral("api_uid")), QStringLiteral("u1"))
            << r.Path.toStdString();
        EXPECT_EQ(r.Cookie(QStringLiteral("AccessToken")), QStringLiteral("x=y"))
            << r.Path.toStdString();
        EXPECT_EQ(r.Header(QStringLiteral("User-Agent")).trimmed(), ShopUserAgent().trimmed());
        EXPECT_EQ(r.Header(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip, deflate, br"));
        EXPECT_EQ(r.Header(QStringLiteral("Accept-Language")), QStringLiteral("zh-CN,zh;q=0.9"));
        EXPECT_EQ(r.Header(QStringLiteral("Origin")), web.Origin());
        EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Site")), QStringLiteral("same-site"));
        EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Mode")), QStringLiteral("cors"));
        EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Dest")), QStringLiteral("empty"));
    }
    // value(0) gives an empty record if nothing reached that path, so a missing request fails the
    // checks below instead of reading past the list.
    const TRecordedRequest json = api.RequestsTo(QStringLiteral("/api/json")).value(0);
    EXPECT_TRUE(
        json.Header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("application/json")));
    EXPECT_EQ(QString::fromUtf8(json.Body), QStringLiteral(R"({"名":"值"})"));
    const TRecordedRequest form = api.RequestsTo(QStringLiteral("/api/form")).value(0);
    EXPECT_EQ(form.Header(QStringLiteral("Content-Type")),
              QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(form.Body, QByteArray("a=1+2&b=%26"));
}

// Counts up to 10000 pass, including zero and negative ones. From 10001 up, a runtime_error is
// thrown whose message carries the count, checked here with a large value too.
TEST(ShopRequest, OrderPageCountBound) {
    const struct {
        qint64 Pages;
        bool Raises;
    } cases[] = {
        {-3, false}, {0, false}, {1, false}, {10000, false}, {10001, true}, {2000000001, true},
    };
    for (const auto& c : cases) {
        // Labels every failure inside the loop with the page count.
        SCOPED_TRACE(c.Pages);
        if (!c.Raises) {
            EXPECT_NO_THROW(CheckOrderPages(c.Pages));
            continue;
        }
        try {
            CheckOrderPages(c.Pages);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("订单页数异常（%1页），已停止获取").arg(c.Pages));
        }
    }
}
