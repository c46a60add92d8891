// TPDDShop_DUODUO against the simulated order-printing service, without a
// web view: shops are put into the store directly with a session cookie.
#include "clock.h"
#include "format_settings.h"
#include "http_client.h"
#include "printing_service_sim.h"
#include "test_util.h"
#include "printing_service.h"
#include "shop_requests.h"
#include "stored_shop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace {

// Shop name used three ways: stored by AddShop, carried as strcode by DeliverOf, and used by
// DecodeReciever to find the shop, which throws for a name the store lacks.
const QString KShopName = QStringLiteral("好物小店");
// The id of the fixture's default shop. Waiting always makes shipments for this id, and the id is
// expected back as shop_id in every request; the decrypt body below also spells it as the literal
// 5501.
constexpr qint64 KShopId = 5501;

// Today in the tests: 2026-12-12 10:00 local; the 95-day window starts at
// 2026-09-08 00:00.
const QDateTime KNow(QDate(2026, 12, 12), QTime(10, 0));
// KNow feeds the fixed clock. KWindowStart is the earliest confirm time the order fetch keeps:
// NinetyFiveDayWindow keeps a shipment confirmed exactly then and drops one confirmed a second
// earlier.
const QDateTime KWindowStart(QDate(2026, 9, 8), QTime(0, 0));

// Each test gets its own simulator, host override, fixed clock, temporary store folder and
// manager, so no requests, faults or shops carry over between tests.
class DuoDuo : public ::testing::Test {
  protected:
    // The override takes its keys from the simulator after Start. The clock is installed before
    // the manager is made, so the manager sees KNow from construction on.
    void SetUp() override {
        sim.Start();
        hosts = std::make_unique<TServicesOverride>(sim.HostKeys(), sim.ValueKeys());
        TClock::SetInstance(&clock);
        mgr = std::make_unique<TPDDShop_DUODUO>();
        mgr->LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
        // The session cookie carries the issued token as express_flag. AppendAccessToken repeats
        // that value as a trailing AccessToken item, which OrderFieldsAndHeaders and
        // EveryRequestCarriesTheHeadersOfItsKind compare with token.
        token = sim.IssueToken();
        cookie = TPDDShop_DUODUO::AppendAccessToken(sim.SessionCookieText(token));
        // Collects each progress text the manager shows, in order; PageCountFollowsTotal clears it
        // per case and compares it whole.
        mgr->OnShowLog = [this](TObject*, const QString& text) { logs << text; };
    }
    // The manager goes first, while the fixed clock is still the installed instance; only then is
    // the instance cleared.
    void TearDown() override {
        mgr.reset();
        TClock::SetInstance(nullptr);
    }
    // A shop at the service and in the store; returns its store index.
    int AddShop(qint64 id = KShopId, const QString& name = KShopName) {
        TDdShop s;
        s.ShopId = QString::number(id);
        s.Name = name;
        sim.AddShop(s);
        return StoreSignedInShop(*mgr, id, name, cookie);
    }
    // Shipments get indices 0 to count-1 for KShopId, confirmed one day before KNow by default,
    // which is inside the window. PageCountFollowsTotal calls this with growing counts and still
    // expects exactly count orders. So a shipment with the same index is not listed twice.
    QList<TDdShipment> Waiting(int count, const QDateTime& confirm = KNow.addDays(-1)) {
        QList<TDdShipment> list;
        for (int i = 0; i < count; ++i)
            list << TSimDdPrint::MakeShipment(KShopId, i, confirm);
        sim.AddShipments(list);
        return list;
    }
    // The page_no of every recorded page request, in the order sent. Pages are zero-based here
    // while the log counts from 1, and a retried page shows up as a repeated number.
    QStringList PageNumbers() const {
        QStringList pages;
        for (const TRecordedRequest& r :
             sim.Api().RequestsTo(QStringLiteral("/single/shipments/get")))
            pages << r.Param(QStringLiteral("page_no"));
        return pages;
    }

    // Declared first, so it is built before and destroyed after every member that talks to it.
    TSimDdPrint sim;
    // Held by pointer because it can only be built in SetUp, after the simulator has started and
    // can give its keys.
    std::unique_ptr<TServicesOverride> hosts;
    TFixedClock clock{KNow};
    // The store file lives here and is removed with the fixture.
    QTemporaryDir dir;
    // The fixture's manager; tests that need a sign-in run through RunSignIn use a separate
    // TSignInProbe with its own store file instead.
    std::unique_ptr<TPDDShop_DUODUO> mgr;
    QString token;
    QString cookie;
    QStringList logs;
};

// Builds the delivery input for one shipment. The shipment id travels in msg and the shop name in
// strcode, while the order number is what Deliver reports back in the result's strcode.
TDeliverInfo DeliverOf(const TDdShipment& s, const QString& courier, const QString& number) {
    TDeliverInfo k;
    k.ordersn = s.OrderSn;
    k.expname = courier;
    k.expnum = number;
    k.msg = s.ShipmentId;
    k.strcode = KShopName;
    return k;
}

} // namespace

// ------------------------------------------------------------------ helpers

TEST(DuoDuoHelpers, AppendAccessTokenTakesExpressFlag) {
    // The token is the value of the first express_flag item, with the name matched regardless of
    // case ("EXPRESS_FLAG=up" wins over the later lower-case one). It is appended after a bare ";"
    // with no space. A cookie without the item, and the empty cookie, still get an empty
    // AccessToken item.
    const struct {
        QString cookie;
        QString stored;
    } cases[] = {
        {QStringLiteral("a=1; express_flag=T0K; b=2"),
         QStringLiteral("a=1; express_flag=T0K; b=2;AccessToken=T0K")},
        {QStringLiteral("EXPRESS_FLAG=up;express_flag=low"),
         QStringLiteral("EXPRESS_FLAG=up;express_flag=low;AccessToken=up")},
        {QStringLiteral("a=1; b=2"), QStringLiteral("a=1; b=2;AccessToken=")},
        // An item without "=" names nothing; the pair after it counts.
        {QStringLiteral("express_flag;express_flag=abc"),
         QStringLiteral("express_flag;express_flag=abc;AccessToken=abc")},
        {QString(), QStringLiteral(";AccessToken=")},
    };
    // Each cookie is checked on its own; the failure message names the input cookie.
    for (const auto& c : cases)
        EXPECT_EQ(TPDDShop_DUODUO::AppendAccessToken(c.cookie), c.stored) << c.cookie.toStdString();
}

