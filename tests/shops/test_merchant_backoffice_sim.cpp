// The simulated merchant back office is a strict peer: requests built by
// hand with one thing wrong each are refused, a right one is answered, and
// every answer carries the back office's Date.
#include "http_client.h"
#include "json.h"
#include "merchant_backoffice_sim.h"
#include "shop_requests.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <functional>

namespace {

const QString KOrders = QStringLiteral("/honolulu/order/undelivered");

QString Query(qint64 StartMs, qint64 EndMs, const QString& Extra = QString()) {
    const auto iso = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    };
    return QStringLiteral("{\"confirmStartTime\":%1,\"confirmEndTime\":%2,\"merge\":false,"
                          "\"mergedSkuIds\":[],\"orderLock\":null,\"page\":1,\"pageSize\":500,"
                          "\"printStatus\":0,\"refundStatus\":0,\"refundStatusList\":[0],"
                          "\"sfOnly\":null,\"sortCode\":\"confirmTime\",\"sortType\":\"desc\","
                          "\"timeRange\":[\"%3\",\"%4\"],\"urgedDeliveryStatus\":null%5}")
        .arg(StartMs)
        .arg(EndMs)
        .arg(iso(StartMs), iso(EndMs), Extra);
}

} // namespace

TEST(MerchantBackOfficeSim, RefusesAnythingButTheRightRequest) {
    TSimMms sim;
    sim.Start();
    sim.SetServerTime(QDateTime(QDate(2026, 12, 10), QTime(4, 0), Qt::UTC));
    sim.AddOrder(TSimMms::MakeOrder(
        1, QDateTime(QDate(2026, 12, 10), QTime(3, 0), Qt::UTC).toMSecsSinceEpoch()));
    const QString cookie = sim.IssueSession();
    const QString origin = sim.Origin();
    const qint64 end = QDateTime(QDate(2026, 12, 10), QTime(12, 1), Qt::UTC).toMSecsSinceEpoch();
    const qint64 start = end - 60000 - 7LL * 24 * 3600 * 1000;

    // One request of the order list; Change spoils one thing of it.
    struct TCase {
        const char* Name;
        std::function<void(TNetHTTPClient&, QString& Body, QString& Path, QString& Method)> Change;
        int Status;
        qint64 Code; // "error_code"; 1000000 when answered
    };
    const QList<TCase> cases = {
        {"right", {}, 200, 1000000},
        {"token of another address",
         [&](TNetHTTPClient& c, QString&, QString&, QString&) {
             c.SetCustomHeader(QStringLiteral("Anti-Content"),
                               TSimMms::Token(origin + QStringLiteral("/x"), QString(), QString()));
         },
         403, 54001},
        {"referer",
         [&](TNetHTTPClient& c, QString&, QString&, QString&) {
             c.SetCustomHeader(QStringLiteral("Referer"), origin + QStringLiteral("/"));
         },
         400, 40001},
        {"user agent",
         [](TNetHTTPClient& c, QString&, QString&, QString&) {
             c.UserAgent = QStringLiteral("curl/8");
         },
         400, 40001},
        {"session",
         [](TNetHTTPClient& c, QString&, QString&, QString&) {
             c.CookieManager()->Clear();
             SetHttpCookies(c, QStringLiteral("PASS_ID=forged"), QStringLiteral("http://h/"));
         },
         200, 43001},
        {"extra member",
         [&](TNetHTTPClient&, QString& b, QString&, QString&) {
             b = Query(start, end, QStringLiteral(",\"x\":1"));
         },
         400, 40002},
        {"six-day window",
         [&](TNetHTTPClient&, QString& b, QString&, QString&) { b = Query(start + 86400000, end); },
         400, 40002},
        {"GET", [](TNetHTTPClient&, QString&, QString&, QString& m) { m = QStringLiteral("GET"); },
         404, 40400},
        {"other path",
         [](TNetHTTPClient&, QString&, QString& p, QString&) {
             p = QStringLiteral("/honolulu/order/list");
         },
         404, 40400},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto client = NewShopHttpClient(cookie, origin);
        TShopHeaders h;
        h.Accept = QStringLiteral("application/json, text/javascript, */*; q=0.01");
        h.Origin = origin;
        h.ContentType = QStringLiteral("application/json; charset=UTF-8");
        h.Referer = origin + QStringLiteral("/order.html");
        h.AcceptEncoding = QStringLiteral("gzip, deflate, br");
        h.AcceptLanguage = QStringLiteral("zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7");
        SetShopHeaders(*client, h);
        QString path = KOrders;
        QString body = Query(start, end);
        QString method = QStringLiteral("POST");
        // The right token for this cookie.
        QString nano;
        QString uid;
        for (const QString& p : cookie.split(QStringLiteral("; "))) {
            if (p.startsWith(QStringLiteral("_nano_fp=")))
                nano = p.mid(9);
            if (p.startsWith(QStringLiteral("api_uid=")))
                uid = p.mid(8);
        }
        client->SetCustomHeader(QStringLiteral("Anti-Content"),
                                TSimMms::Token(origin + KOrders, nano, uid));
        if (c.Change)
            c.Change(*client, body, path, method);
        const THttpResponse r =
            method == u"GET" ? client->Get(origin + path) : client->PostJson(origin + path, body);
        EXPECT_EQ(r.StatusCode, c.Status);
        const TJsonObject root = JsonParseObject(r.ContentAsString());
        EXPECT_EQ(JsonInt(root, QStringLiteral("error_code")), c.Code);
        EXPECT_EQ(JsonBool(root, QStringLiteral("success")), c.Code == 1000000);
        EXPECT_EQ(r.HeaderValue(QStringLiteral("Date")),
                  QStringLiteral("Thu, 10 Dec 2026 04:00:00 GMT"));
        if (c.Code == 1000000) {
            EXPECT_EQ(JsonInt(JsonObject(JsonObject(root, QStringLiteral("result")),
                                         QStringLiteral("orders")),
                              QStringLiteral("total")),
                      1);
        }
    }
}