// Both hosts and the app id come from the override, so the expected address is built only from
// these values. The inner redirect and its redirect_uri are percent-encoded once more at each
// level of nesting.
TEST(DuoDuoHelpers, SignInUrlAndLandingAddresses) {
    TServicesOverride hosts(
        {{QStringLiteral("pdd_auth"), QStringLiteral("https://m.example")},
         {QStringLiteral("ddprint_web"), QStringLiteral("https://w.example")}},
        {{QStringLiteral("ddprint_appid"), QStringLiteral("0123456789abcdef0123456789abcdef")}});
    EXPECT_EQ(
        TPDDShop_DUODUO::SignInUrl(),
        QStringLiteral(
            "https://m.example/login?redirectUrl=https%3A%2F%2Fm.example%2Fservice-market%2Fauth"
            "%3Fclient_id%3D0123456789abcdef0123456789abcdef%26response_type%3Dcode%26state%3D"
            "loginANDloginAND0123456789abcdef0123456789abcdefANDpinduoduoAND%26redirect_uri%3D"
            "https%3A%2F%2Fw.example%2Foauth%2Fpinduoduo%2F"));
    // Only the web host with a fragment starting "#/index/" is the landing. Other fragments, the
    // OAuth callback path and the same fragment on the auth host do not end a sign-in.
    const struct {
        const char* url;
        bool landing;
    } cases[] = {
        {"https://w.example/#/index/", true},
        {"https://w.example/#/index/home", true},
        {"https://w.example/#/order/list", false},
        {"https://w.example/oauth/pinduoduo/?code=1", false},
        {"https://m.example/#/index/home", false},
    };
    // Each address is checked on its own; the failure message names it.
    for (const auto& c : cases)
        EXPECT_EQ(TPDDShop_DUODUO::IsLandingUrl(QString::fromLatin1(c.url)), c.landing) << c.url;
}

// A new manager has its 34-entry table from the resource but has not yet loaded the service's
// courier list. CourierListAddsNamesButKeepsTableIds shows the loaded flag turning true once a
// delivery has fetched that list.
TEST(DuoDuoHelpers, CourierTableFromResource) {
    TPDDShop_DUODUO mgr;
    EXPECT_EQ(mgr.ShipCodeCount(), 34);
    EXPECT_FALSE(mgr.ShipCodesLoaded());
    EXPECT_EQ(mgr.GetPati(QStringLiteral("anything")),
              QStringLiteral("Hq7LmRbZ2eKsWd5TjNc8XuAo3GiYf6Vp"));
    // A trailing 快递 is ignored in lookups, so "中通快递" finds the "中通" entry. Names the table lacks,
    // including those left after the suffix goes (德邦), give 0. "德邦物流" matches its own entry.
    const struct {
        const char* name;
        qint64 id;
    } cases[] = {
        {"中通", 1},
        {"中通快递", 1},
        {"EMS标准快递", 0}, // loses its 快递 too
        {"邮政小包-邮政快递包裹", 0},
        {"顺心捷达", 400004},
        {"顺丰快运", 400002},
        {"德邦快递", 0},
        {"德邦物流", 120},
        {"极兔速递", 27},
        {"无名快递", 0},
    };
    // Names are given as UTF-8 literals and converted before lookup.
    for (const auto& c : cases)
        EXPECT_EQ(mgr.ShipCodeOf(QString::fromUtf8(c.name)), c.id) << c.name;
}

// ------------------------------------------------------------------ orders

TEST_F(DuoDuo, PageCountFollowsTotal) {
    // With 200 orders per page, the page count is the total divided by 200, rounded up. 200 gives
    // 1 page, 201 gives 2 and 2000 gives 10, and an empty shop still asks for page 0. For 2000
    // only the first four pages appear in the log while all ten are requested.
    const struct {
        int waiting;
        QStringList pages;
        QStringList logs;
    } cases[] = {
        {0, {"0"}, {"正在获取第1页"}},
        {200, {"0"}, {"正在获取第1页"}},
        {201, {"0", "1"}, {"正在获取第1页", "正在获取第2页"}},
        {2000,
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
         {"正在获取第1页", "正在获取第2页", "正在获取第3页", "正在获取第4页"}},
    };
    // One shop serves all cases. Requests and log are cleared per case so each case sees only its
    // own fetch.
    const int index = AddShop();
    for (const auto& c : cases) {
        sim.ClearRequests();
        logs.clear();
        Waiting(c.waiting);
        QList<TOrderInfo> ol;
        mgr->getOrderList(index, ol);
        EXPECT_EQ(ol.size(), c.waiting);
        EXPECT_EQ(PageNumbers(), c.pages) << c.waiting;
        EXPECT_EQ(logs, c.logs) << c.waiting;
        // Every page request, not just the first, carries the same fixed page size, pati, shop id
        // and waiting-to-ship status.
        for (const TRecordedRequest& r :
             sim.Api().RequestsTo(QStringLiteral("/single/shipments/get"))) {
            EXPECT_EQ(r.Param(QStringLiteral("page_size")), QStringLiteral("200"));
            EXPECT_EQ(r.Param(QStringLiteral("pati")), TSimDdPrint::Pati());
            EXPECT_EQ(r.Param(QStringLiteral("shop_id")), QString::number(KShopId));
            EXPECT_EQ(r.Param(QStringLiteral("shipment_status")), QStringLiteral("WAIT_SHIP"));
        }
    }
}

// Checks how each shipment field lands in TOrderInfo, then the header set of a page request.
TEST_F(DuoDuo, OrderFieldsAndHeaders) {
    const int index = AddShop();
    const TDdShipment s = Waiting(1).first();
    QList<TOrderInfo> ol;
    mgr->getOrderList(index, ol);
    ASSERT_EQ(ol.size(), 1);
    const TOrderInfo& o = ol.first();
    EXPECT_EQ(o.Name, s.GoodsName);
    EXPECT_EQ(o.goodsID, s.GoodsId);
    EXPECT_EQ(o.ordersn, s.OrderSn);
    EXPECT_EQ(o.rec_name, s.ReceiveName);
    EXPECT_EQ(o.rec_province, s.Province);
    EXPECT_EQ(o.rec_city, s.City);
    EXPECT_EQ(o.rec_district, s.District);
    EXPECT_EQ(o.rec_Addrs, s.ShippingAddress);
    EXPECT_EQ(o.rec_tel, s.Mobile);
    EXPECT_EQ(o.paytime, s.ConfirmTime);
    EXPECT_EQ(o.buymemo, s.SellerNote);
    EXPECT_EQ(o.shipment_id, s.ShipmentId);
    EXPECT_EQ(o.order_amount, s.PayAmount);
    EXPECT_EQ(o.goods_amount, s.GoodsAmount);
    // These fields get no value from a shipment.
    EXPECT_TRUE(o.orderid.isEmpty() && o.refund.isEmpty() && o.refundID.isEmpty());

    const TRecordedRequest r =
        sim.Api().RequestsTo(QStringLiteral("/single/shipments/get")).first();
    const QString web = sim.WebOrigin();
    // The agent string has a leading space; the request carries it trimmed, while the sign-in page
    // keeps the untrimmed form.
    EXPECT_EQ(
        r.Header(QStringLiteral("User-Agent")),
        QStringLiteral(" Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                       "Gecko) Chrome/86.0.4240.111 Safari/537.36 Edg/86.0.622.56")
            .trimmed());
    EXPECT_EQ(r.Header(QStringLiteral("Accept")), QStringLiteral("*/*"));
    EXPECT_EQ(r.Header(QStringLiteral("Content-Type")),
              QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    EXPECT_EQ(r.Header(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip, deflate, br"));
    EXPECT_EQ(r.Header(QStringLiteral("Accept-Language")),
              QStringLiteral("zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6"));
    // For page requests both Origin and Referer are the bare web origin, without the trailing
    // slash that decrypt and courier-list requests add.
    EXPECT_EQ(r.Header(QStringLiteral("Origin")), web);
    EXPECT_EQ(r.Header(QStringLiteral("Referer")), web);
    EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Site")), QStringLiteral("same-site"));
    EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Mode")), QStringLiteral("cors"));
    EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Dest")), QStringLiteral("empty"));
    EXPECT_EQ(r.Cookie(QStringLiteral("AccessToken")), token);
}

// Four shipments around the window edge. One is confirmed at the edge and one just before it. A
// third is written without zero padding, and a fourth is date-only for the day before the window.
// Only the first and third are kept, in the order added. So unpadded and date-only texts both
// parse, and the date-only one is outside the window.
TEST_F(DuoDuo, NinetyFiveDayWindow) {
    const int index = AddShop();
    TDdShipment in = TSimDdPrint::MakeShipment(KShopId, 1, KWindowStart);
    TDdShipment out = TSimDdPrint::MakeShipment(KShopId, 2, KWindowStart.addSecs(-1));
    TDdShipment shortForm = TSimDdPrint::MakeShipment(KShopId, 3, KNow);
    shortForm.ConfirmTime = QStringLiteral("2026-9-8 0:00:00");
    TDdShipment dateOnly = TSimDdPrint::MakeShipment(KShopId, 4, KNow);
    dateOnly.ConfirmTime = QStringLiteral("2026-09-07");
    sim.AddShipments({in, out, shortForm, dateOnly});
    QList<TOrderInfo> ol;
    mgr->getOrderList(index, ol);
    ASSERT_EQ(ol.size(), 2);
    EXPECT_EQ(ol[0].shipment_id, in.ShipmentId);
    EXPECT_EQ(ol[1].shipment_id, shortForm.ShipmentId);
}

TEST_F(DuoDuo, ParseShipmentListEdgeCases) {
    // The same list takes all four calls; neither the short texts nor the throwing ones leave
    // anything in it.
    QList<TOrderInfo> ol;
    mgr->ParseShipmentList(QStringLiteral("{\"code\":0}"), ol); // 10 characters
    mgr->ParseShipmentList(QString(), ol);
    EXPECT_TRUE(ol.isEmpty());
    // Longer texts must hold the list; a confirm time that is not a date raises.
    EXPECT_THROW(mgr->ParseShipmentList(QStringLiteral("{\"code\": 0 }"), ol), std::exception);
    EXPECT_THROW(
        mgr->ParseShipmentList(
            QStringLiteral("{\"data\":{\"shipment_list\":[{\"confirm_time\":\"yesterday\"}]}}"),
            ol),
        std::exception);
    // A shipment whose confirm time fails to parse is not appended before the throw.
    EXPECT_TRUE(ol.isEmpty());
}

// A confirm time that is no date ends the reading with the seller's text,
// which carries the whole value: a NUL in it does not cut the message, line
// breaks do not start new lines.
TEST_F(DuoDuo, ConfirmTimeErrorCarriesTheWholeText) {
    // Json is pasted into the answer as is, so its backslash escapes become a real NUL and line
    // break once parsed. Shown gives the same escapes back, which is how the message keeps the NUL
    // and stays on one line. The other cases reject month 13, a day past the month's end, hour 24
    // and slash separators.
    const struct {
        QString Json;  // the value as written in the answer
        QString Shown; // as the seller reads it
    } cases[] = {
        {QStringLiteral("2026-03-01\\u0000 08:00:00\\nsoon"),
         QStringLiteral("2026-03-01\\u0000 08:00:00\\nsoon")},
        {QStringLiteral("yesterday"), QStringLiteral("yesterday")},
        {QStringLiteral("2026-13-01 08:00:00"), QStringLiteral("2026-13-01 08:00:00")},
        {QStringLiteral("2026-02-30"), QStringLiteral("2026-02-30")},
        {QStringLiteral("2026-03-01 24:00:00"), QStringLiteral("2026-03-01 24:00:00")},
        {QStringLiteral("2026/03/01 08:00:00"), QStringLiteral("2026/03/01 08:00:00")},
    };
    // The trace labels any failure with the case. ADD_FAILURE is reached only when nothing throws,
    // and an exception other than EDateTimeError escapes the loop and fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json.toStdString());
        QList<TOrderInfo> ol;
        try {
            mgr->ParseShipmentList(
                QStringLiteral(R"({"data":{"shipment_list":[{"confirm_time":"%1"}]}})").arg(c.Json),
                ol);
            ADD_FAILURE() << "a confirm time that is no date is taken";
        } catch (const EDateTimeError& e) {
            // The message is a fixed prefix, the value in quotation marks, then a fixed suffix.
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("服务应答无法读取（付款时间“") +
                                                       c.Shown +
                                                       QStringLiteral("”不是有效的日期和时间）"));
        }
        EXPECT_TRUE(ol.isEmpty());
    }
}

// A total beyond any real shop ends the fetch with the seller's text after
// the first page, instead of a walk over its pages that never ends.
TEST_F(DuoDuo, PageCountBeyondAnyShopEndsTheFetch) {
    // No When is set, so every page request gets this answer: a huge total with an empty list.
    const int index = AddShop();
    // Pages is the total divided by 200, rounded up. 1000000000000 gives 5000000000, past the
    // range of a 32-bit int, and the message shows it unwrapped. 2000001 gives 10001, one page
    // more for the last order.
    const struct {
        const char* Total;
        const char* Pages; // as the text gives them
    } cases[] = {
        {"1000000000000", "5000000000"},
        {"2000001", "10001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Total);
        sim.Api().ClearRequests();
        TDdFault bogus;
        bogus.Status = 200;
        bogus.Body =
            QByteArray(R"({"code":0,"data":{"total_num":)") + c.Total + R"(,"shipment_list":[]}})";
        sim.InjectFault(QStringLiteral("/single/shipments/get"), bogus);
        QList<TOrderInfo> ol;
        try {
            mgr->getOrderList(index, ol);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("订单页数异常（%1页），已停止获取")
                          .arg(QString::fromLatin1(c.Pages)));
        }
        // The fetch stops right after reading page 0's total, before any further page is asked.
        EXPECT_EQ(PageNumbers(), QStringList{QStringLiteral("0")});
    }
}

// The injected body is exactly 10 characters, so it counts as an empty answer although three
// shipments wait. It is still a successful answer, so the result is not flagged incomplete.
TEST_F(DuoDuo, ShortAnswerListsNothing) {
    const int index = AddShop();
    Waiting(3);
    TDdFault f;
    f.Status = 200;
    f.Body = "{\"code\":0}";
    sim.InjectFault(QStringLiteral("/single/shipments/get"), f);
    QList<TOrderInfo> ol;
    mgr->getOrderList(index, ol);
    EXPECT_TRUE(ol.isEmpty());
    EXPECT_EQ(PageNumbers(), QStringList{QStringLiteral("0")});
    // A successful answer that lists nothing is a whole list.
    EXPECT_FALSE(mgr->OrdersIncomplete());
}

// 250 waiting would take two pages, but the default fault on page 0 ends the fetch before page 1
// is asked.
TEST_F(DuoDuo, FirstPageFailureGivesNothing) {
    const int index = AddShop();
    Waiting(250);
    TDdFault f;
    sim.InjectFault(QStringLiteral("/single/shipments/get"), f);
    QList<TOrderInfo> ol;
    mgr->getOrderList(index, ol);
    EXPECT_TRUE(ol.isEmpty());
    EXPECT_EQ(PageNumbers(), QStringList{QStringLiteral("0")});
    // Nothing listed is not "no orders": the caller is told.
    EXPECT_TRUE(mgr->OrdersIncomplete());
}

// A later page that does not answer 200 is asked again a bounded number of
// times: recovered within the bound the fetch goes on; past it the fetch
// ends with what it has instead of asking forever, and says that orders are
// missing (the next whole fetch of the same manager no longer does).
TEST_F(DuoDuo, LaterPageFailureIsRetriedAtMostThreeTimes) {
    // 600 waiting is three full pages, 0 to 2.
    const int index = AddShop();
    Waiting(600);
    const auto onPage1 = [](const TRecordedRequest& r) {
        return r.Param(QStringLiteral("page_no")) == u"1";
    };
    // With 3 failures, page 1 is asked four times (the first try plus three repeats), the fourth
    // succeeds and page 2 follows. With -1, four tries all fail and only page 0's 200 stay. The
    // clean case runs last on the same manager, so it also checks that the incomplete flag is
    // cleared.
    const struct {
        int failures; // 0: none, -1: every request for page 1
        QStringList pages;
        int orders;
        bool incomplete;
    } cases[] = {
        {3, {"0", "1", "1", "1", "1", "2"}, 600, false},
        {-1, {"0", "1", "1", "1", "1"}, 200, true},
        {0, {"0", "1", "2"}, 600, false},
    };
    for (const auto& c : cases) {
        // Faults are cleared as well, so each case's fault count starts fresh and the clean case
        // has none.
        sim.ClearRequests();
        sim.ClearFaults();
        if (c.failures != 0) {
            TDdFault f;
            f.Status = 502;
            f.Times = c.failures;
            f.When = onPage1;
            sim.InjectFault(QStringLiteral("/single/shipments/get"), f);
        }
        QList<TOrderInfo> ol;
        mgr->getOrderList(index, ol);
        EXPECT_EQ(PageNumbers(), c.pages) << c.failures;
        EXPECT_EQ(ol.size(), c.orders) << c.failures;
        EXPECT_EQ(mgr->OrdersIncomplete(), c.incomplete) << c.failures;
    }
}

// 450 waiting is three pages. A non-zero code on page 1 stops the fetch quietly: page 2 is never
// asked, page 0's orders stay and the result is flagged incomplete.
TEST_F(DuoDuo, FetchEndsOnCodeAndRaisesOnNetworkFailure) {
    const int index = AddShop();
    Waiting(450);
    TDdFault refused;
    refused.Status = 200;
    refused.Body = "{\"code\":9,\"msg\":\"busy\"}";
    refused.When = [](const TRecordedRequest& r) {
        return r.Param(QStringLiteral("page_no")) == u"1";
    };
    sim.InjectFault(QStringLiteral("/single/shipments/get"), refused);
    QList<TOrderInfo> ol;
    mgr->getOrderList(index, ol);
    EXPECT_EQ(ol.size(), 200);
    EXPECT_EQ(PageNumbers(), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_TRUE(mgr->OrdersIncomplete());

    // Same page, now a lost connection. This raises instead of ending quietly, and the 200 orders
    // of page 0 are already in the caller's list when the exception leaves.
    TDdFault drop;
    drop.Drop = true;
    drop.When = refused.When;
    sim.InjectFault(QStringLiteral("/single/shipments/get"), drop);
    ol.clear();
    EXPECT_THROW(mgr->getOrderList(index, ol), ENetHTTPClientException);
    EXPECT_EQ(ol.size(), 200);
}

// A page whose shipments cannot be read ends the fetch with its own error,
// also when the request for the page after it fails in the network while
// that page is still being read.
TEST_F(DuoDuo, UnreadablePageErrorComesBeforeLaterNetworkFailure) {
    // Page 1 holds shipments 200 to 399, and index 399 is given an unreadable confirm time. Page 2
    // is dropped in the network, so both errors are possible in the same fetch.
    const int index = AddShop();
    Waiting(600);
    // The last shipment of page 1 has no readable confirm time.
    TDdShipment bad = TSimDdPrint::MakeShipment(KShopId, 399, KNow.addDays(-1));
    bad.ConfirmTime = QStringLiteral("someday");
    sim.AddShipment(bad);
    TDdFault drop;
    drop.Drop = true;
    drop.When = [](const TRecordedRequest& r) {
        return r.Param(QStringLiteral("page_no")) == u"2";
    };
    sim.InjectFault(QStringLiteral("/single/shipments/get"), drop);
    QList<TOrderInfo> ol;
    bool netError = false;
    bool readError = false;
    // The network exception is caught first, so it is never counted as a read error even if it is
    // also a std::exception.
    try {
        mgr->getOrderList(index, ol);
    } catch (const ENetHTTPClientException&) {
        netError = true;
    } catch (const std::exception&) {
        readError = true;
    }
    EXPECT_TRUE(readError);
    EXPECT_FALSE(netError);
    // Page 0 whole and page 1 up to the unreadable shipment stay.
    EXPECT_EQ(ol.size(), 399);
}

// ------------------------------------------------------------------ receiver

TEST_F(DuoDuo, DecodeRecieverFillsNamePhoneAddress) {
    // One call makes three decrypt requests, for name, phone and address, and maps each answer to
    // one field.
    AddShop();
    const TDdShipment s = Waiting(2).last();
    const TAddrInfo a = mgr->DecodeReciever(KShopName, s.OrderSn, s.ShipmentId);
    EXPECT_EQ(a.Name, s.RealName);
    EXPECT_EQ(a.Tel, s.RealPhone);
    EXPECT_EQ(a.Addrs, s.RealAddress);
    // The structured address fields are never filled from these answers.
    EXPECT_TRUE(a.Province.isEmpty() && a.city.isEmpty() && a.area.isEmpty() && a.sId.isEmpty());

    const auto sent = sim.Api().RequestsTo(QStringLiteral("/pdd/control/decrypt/v1/receiverPhone"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(sent.first().Body).object();
    EXPECT_EQ(body.value(QStringLiteral("shipment_id")).toString(), s.ShipmentId);
    // JSON numbers come back as doubles, so the id is compared as one.
    EXPECT_EQ(body.value(QStringLiteral("shop_id")).toDouble(), static_cast<double>(KShopId));
    EXPECT_EQ(body.value(QStringLiteral("order_shop_id")).toDouble(), static_cast<double>(KShopId));
    EXPECT_EQ(body.value(QStringLiteral("platform_order_sn")).toString(), s.OrderSn);
    EXPECT_EQ(sent.first().Header(QStringLiteral("Content-Type")),
              QStringLiteral("application/json"));
    EXPECT_EQ(sent.first().Header(QStringLiteral("Referer")), sim.WebOrigin() + u'/');
    // The members in their order, the shop id as a whole number; the same
    // body for all three.
    const QByteArray expected = "{\"shipment_id\":\"" + s.ShipmentId.toUtf8() +
                                "\",\"order_shop_id\":5501,\"shop_id\":5501,"
                                "\"platform_order_sn\":\"" +
                                s.OrderSn.toUtf8() + "\"}";
    // The bodies are compared as raw bytes because the parsed object above shows neither member
    // order nor how the number is written.
    for (const char* path : {"receiverName", "receiverPhone", "receiverAddress"}) {
        const auto r = sim.Api().RequestsTo(QStringLiteral("/pdd/control/decrypt/v1/") +
                                            QString::fromLatin1(path));
        ASSERT_EQ(r.size(), 1) << path;
        EXPECT_EQ(r.first().Body, expected) << path;
    }
}

// Each part stands alone: a 500 on the name and a dropped address leave those fields empty without
// throwing, and the phone still comes through. A shop name not in the store does throw.
TEST_F(DuoDuo, DecodeRecieverKeepsWhatSucceeded) {
    AddShop();
    const TDdShipment s = Waiting(1).first();
    TDdFault f;
    f.Status = 500;
    sim.InjectFault(QStringLiteral("/pdd/control/decrypt/v1/receiverName"), f);
    TDdFault drop;
    drop.Drop = true;
    sim.InjectFault(QStringLiteral("/pdd/control/decrypt/v1/receiverAddress"), drop);
    const TAddrInfo a = mgr->DecodeReciever(KShopName, s.OrderSn, s.ShipmentId);
    EXPECT_TRUE(a.Name.isEmpty());
    EXPECT_EQ(a.Tel, s.RealPhone);
    EXPECT_TRUE(a.Addrs.isEmpty());
    EXPECT_THROW(mgr->DecodeReciever(QStringLiteral("no such shop"), s.OrderSn, s.ShipmentId),
                 std::exception);
}

// ------------------------------------------------------------------ shipping

TEST_F(DuoDuo, DeliverShipsOut) {
    // The middle shipment of three is shipped, leaving its neighbours to show that only it left
    // the waiting list. "中通快递" resolves to table id 1.
    const int index = AddShop();
    const QList<TDdShipment> waiting = Waiting(3);
    const TDdShipment s = waiting.at(1);
    TResultInfo res;
    mgr->Deliver(index, DeliverOf(s, QStringLiteral("中通快递"), QStringLiteral("ZT7788")), res);
    EXPECT_TRUE(res.success);
    EXPECT_EQ(res.msg, QStringLiteral("发货成功"));
    EXPECT_EQ(res.strcode, s.OrderSn);
    EXPECT_FALSE(sim.IsWaiting(s.ShipmentId));
    EXPECT_EQ(sim.Shipment(s.ShipmentId).ShippingId, 1);
    EXPECT_EQ(sim.Shipment(s.ShipmentId).TrackingNumber, QStringLiteral("ZT7788"));

    // Shipping takes two requests: first the tracking number is set, then the shipment is sent
    // out.
    const auto number =
        sim.Api().RequestsTo(QStringLiteral("/single/shipments/trackingnumber/normal"));
    ASSERT_EQ(number.size(), 1);
    // FormFields is an ordered list, so this also fixes the field order of the request.
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("shipment_list[0][shipment_id]"), s.ShipmentId},
        {QStringLiteral("shipment_list[0][tracking_number]"), QStringLiteral("ZT7788")},
        {QStringLiteral("shipping_id"), QStringLiteral("1")},
        {QStringLiteral("pati"), TSimDdPrint::Pati()},
        {QStringLiteral("shop_id"), QString::number(KShopId)}};
    EXPECT_EQ(number.first().FormFields(), fields);
    const auto out = sim.Api().RequestsTo(QStringLiteral("/single/shipments/shippingOut"));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.first().FormFields().size(), 4);
    EXPECT_EQ(out.first().Header(QStringLiteral("Content-Type")),
              QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));

    // The service's courier list is asked once per manager.
    const TDdShipment t = waiting.at(2);
    mgr->Deliver(index, DeliverOf(t, QStringLiteral("圆通"), QStringLiteral("YT1")), res);
    EXPECT_TRUE(res.success);
    EXPECT_EQ(sim.Api().RequestsTo(QStringLiteral("/shipping/setting/unAdd/list")).size(), 1);
    EXPECT_EQ(sim.WaitingCount(KShopId), 1);
}