TEST(MerchantBackOfficeSim, RootAnswersHeadWithADateAndFaultsReplaceAnswers) {
    TSimMms sim;
    sim.Start();
    sim.SetServerTime(QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    TNetHTTPClient c;
    c.HandleRedirects = false;
    THttpResponse r = c.Head(sim.Origin());
    EXPECT_EQ(r.StatusCode, 302);
    EXPECT_EQ(r.HeaderValue(QStringLiteral("Location")), sim.Origin() + QStringLiteral("/home/"));
    EXPECT_EQ(r.HeaderValue(QStringLiteral("Date")),
              QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));

    TMmsFault noDate;
    noDate.NoDate = true;
    sim.InjectFault(QStringLiteral("/"), noDate);
    r = c.Head(sim.Origin());
    EXPECT_EQ(r.StatusCode, 302);
    EXPECT_EQ(r.HeaderValue(QStringLiteral("Date")), QString());
    // Once only.
    EXPECT_FALSE(c.Head(sim.Origin()).HeaderValue(QStringLiteral("Date")).isEmpty());

    TMmsFault error;
    error.Status = 500;
    error.Body = "not json";
    sim.InjectFault(QStringLiteral("/janus/api/checkLogin"), error);
    r = c.Get(sim.Origin() + QStringLiteral("/janus/api/checkLogin"));
    EXPECT_EQ(r.StatusCode, 500);
    EXPECT_EQ(r.Body, QByteArray("not json"));
    // The shipping body's members in their order only.
    const TMmsOrder o = TSimMms::MakeOrder(1, 0);
    sim.AddOrder(o);
    sim.SetCourierList({{QStringLiteral("中通快递"), 115}});
    auto ship = NewShopHttpClient(sim.IssueSession(), sim.Origin());
    ship->ContentType = QStringLiteral("application/json;charset=UTF-8");
    const QString swapped =
        QStringLiteral("{\"order_shipping_list\":[{\"shipping_name\":\"中通快递\","
                       "\"order_sn\":\"%1\",\"shipping_id\":\"115\","
                       "\"tracking_num\":\"ZT1\"}]}")
            .arg(o.OrderSn);
    r = ship->PostJson(sim.Origin() + QStringLiteral("/chats/shipping"), swapped);
    EXPECT_EQ(r.StatusCode, 400);
    EXPECT_FALSE(sim.Order(o.Id).Shipped);
    r = ship->PostJson(sim.Origin() + QStringLiteral("/chats/shipping"),
                       QStringLiteral("{\"order_shipping_list\":[{\"order_sn\":\"%1\","
                                      "\"shipping_name\":\"中通快递\",\"shipping_id\":\"115\","
                                      "\"tracking_num\":\"ZT1\"}]}")
                           .arg(o.OrderSn));
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_TRUE(sim.Order(o.Id).Shipped);

    TMmsFault drop;
    drop.Drop = true;
    sim.InjectFault(QStringLiteral("/janus/api/checkLogin"), drop);
    EXPECT_THROW(c.Get(sim.Origin() + QStringLiteral("/janus/api/checkLogin")),
                 ENetHTTPClientException);
}