// The service list maps 德邦 to 19 and 中通 to 999. "德邦快递" finds nothing in the table once 快递 goes, so
// it takes 19 from the service. 中通 keeps its table id 1, because a service entry only adds names
// the table lacks.
TEST_F(DuoDuo, CourierListAddsNamesButKeepsTableIds) {
    const int index = AddShop();
    sim.SetCourierList({{QStringLiteral("德邦"), 19}, {QStringLiteral("中通"), 999}});
    const TDdShipment s = Waiting(2).at(0);
    TResultInfo res;
    mgr->Deliver(index, DeliverOf(s, QStringLiteral("德邦快递"), QStringLiteral("DB1")), res);
    EXPECT_TRUE(res.success) << res.msg.toStdString();
    EXPECT_EQ(sim.Shipment(s.ShipmentId).ShippingId, 19);
    EXPECT_EQ(mgr->ShipCodeOf(QStringLiteral("中通")), 1);
    EXPECT_TRUE(mgr->ShipCodesLoaded());
}

// A dropped courier-list request makes Deliver throw before any tracking number is sent, and the
// list stays unloaded.
TEST_F(DuoDuo, CourierListFailureLeavesDeliver) {
    const int index = AddShop();
    const TDdShipment s = Waiting(1).at(0);
    TDdFault drop;
    drop.Drop = true;
    sim.InjectFault(QStringLiteral("/shipping/setting/unAdd/list"), drop);
    TResultInfo res;
    EXPECT_THROW(
        mgr->Deliver(index, DeliverOf(s, QStringLiteral("中通"), QStringLiteral("Z1")), res),
        ENetHTTPClientException);
    EXPECT_FALSE(mgr->ShipCodesLoaded());
    EXPECT_TRUE(
        sim.Api().RequestsTo(QStringLiteral("/single/shipments/trackingnumber/normal")).isEmpty());
    // The next delivery asks again.
    mgr->Deliver(index, DeliverOf(s, QStringLiteral("中通"), QStringLiteral("Z1")), res);
    EXPECT_TRUE(res.success);
    EXPECT_EQ(sim.Api().RequestsTo(QStringLiteral("/shipping/setting/unAdd/list")).size(), 2);
}

TEST_F(DuoDuo, DeliverResultTexts) {
    const int index = AddShop();
    const QString number = QStringLiteral("/single/shipments/trackingnumber/normal");
    const QString out = QStringLiteral("/single/shipments/shippingOut");
    // Builds a fault from a status and body; a dropped connection uses status 0 with an empty
    // body.
    const auto fault = [](int status, const char* body, bool drop = false) {
        TDdFault f;
        f.Status = status;
        f.Body = body;
        f.Drop = drop;
        return f;
    };
    // The service carries the request out, then the connection is lost.
    TDdFault lost;
    lost.LoseAnswer = true;
    // The text for a ship-out request that may have reached the service. It covers a dropped
    // connection, an answer that is not JSON, and a lost answer.
    const QString unknown = QStringLiteral("网络故障（发货结果未知，请到店铺后台核对）");
    // shipOutSent tells whether the ship-out request went out at all; shipped tells whether the
    // simulator no longer lists the shipment as waiting.
    const struct {
        const char* name;
        QString path;
        TDdFault fault;
        bool success;
        QString msg;
        bool shipOutSent;
        bool shipped;
    } cases[] = {
        {"ship-out 500 with code 0", out, fault(500, "{\"code\":0}"), true,
         QStringLiteral("发货成功"), true, false},
        {"number code 1 without msg", number, fault(200, "{\"code\":1}"), false, QString(), false,
         false},
        {"number code 2 with msg", number, fault(200, "{\"code\":2,\"msg\":\"单号重复\"}"), false,
         QStringLiteral("单号重复"), false, false},
        {"number status 500", number, fault(500, "{\"code\":0}"), false,
         QStringLiteral("设置快递及单号错误"), false, false},
        {"number without code", number, fault(200, "{\"msg\":\"ok\"}"), false,
         QStringLiteral("设置快递及单号错误"), false, false},
        {"number dropped", number, fault(0, "", true), false, QStringLiteral("网络故障"), false,
         false},
        {"number not JSON", number, fault(200, "<html>"), false, QStringLiteral("网络故障"), false,
         false},
        {"ship-out dropped", out, fault(0, "", true), false, unknown, true, false},
        {"ship-out not JSON", out, fault(200, "<html>"), false, unknown, true, false},
        // After the number request on the same client: lost once, and
        // never sent again.
        {"ship-out answer lost", out, lost, false, unknown, true, true},
        {"number answer lost", number, lost, false, QStringLiteral("网络故障"), false, false},
        {"ship-out error_msg", out,
         fault(200, "{\"code\":3,\"data\":[{\"error_msg\":\"已发货\"}]}"), false,
         QStringLiteral("已发货"), true, false},
        {"ship-out code without data", out, fault(200, "{\"code\":3}"), false,
         QStringLiteral("发货失败"), true, false},
        {"ship-out without code", out, fault(200, "{\"data\":[]}"), false,
         QStringLiteral("发货失败"), true, false},
    };
    // Each case gets a fresh shipment from index 100 on, so a shipment shipped in one case cannot
    // affect the next.
    int n = 0;
    for (const auto& c : cases) {
        sim.ClearRequests();
        const TDdShipment s = TSimDdPrint::MakeShipment(KShopId, 100 + n++, KNow.addDays(-2));
        sim.AddShipment(s);
        sim.InjectFault(c.path, c.fault);
        TResultInfo res;
        // Starts from the opposite result, so the check proves that Deliver writes success in
        // every case.
        res.success = !c.success;
        // The courier name is the same for every case, so only the injected fault differs between
        // them.
        mgr->Deliver(index, DeliverOf(s, QStringLiteral("韵达快递"), QStringLiteral("YD9")), res);
        EXPECT_EQ(res.success, c.success) << c.name;
        EXPECT_EQ(res.msg, c.msg) << c.name;
        EXPECT_EQ(res.strcode, s.OrderSn) << c.name;
        // The tracking number is asked exactly once in every case, including lost answers, so no
        // case sends it twice.
        EXPECT_EQ(sim.Api().RequestsTo(out).size(), c.shipOutSent ? 1 : 0) << c.name;
        EXPECT_EQ(sim.Api().RequestsTo(number).size(), 1) << c.name;
        EXPECT_EQ(!sim.IsWaiting(s.ShipmentId), c.shipped) << c.name;
        // Faults are cleared after the case and requests before the next one.
        sim.ClearFaults();
    }
}

// ------------------------------------------------------------------ sign-in state and shops

TEST_F(DuoDuo, CheckEnableAllSetsFlags) {
    // Shop a is switched off locally but signed in at the service. Shop b is signed out at the
    // service, and shop c's check fails with status 500.
    const int a = AddShop(5501, QStringLiteral("甲店"));
    const int b = AddShop(5502, QStringLiteral("乙店"));
    const int c = AddShop(5503, QStringLiteral("丙店"));
    mgr->ShopDB()->SetEnable(a, false);
    sim.SetShopAuthorized(QStringLiteral("5502"), false); // "data" and "code" 5
    TDdFault f;
    f.Status = 500;
    f.When = [](const TRecordedRequest& r) {
        return r.Param(QStringLiteral("shop_id")) == u"5503";
    };
    sim.InjectFault(QStringLiteral("/single/shop/shipment/stat"), f);
    mgr->CheckEnableAll();
    EXPECT_TRUE(mgr->getShopInfo(a).Enabled);
    EXPECT_FALSE(mgr->getShopInfo(b).Enabled);
    EXPECT_TRUE(mgr->getShopInfo(c).Enabled); // status 500 keeps it

    // One state request per shop. They use a JSON header set with no Origin or Sec-Fetch headers,
    // unlike the order requests.
    const auto sent = sim.Api().RequestsTo(QStringLiteral("/single/shop/shipment/stat"));
    ASSERT_EQ(sent.size(), 3);
    const TRecordedRequest& r = sent.first();
    EXPECT_EQ(r.Param(QStringLiteral("pati")), TSimDdPrint::Pati());
    EXPECT_EQ(r.Header(QStringLiteral("Accept")), QStringLiteral("application/json"));
    EXPECT_EQ(r.Header(QStringLiteral("Content-Type")),
              QStringLiteral("application/json; charset=utf-8"));
    EXPECT_EQ(r.Header(QStringLiteral("Accept-Language")),
              QStringLiteral("zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"));
    EXPECT_EQ(r.Header(QStringLiteral("Referer")), sim.WebOrigin());
    EXPECT_TRUE(r.Header(QStringLiteral("Origin")).isEmpty());
    EXPECT_TRUE(r.Header(QStringLiteral("Sec-Fetch-Mode")).isEmpty());

    // A session the service no longer knows: no "data", so not signed in.
    sim.RevokeTokens();
    mgr->CheckEnableAll();
    EXPECT_FALSE(mgr->getShopInfo(a).Enabled);
}

// A sign-in finishing on the worker thread re-adds a shop (it moves to the end
// of the list) while that shop's state request is in flight. Every shop is
// asked once, and each flag belongs to its own shop: the re-added shop keeps
// what its sign-in said.
TEST_F(DuoDuo, CheckEnableAllRacesASignInThatReAddsAShop) {
    // The 乙店 shop is signed out at the service; the other two are signed in.
    AddShop(5501, QStringLiteral("甲店"));
    AddShop(5502, QStringLiteral("乙店"));
    AddShop(5503, QStringLiteral("丙店"));
    sim.SetShopAuthorized(QStringLiteral("5502"), false); // 乙店 signed out
    // Every flag starts as the opposite of what the check should find.
    mgr->ShopDB()->SetEnable(0, false);
    mgr->ShopDB()->SetEnable(1, true);
    mgr->ShopDB()->SetEnable(2, false);

    // The hook starts the re-adding sign-in the first time the state of shop 5501 is asked.
    // started keeps a second request for that shop from starting another thread. The thread is
    // joined only after CheckEnableAll returns.
    std::thread signIn;
    bool started = false;
    TDdFault hook; // never answers instead of the service: only starts the sign-in
    hook.When = [&](const TRecordedRequest& r) {
        if (!started && r.Param(QStringLiteral("shop_id")) == u"5501") {
            started = true;
            signIn = std::thread([&] {
                // Same id and name as the stored shop with a changed cookie; its flag is what this
                // sign-in reports.
                TShopInfo again;
                again.ID = 5501;
                again.Name = QStringLiteral("甲店");
                again.Cookie = cookie + QStringLiteral(";again=1");
                again.Enabled = true;
                again.Selected = true;
                mgr->ShopDB()->AddShop(again);
            });
            // Time for the sign-in to land while the answer is still owed.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    };
    sim.InjectFault(QStringLiteral("/single/shop/shipment/stat"), hook);
    mgr->CheckEnableAll();
    signIn.join();

    // Counts requests per shop id, so a shop asked twice or skipped after the list moved is
    // caught.
    QMap<QString, int> asked;
    for (const TRecordedRequest& r :
         sim.Api().RequestsTo(QStringLiteral("/single/shop/shipment/stat")))
        ++asked[r.Param(QStringLiteral("shop_id"))];
    EXPECT_EQ(asked.value(QStringLiteral("5501")), 1);
    EXPECT_EQ(asked.value(QStringLiteral("5502")), 1);
    EXPECT_EQ(asked.value(QStringLiteral("5503")), 1);
    // Re-adding an existing shop replaces it rather than adding a fourth entry, and puts it last.
    ASSERT_EQ(mgr->ShopCount(), 3);
    EXPECT_EQ(mgr->getShopInfo(2).Name, QStringLiteral("甲店")); // re-added at the end
    // Looked up by name because indexes changed during the check.
    EXPECT_TRUE(mgr->getShopInfo(mgr->GetShopIndexByName(QStringLiteral("甲店"))).Enabled);
    EXPECT_FALSE(mgr->getShopInfo(mgr->GetShopIndexByName(QStringLiteral("乙店"))).Enabled);
    EXPECT_TRUE(mgr->getShopInfo(mgr->GetShopIndexByName(QStringLiteral("丙店"))).Enabled);
}

namespace {
// Runs the shop-list load of a sign-in directly, as the sign-in worker does.
class TSignInProbe : public TPDDShop_DUODUO {
  public:
    using TPDDShop_DUODUO::RunSignIn;
};
} // namespace

// The first shop has a facility and a full address. The second has enabled 2, and three more have
// ids that must be skipped. 4294967296 is one past the largest 32-bit unsigned value, "0" is zero,
// and "abc" is sent as text.
TEST_F(DuoDuo, ShopListLoadStoresShopsWithFacility) {
    TDdShop first;
    first.ShopId = QStringLiteral("7001");
    first.Name = QStringLiteral("一号店");
    first.FacilityId = 31;
    first.Province = QStringLiteral("浙江省");
    first.City = QStringLiteral("杭州市");
    first.District = QStringLiteral("余杭区");
    first.Address = QStringLiteral("文一西路, 998号 A座");
    first.SenderName = QStringLiteral("王 小二");
    first.SenderMobile = QStringLiteral("13900001111");
    sim.AddShop(first);
    TDdShop second;
    second.ShopId = QStringLiteral("7002");
    second.Name = QStringLiteral("二号店");
    second.Enabled = 2;
    sim.AddShop(second);
    const struct {
        const char* id;
        bool asText;
    } skipped[] = {{"4294967296", false}, {"0", false}, {"abc", true}};
    for (const auto& k : skipped) {
        TDdShop s;
        s.ShopId = QString::fromLatin1(k.id);
        s.ShopIdAsText = k.asText;
        s.Name = QStringLiteral("跳过") + s.ShopId;
        sim.AddShop(s);
    }

    TSignInProbe probe;
    probe.LoadFromFile(dir.filePath(QStringLiteral("Probe.db")));
    int logins = 0;
    // The login event fires once per sign-in, with the manager itself as sender.
    probe.OnShopLogin = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &probe);
        ++logins;
    };
    // The probe's own store starts empty, so the shops counted next come from this sign-in alone.
    probe.RunSignIn(cookie);
    EXPECT_EQ(logins, 1);
    ASSERT_EQ(probe.ShopCount(), 2);
    const TShopInfo a = probe.getShopInfo(0);
    EXPECT_EQ(a.ID, 7001);
    EXPECT_EQ(a.Name, QStringLiteral("一号店"));
    EXPECT_EQ(a.Cookie, cookie);
    EXPECT_TRUE(a.Enabled);
    EXPECT_TRUE(a.Selected);
    EXPECT_EQ(a.RefId, 31);
    // refAddr joins province, city, district, address, sender name and mobile with single spaces.
    // The commas and spaces inside the address and the sender name are removed first.
    EXPECT_EQ(a.refAddr,
              QStringLiteral("浙江省 杭州市 余杭区 文一西路998号A座 王小二 13900001111"));
    const TShopInfo b = probe.getShopInfo(1);
    EXPECT_EQ(b.ID, 7002);
    // Only a matching facility fills RefId and refAddr; without one they stay 0 and empty.
    EXPECT_FALSE(b.Enabled); // "enabled" 2
    EXPECT_EQ(b.RefId, 0);
    EXPECT_TRUE(b.refAddr.isEmpty());

    // The shop list is asked once, with the eight-language Accept-Language.
    const auto shops = sim.Api().RequestsTo(QStringLiteral("/common/shops"));
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(
        shops.first().Header(QStringLiteral("Accept-Language")),
        QStringLiteral("zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6,zh-TW;q=0.5,pl;q=0.4"));
    EXPECT_EQ(shops.first().Header(QStringLiteral("Content-Type")),
              QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    EXPECT_EQ(sim.Api()
                  .RequestsTo(QStringLiteral("/common/facility/list"))
                  .first()
                  .Param(QStringLiteral("pati")),
              TSimDdPrint::Pati());
}

// Only the shop 7001 exists at the service, and it is never stored in either case below.
TEST_F(DuoDuo, ShopListFailuresAddNothingOrEndQuietly) {
    TDdShop s;
    s.ShopId = QStringLiteral("7001");
    s.Name = QStringLiteral("一号店");
    sim.AddShop(s);
    TSignInProbe probe;
    probe.LoadFromFile(dir.filePath(QStringLiteral("Probe.db")));
    int logins = 0;
    probe.OnShopLogin = [&](TObject*) { ++logins; };

    // Refused session: no shop, but the sign-in still ends normally.
    probe.RunSignIn(TPDDShop_DUODUO::AppendAccessToken(QStringLiteral("express_flag=unknown")));
    EXPECT_EQ(probe.ShopCount(), 0);
    EXPECT_EQ(logins, 1);
    // A dropped connection ends the worker without the event.
    TDdFault drop;
    drop.Drop = true;
    sim.InjectFault(QStringLiteral("/common/shops"), drop);
    // RunSignIn returns without throwing here; the shop count and the event count stay as they
    // were.
    probe.RunSignIn(cookie);
    EXPECT_EQ(probe.ShopCount(), 0);
    EXPECT_EQ(logins, 1);
}

// Every request of the manager with the header values of its kind.
TEST_F(DuoDuo, EveryRequestCarriesTheHeadersOfItsKind) {
    // AddShop registers the shop at the service, so the probe's sign-in below stores it with the
    // fixture cookie.
    AddShop();
    const TDdShipment s = Waiting(2).first();
    TSignInProbe probe;
    probe.LoadFromFile(dir.filePath(QStringLiteral("Probe.db")));
    probe.RunSignIn(cookie);
    const int index = probe.GetShopIndexByName(KShopName);
    // The probe then makes every kind of request once or more: state check, page fetch, decrypt
    // and delivery.
    ASSERT_GE(index, 0);
    probe.CheckEnableAll();
    QList<TOrderInfo> ol;
    probe.getOrderList(index, ol);
    probe.DecodeReciever(KShopName, s.OrderSn, s.ShipmentId);
    TResultInfo res;
    probe.Deliver(index, DeliverOf(s, QStringLiteral("中通"), QStringLiteral("Z9")), res);
    ASSERT_TRUE(res.success) << res.msg.toStdString();

    const QString web = sim.WebOrigin();
    const QString form = QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8");
    const QString lang6 = QStringLiteral("zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6");
    const QString lang8 = lang6 + QStringLiteral(",zh-TW;q=0.5,pl;q=0.4");
    // Each path's expected header family, from the sign-in's shop and facility requests to the
    // final ship-out step. origin empty means neither Origin nor any Sec-Fetch header may be sent.
    const struct {
        const char* path;
        QString accept;
        QString contentType;
        QString language;
        QString origin; // empty: not sent, nor the Sec-Fetch headers
        QString referer;
    } cases[] = {
        {"/common/shops", QStringLiteral("*/*"), form, lang8, web, web},
        {"/common/facility/list", QStringLiteral("*/*"), form, lang8, web, web},
        {"/single/shop/shipment/stat", QStringLiteral("application/json"),
         QStringLiteral("application/json; charset=utf-8"),
         QStringLiteral("zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"), QString(), web},
        {"/single/shipments/get", QStringLiteral("*/*"), form, lang6, web, web},
        {"/pdd/control/decrypt/v1/receiverName", QStringLiteral("*/*"),
         QStringLiteral("application/json"), lang8, web, web + u'/'},
        {"/pdd/control/decrypt/v1/receiverPhone", QStringLiteral("*/*"),
         QStringLiteral("application/json"), lang8, web, web + u'/'},
        {"/pdd/control/decrypt/v1/receiverAddress", QStringLiteral("*/*"),
         QStringLiteral("application/json"), lang8, web, web + u'/'},
        {"/shipping/setting/unAdd/list", QStringLiteral("*/*"), form, lang6, web, web + u'/'},
        {"/single/shipments/trackingnumber/normal", QStringLiteral("*/*"), form, lang6, web, web},
        {"/single/shipments/shippingOut", QStringLiteral("*/*"), form, lang6, web, web},
    };
    for (const auto& c : cases) {
        const auto sent = sim.Api().RequestsTo(QString::fromLatin1(c.path));
        ASSERT_FALSE(sent.isEmpty()) << c.path;
        // Every recorded request of a path is checked, not just the first.
        for (const TRecordedRequest& r : sent) {
            EXPECT_EQ(r.Header(QStringLiteral("User-Agent")), ShopUserAgent().trimmed()) << c.path;
            EXPECT_EQ(r.Header(QStringLiteral("Accept")), c.accept) << c.path;
            EXPECT_EQ(r.Header(QStringLiteral("Content-Type")), c.contentType) << c.path;
            EXPECT_EQ(r.Header(QStringLiteral("Accept-Encoding")),
                      QStringLiteral("gzip, deflate, br"))
                << c.path;
            EXPECT_EQ(r.Header(QStringLiteral("Accept-Language")), c.language) << c.path;
            EXPECT_EQ(r.Header(QStringLiteral("Origin")), c.origin) << c.path;
            EXPECT_EQ(r.Header(QStringLiteral("Referer")), c.referer) << c.path;
            // The three Sec-Fetch headers are sent exactly when Origin is.
            const bool fetch = !c.origin.isEmpty();
            EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Site")),
                      fetch ? QStringLiteral("same-site") : QString())
                << c.path;
            EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Mode")),
                      fetch ? QStringLiteral("cors") : QString())
                << c.path;
            EXPECT_EQ(r.Header(QStringLiteral("Sec-Fetch-Dest")),
                      fetch ? QStringLiteral("empty") : QString())
                << c.path;
            // Every kind of request carries the issued token as its AccessToken cookie.
            EXPECT_EQ(r.Cookie(QStringLiteral("AccessToken")), token) << c.path;
        }
    }
}

// How the answer of a later page ends the fetch or lets it go on, whatever
// the layout of its text.
TEST_F(DuoDuo, LaterPageAnswers) {
    // 450 waiting is pages of 200, 200 and 50, and only page 1 gets the injected answer.
    const int index = AddShop();
    Waiting(450);
    // 200 orders means the fetch stopped after page 0. 250 means page 1 added nothing and page 2's
    // 50 followed.
    const struct {
        const char* body;
        int orders;  // orders listed
        bool raises; // the fetch ends with an error
    } cases[] = {
        {R"({"code":"7","data":{}})", 200, false},
        {R"({"data":{"code":0,"total_num":1},"code":3})", 200, false},
        {R"({ "msg" : "a,\"}{]" , "code" : 4 })", 200, false},
        {R"({"code":1.5})", 200, false},
        {R"({"code":0,"data":{"total_num":450,"shipment_list":[]}})", 250, false},
        {R"({"data":{"total_num":450,"shipment_list":[]}})", 250, false},
        {"<html>busy</html>", 200, true},
        {R"({"code":0,"data":{"shipment_list":[{"confirm_time":"someday"}]}})", 200, true},
        {R"({"code":0})", 250, false},
        // Not JSON, although its code could be read.
        {R"({"code":4,"x":tru})", 200, true},
        {R"({"x":[1,,2],"code":5})", 200, true},
    };
    // Each case runs on the same manager with only its own fault, and reads into a fresh list.
    for (const auto& c : cases) {
        sim.ClearFaults();
        TDdFault f;
        f.Status = 200;
        f.Body = c.body;
        f.When = [](const TRecordedRequest& r) {
            return r.Param(QStringLiteral("page_no")) == u"1";
        };
        sim.InjectFault(QStringLiteral("/single/shipments/get"), f);
        QList<TOrderInfo> ol;
        // A non-zero top-level code stops the fetch quietly, whether written as text, as a
        // fraction or next to a nested code 0. A missing code with data, or an answer too short to
        // hold a list, lets the fetch go on. A text that is not valid JSON, even one whose code
        // could be read, and an unreadable confirm time both throw.
        if (c.raises)
            EXPECT_THROW(mgr->getOrderList(index, ol), std::exception) << c.body;
        else
            EXPECT_NO_THROW(mgr->getOrderList(index, ol)) << c.body;
        EXPECT_EQ(ol.size(), c.orders) << c.body;
    }
}
