// The shipping assistant's helpers, sign-in state, trade fetch and receiver
// decryption against the simulated service.
#include "http_client.h"
#include "json.h"
#include "kdzs_fixture.h"
#include "string_list.h"
#include "taobao_trade_parser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <chrono>
#include <thread>

namespace {

// One shop name and Taobao id shared by the fixture tests below.
const QString KShop = QStringLiteral("好运来淘宝店");
constexpr qint64 KShopId = 4400001;

} // namespace

// ------------------------------------------------------------------ helpers

TEST(KdzsHelpers, LandingMask) {
    // IsLandingUrl judges hosts against the overridden kdzs_domain, so the cases use an address of
    // their own.
    TServicesOverride hosts(
        {{QStringLiteral("kdzs_domain"), QStringLiteral("https://kuaidi.example")}});
    // A landing needs https, at least one label before the domain in the host, the path
    // /newIndex/index.xhtml and an appkey parameter whose value may be empty; letter case does not
    // matter. The last case puts the domain after a '?' on another host, so the match must be made
    // on the host itself.
    const struct {
        const char* url;
        bool landing;
    } cases[] = {
        {"https://tb3.kuaidi.example/newIndex/index.xhtml?appkey=1216", true},
        {"HTTPS://TB3.KUAIDI.EXAMPLE/NEWINDEX/INDEX.XHTML?APPKEY=1216", true},
        {"https://a.b.kuaidi.example/newIndex/index.xhtml?appkey=", true},
        {"http://tb3.kuaidi.example/newIndex/index.xhtml?appkey=1216", false},
        {"https://tb3.kuaidi.example/newIndex/index.xhtml?code=1", false},
        {"https://tb3.kuaidi.example/newIndex/index.xhtml", false},
        {"https://tb3.kuaidi.example/index.xhtml?appkey=1", false},
        {"https://kuaidi.example/newIndex/index.xhtml?appkey=1", false},
        // A foreign host whose address merely names the domain.
        {"https://evil.example/x?.kuaidi.example/newIndex/index.xhtml?appkey=1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTBShop_KDZS::IsLandingUrl(QString::fromLatin1(c.url)), c.landing) << c.url;
}

TEST(KdzsHelpers, QnQueryStringIsTheFirstRsidCookie) {
    // The value comes from the first cookie whose name begins with lower-case "rsid_": "RSID_1"
    // and "xrsid_1" are passed over, everything after the first '=' is kept ("rsid_=a=b" gives
    // "a=b"), blanks around the value are dropped, and no such cookie gives an empty text.
    const struct {
        const char* cookie;
        const char* value;
    } cases[] = {
        {"JSESSIONID=J1; rsid_7=first; rsid_8=second", "first"},
        {"rsid_=a=b;x=1", "a=b"},
        {"RSID_1=upper; rsid_2=lower", "lower"},
        {"a=1; xrsid_1=no", ""},
        {"", ""},
        {" rsid_9=v ; b=2", "v"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTBShop_KDZS::GetQnQueryString(QString::fromLatin1(c.cookie)),
                  QString::fromLatin1(c.value))
            << c.cookie;
}

TEST(KdzsHelpers, RandomTextIsThirteenDigitsThroughTheClock) {
    // The fixed clock becomes the global instance, so QueryRandomText reads the test's time
    // instead of the system's.
    TFixedClock clock(KKdzsNow);
    TClock::SetInstance(&clock);
    static const QRegularExpression form(QStringLiteral("^16040468(1[0-8][0-9]{3})$"));
    // Offsets from zero up to one year (86400000 ms times 365) must each still give 13 digits of
    // the pattern's form, and a second call at the same moment must give the same text, so the
    // text depends on the clock alone.
    for (qint64 ms : {0LL, 1LL, 999LL, 123456789LL, 86400000LL * 365}) {
        clock.Set(KKdzsNow.addMSecs(ms));
        const QString a = TTBShop_KDZS::QueryRandomText();
        EXPECT_EQ(a.size(), 13);
        EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
        EXPECT_EQ(TTBShop_KDZS::QueryRandomText(), a); // the same moment, the same text
    }
    // Undoes the global clock so later tests do not read this test's stack object after it is
    // gone.
    TClock::SetInstance(nullptr);
}

TEST(KdzsHelpers, PrintSettingsAreOneCompactObject) {
    const QString text = TTBShop_KDZS::GetPrintSetInfo();
    // No blank anywhere: the settings are one compact JSON text, not a formatted one.
    EXPECT_FALSE(text.contains(u' '));
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(o.size(), 42);
    // btnViewConfig holds JSON written as a string inside the outer object, so it is parsed a
    // second time.
    ASSERT_TRUE(o.value(QStringLiteral("btnViewConfig")).isString());
    const QJsonObject btn =
        QJsonDocument::fromJson(o.value(QStringLiteral("btnViewConfig")).toString().toUtf8())
            .object();
    EXPECT_EQ(btn.value(QStringLiteral("config")).toObject().value(QStringLiteral("hidden")),
              QJsonValue(QStringLiteral("noUnreachable")));
    EXPECT_EQ(o.value(QStringLiteral("pageSizeSet")), QJsonValue(QStringLiteral("200")));
    EXPECT_EQ(o.value(QStringLiteral("deductStockChoose")), QJsonValue(QStringLiteral("ship")));
}

// One record per package, filled from the first order of its first trade; later orders and trades
// are never read.
TEST(KdzsParser, OnePackageOneRecordFromItsFirstOrder) {
    const QByteArray text = R"({"result":100,"data":{"packages":[
      {"togetherId":1234,"receiverName":"张*","receiverState":"浙江省","receiverCity":"杭州市",
       "receiverDistrict":"西湖区","receiverAddress":"文**","receiverMobile":"138****0000",
       "payTime":"2026-12-11 09:00:00","receiverSecret":"r","mobileSecret":"m",
       "trades":[{"tid":"9","orders":[{"oid":3100000000000000123,"title":"杯子","price":"9.90","totalFee":19.8},
                                      {"oid":2,"title":"不读"}]},
                 {"tid":"10","orders":[{"oid":3,"title":"也不读"}]}]},
      {"togetherId":"77","trades":[]},
      {"togetherId":78,"payTime":"x","trades":[{"tid":"1","orders":[{"oid":"5"}]}]}]}})";
    QList<TOrderInfo> ol;
    ol << TOrderInfo(); // kept: the list is appended to
    ParseTaobaoTrades(QString::fromUtf8(text), ol);
    // Three records: the one already in the list, package 1234 and package 78; package "77" has no
    // trades and adds nothing.
    ASSERT_EQ(ol.size(), 3);
    const TOrderInfo& o = ol[1];
    // The oid 3100000000000000123 is above 2^53, so it must be copied as exact digits; going
    // through a double would change its last digits.
    EXPECT_EQ(o.ordersn, QStringLiteral("3100000000000000123"));
    EXPECT_EQ(o.orderid, o.ordersn);
    EXPECT_EQ(o.Name, QStringLiteral("杯子"));
    // goodsID is the package's togetherId, and the handle joins togetherId, receiverSecret and
    // mobileSecret with commas.
    EXPECT_EQ(o.goodsID, 1234);
    EXPECT_EQ(o.shipment_id, QStringLiteral("1234,r,m"));
    EXPECT_EQ(o.rec_name, QStringLiteral("张*"));
    EXPECT_EQ(o.rec_province, QStringLiteral("浙江省"));
    EXPECT_EQ(o.rec_city, QStringLiteral("杭州市"));
    EXPECT_EQ(o.rec_district, QStringLiteral("西湖区"));
    EXPECT_EQ(o.rec_Addrs, QStringLiteral("文**"));
    EXPECT_EQ(o.rec_tel, QStringLiteral("138****0000"));
    EXPECT_EQ(o.paytime, QStringLiteral("2026-12-11 09:00:00"));
    // price gives order_amount, and totalFee, a JSON number, gives goods_amount as its shortest
    // text "19.8".
    EXPECT_EQ(o.order_amount, QStringLiteral("9.90"));
    EXPECT_EQ(o.goods_amount, QStringLiteral("19.8"));
    EXPECT_EQ(o.buymemo, QString());
    // Nothing of the package before survives.
    EXPECT_EQ(ol[2].rec_name, QString());
    // Package 78 has no secrets, so both fields after its id are empty.
    EXPECT_EQ(ol[2].shipment_id, QStringLiteral("78,,"));
    // Text that is not JSON raises EJsonError rather than giving an empty list.
    EXPECT_THROW(ParseTaobaoTrades(QStringLiteral("<html>"), ol), EJsonError);
}

// Both readers write a handle whose secrets hold a comma or a quote in the
// delimited form, and the plain one as it always was.
TEST(KdzsParser, HandleQuotesSecretsThatNeedIt) {
    const QByteArray text = R"({"result":100,"data":{"packages":[
      {"togetherId":4321,"receiverSecret":"a,b","mobileSecret":"c\"d",
       "trades":[{"tid":"9","orders":[{"oid":"1"}]}]},
      {"togetherId":4322,"receiverSecret":"r","mobileSecret":"m",
       "trades":[{"tid":"8","orders":[{"oid":"2"}]}]}]}})";
    // The same answer goes through the text reader and the parsed-tree reader, and both must write
    // the same handles.
    QList<TOrderInfo> onePass, tree;
    ParseTaobaoTrades(QString::fromUtf8(text), onePass);
    ParseTaobaoTrades(JsonParseObjectUtf8(text), tree);
    for (const QList<TOrderInfo>* ol : {&onePass, &tree}) {
        ASSERT_EQ(ol->size(), 2);
        // Delimited form: a field holding a comma or quote is wrapped in quotes and each inner
        // quote is doubled, so c"d becomes "c""d".
        EXPECT_EQ((*ol)[0].shipment_id, QStringLiteral("4321,\"a,b\",\"c\"\"d\""));
        EXPECT_EQ((*ol)[1].shipment_id, QStringLiteral("4322,r,m"));
    }
}

// Every handle splits back into its id and secrets, however plain or odd the
// secrets are.
TEST(KdzsParser, HandlesSplitBackIntoIdAndSecrets) {
    // Empty, blank, tab, newline, control and DEL characters as well as commas and quotes, with
    // every pair tried as receiver and mobile secret.
    const QStringList secrets = {QString(),
                                 QStringLiteral("~rs~1000000~"),
                                 QStringLiteral("加密=/+"),
                                 QStringLiteral("a b"),
                                 QStringLiteral("a\tb"),
                                 QStringLiteral("\n"),
                                 QStringLiteral("a,b"),
                                 QStringLiteral("\"q\""),
                                 QStringLiteral("x\x1Fy"),
                                 QStringLiteral("!~\x7F")};
    for (const QString& r : secrets) {
        for (const QString& m : secrets) {
            // A negative id checks that the sign travels through the handle as text.
            const QString handle = TaobaoShipmentHandle(-42, r, m);
            EXPECT_EQ(SplitDelimitedText(handle, u','), (QStringList{QStringLiteral("-42"), r, m}))
                << handle.toStdString();
            // The handle is exactly the delimited join of the id and both secrets, so
            // SplitDelimitedText gives the three fields back.
            EXPECT_EQ(handle, JoinDelimitedText({QStringLiteral("-42"), r, m}, u','))
                << handle.toStdString();
        }
    }
}

// ------------------------------------------------------------------ fetch

TEST_F(KdzsFixture, FetchGivesOneRecordPerParcel) {
    const int index = AddShop(KShopId, KShop);
    // Three waiting trades of the shop, in the order the fetch is expected to list them.
    QList<TKdzsTrade> trades = Waiting(KShopId, 3);
    // Two trades merged into one parcel: one record, from the first trade.
    TKdzsTrade merged = TSimKdzs::MakeTrade(KShopId, 50, KKdzsNow.addDays(-2));
    // The merged trade shares the parcel id of trades[1], so that parcel still gives one record,
    // taken from its first trade.
    merged.TogetherId = trades[1].TogetherId;
    sim.AddTrades({merged});
    // Paid 31 days ago: outside the window.
    sim.AddTrades({TSimKdzs::MakeTrade(KShopId, 60, KKdzsNow.addDays(-31))});
    QList<TOrderInfo> ol;
    mgr->getOrderList(index, ol);
    // Three records: the merged trade adds none and the trade paid 31 days ago falls before the
    // window.
    ASSERT_EQ(ol.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const TKdzsTrade& t = trades[i];
        EXPECT_EQ(ol[i].ordersn, t.Tid);
        EXPECT_EQ(ol[i].goodsID, t.TogetherId);
        EXPECT_EQ(
            ol[i].shipment_id,
            QStringLiteral("%1,%2,%3").arg(t.TogetherId).arg(t.ReceiverSecret, t.MobileSecret));
        EXPECT_EQ(ol[i].Name, t.Orders[0].Title);
        EXPECT_EQ(ol[i].rec_province, t.Province);
        EXPECT_EQ(ol[i].paytime, t.PayTime);
    }
    const auto query = sim.RequestsTo(QStringLiteral("/trade/queryTrade"));
    ASSERT_EQ(query.size(), 1);
    EXPECT_EQ(query[0].FormFields().size(), 47);
    EXPECT_EQ(query[0].Param(QStringLiteral("taobaoIds")), QString::number(KShopId));
    // With the fixture clock on 2026-12-12, the window runs from midnight 30 days before that
    // date, 2026-11-12 00:00:00, to the end of the day itself.
    EXPECT_EQ(query[0].Param(QStringLiteral("startTime")), QStringLiteral("2026-11-12 00:00:00"));
    EXPECT_EQ(query[0].Param(QStringLiteral("endTime")), QStringLiteral("2026-12-12 23:59:59"));
    // The fetch saves the print settings once and asks for the details of all waiting trades in
    // one request.
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/printSet/savePrintSet")).size(), 1);
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/trade/getBatchTradeList")).size(), 1);
    // Every request of the fetch carries the shop's sign-in token.
    for (const TRecordedRequest& r : sim.Api().Requests())
        EXPECT_EQ(r.Header(QStringLiteral("qnquerystring")),
                  TTBShop_KDZS::GetQnQueryString(mgr->getShopInfo(index).Cookie));
}

TEST_F(KdzsFixture, WindowStartsThirtyDaysBeforeToday) {
    const int index = AddShop(KShopId, KShop);
    // The start is the date 30 days before today: 2026-03-31 gives 2026-03-01; 2026-03-01 gives
    // 2026-01-30 across February's 28 days; leap 2024's 29 days give 2024-01-31; and 2027-01-15
    // crosses the year to 2026-12-16.
    const struct {
        QDate today;
        const char* start;
    } cases[] = {
        {{2026, 3, 31}, "2026-03-01"}, {{2026, 12, 31}, "2026-12-01"}, {{2026, 3, 1}, "2026-01-30"},
        {{2024, 3, 1}, "2024-01-31"},  {{2027, 1, 15}, "2026-12-16"},
    };
    for (const auto& c : cases) {
        // The last second of the day must still count as today for both ends of the window.
        clock.Set(QDateTime(c.today, QTime(23, 59, 59)));
        // Cleared so that each case finds only its own query.
        sim.ClearRequests();
        QList<TOrderInfo> ol;
        mgr->getOrderList(index, ol);
        const auto q = sim.RequestsTo(QStringLiteral("/trade/queryTrade"));
        ASSERT_EQ(q.size(), 1);
        EXPECT_EQ(q[0].Param(QStringLiteral("startTime")),
                  QString::fromLatin1(c.start) + QStringLiteral(" 00:00:00"));
        EXPECT_EQ(q[0].Param(QStringLiteral("endTime")),
                  c.today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
    }
}

// A shop without waiting trades is no failure: the fetch is whole.
TEST_F(KdzsFixture, NoWaitingTradesSendsNoDetailRequest) {
    const int index = AddShop(KShopId, KShop);
    QList<TOrderInfo> ol;
    // Only the first query fails with 500. The second goes through, finds nothing waiting and must
    // clear the incomplete flag the first one set.
    sim.InjectFault(QStringLiteral("/trade/queryTrade"), {500, {}, false, 1});
    mgr->getOrderList(index, ol);
    ASSERT_TRUE(mgr->OrdersIncomplete());
    mgr->getOrderList(index, ol);
    EXPECT_TRUE(ol.isEmpty());
    EXPECT_FALSE(mgr->OrdersIncomplete());
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/trade/queryTrade")).size(), 2);
    // With no trade waiting, the detail request is never sent.
    EXPECT_TRUE(sim.RequestsTo(QStringLiteral("/trade/getBatchTradeList")).isEmpty());
}

// A query or detail request the service does not answer with success adds
// nothing and says that the shop's list is not whole; an answer that is not
// JSON, or a transport failure, raises the seller's text instead. The next
// fetch that goes through is whole again.
TEST_F(KdzsFixture, FailedAnswersOfTheFetch) {
    const int index = AddShop(KShopId, KShop);
    Waiting(KShopId, 2);
    // Incomplete means no records and the flag set; Whole means both trades listed; SellerError is
    // a std::exception with the seller's text; NetworkError is an ENetHTTPClientException.
    enum TOutcome { Incomplete, Whole, SellerError, NetworkError };
    const struct {
        const char* path;
        TKdzsFault fault;
        TOutcome outcome;
    } cases[] = {
        {"/printSet/savePrintSet", {500, "oops", false, 1}, Whole}, // not read: fetch goes on
        {"/trade/queryTrade", {500, "{\"result\":100}", false, 1}, Incomplete},
        {"/trade/queryTrade", {200, "{\"result\":101,\"message\":\"x\"}", false, 1}, Incomplete},
        {"/trade/queryTrade", {200, "<html>busy</html>", false, 1}, SellerError},
        {"/trade/queryTrade", {200, {}, true, 1}, NetworkError},
        {"/trade/getBatchTradeList", {500, {}, false, 1}, Incomplete},
        {"/trade/getBatchTradeList", {200, "{\"result\":100}", false, 1}, Incomplete},
        {"/trade/getBatchTradeList",
         {200, "{\"result\":101,\"message\":\"x\",\"data\":{}}", false, 1},
         Incomplete},
        // Laid out so that the document tree reads it.
        {"/trade/getBatchTradeList",
         {200, "{\"result\":101,\"data\":{\"packages\":[{\"receiverName\":{}}]}}", false, 1},
         Incomplete},
        {"/trade/getBatchTradeList", {200, "not json", false, 1}, SellerError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.fault.Body.toStdString());
        sim.InjectFault(QString::fromLatin1(c.path), c.fault);
        QList<TOrderInfo> ol;
        // A failed status stops the fetch even when its body reads as success, and an answer with
        // result 101 counts as failed.
        try {
            mgr->getOrderList(index, ol);
            EXPECT_NE(c.outcome, SellerError);
            EXPECT_NE(c.outcome, NetworkError);
            EXPECT_EQ(ol.size(), c.outcome == Whole ? 2 : 0);
            EXPECT_EQ(mgr->OrdersIncomplete(), c.outcome == Incomplete);
        } catch (const ENetHTTPClientException& e) {
            EXPECT_EQ(c.outcome, NetworkError);
            EXPECT_EQ(e.Reason(), QStringLiteral("网络故障"));
        } catch (const std::exception& e) {
            EXPECT_EQ(c.outcome, SellerError);
            EXPECT_STREQ(e.what(), "快递助手返回的数据无法识别");
        }
        // After each case a clean fetch must give both trades again and clear the flag, so no
        // failure leaves state behind.
        sim.ClearFaults();
        ol.clear();
        mgr->getOrderList(index, ol);
        EXPECT_EQ(ol.size(), 2);
        EXPECT_FALSE(mgr->OrdersIncomplete());
    }
}

// ------------------------------------------------------------------ state

TEST_F(KdzsFixture, SignInStatePerShop) {
    const int a = AddShop(KShopId, KShop);
    // A second shop of the same sign-in: same cookie, its own id.
    TKdzsShop other;
    other.TaobaoId = 4400002;
    other.Nick = QStringLiteral("好运来二店");
    sim.AddShop(other);
    TShopInfo b;
    b.ID = other.TaobaoId;
    b.Name = other.Nick;
    // The second shop takes the first one's cookie, so both state requests carry the same token.
    b.Cookie = mgr->getShopInfo(a).Cookie;
    mgr->ShopDB()->AddShop(b);
    // Both flags start off, so the check must be what switches them on.
    mgr->ShopDB()->SetEnable(0, false);
    mgr->ShopDB()->SetEnable(1, false);
    mgr->CheckEnableAll();
    // One state request per shop, even though both share one sign-in.
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/user/getRelaNicks")).size(), 2);
    EXPECT_TRUE(mgr->getShopInfo(0).Enabled);
    EXPECT_TRUE(mgr->getShopInfo(1).Enabled);
    EXPECT_EQ(mgr->getShopInfo(0).ID, KShopId);
    EXPECT_EQ(mgr->getShopInfo(1).ID, 4400002); // not the signed-in account's id

    // A status other than 200 leaves the flag as it was.
    sim.InjectFault(QStringLiteral("/user/getRelaNicks"), {502, {}, false, 2});
    // The 502 answers both shops' requests, and the flags set before stay on.
    mgr->CheckEnableAll();
    EXPECT_TRUE(mgr->getShopInfo(0).Enabled);
    // A refused session: not signed in.
    sim.RevokeSessions();
    mgr->CheckEnableAll();
    EXPECT_FALSE(mgr->getShopInfo(0).Enabled);
    EXPECT_FALSE(mgr->getShopInfo(1).Enabled);
    // The revoked session's rejection is expected twice, once per shop, since both send the same
    // token.
    AllowedRejections = {QStringLiteral("/user/getRelaNicks: no session (qnquerystring \"%1\")")
                             .arg(TTBShop_KDZS::GetQnQueryString(b.Cookie))};
    AllowedRejections << AllowedRejections[0];
}

// A sign-in finishing on the worker thread re-adds a shop (it moves to the end
// of the list) while that shop's state request is in flight. Every shop is
// asked once, and each flag and id belongs to its own shop: the signed-out
// shop neither reads signed in nor takes the re-added shop's id.
TEST_F(KdzsFixture, CheckEnableAllRacesASignInThatReAddsAShop) {
    // The service names the first shop's account as the signed-in one.
    const int a = AddShop(3300001, QStringLiteral("甲店"));
    TKdzsShop gone;
    gone.TaobaoId = 3300002;
    gone.Nick = QStringLiteral("乙店");
    sim.AddShop(gone);
    // 乙店's session is one the service does not know: signed out.
    StoreSignedInShop(*mgr, gone.TaobaoId, gone.Nick,
                      QStringLiteral("JSESSIONID=GONE; rsid_9=gone"));
    AddShop(3300003, QStringLiteral("丙店"));
    const QString cookieA = mgr->getShopInfo(a).Cookie;
    // Every flag starts as the opposite of what the check should find.
    mgr->ShopDB()->SetEnable(0, false);
    mgr->ShopDB()->SetEnable(1, true);
    mgr->ShopDB()->SetEnable(2, false);

    std::thread signIn;
    bool started = false;
    TKdzsFault hook; // never answers instead of the service: only starts the sign-in
    hook.Times = -1;
    // The first state request carrying shop A's token starts the re-adding sign-in on another
    // thread; started keeps it to one start.
    hook.When = [&](const TRecordedRequest& r) {
        if (!started &&
            r.Header(QStringLiteral("qnquerystring")) == TTBShop_KDZS::GetQnQueryString(cookieA)) {
            started = true;
            signIn = std::thread([&] {
                TShopInfo again;
                again.ID = 3300001;
                again.Name = QStringLiteral("甲店");
                again.Cookie = cookieA + QStringLiteral("; again=1");
                again.Enabled = true;
                again.Selected = true;
                // A shop with an existing id and name is replaced and moves to the end of the
                // list, as the later checks show.
                mgr->ShopDB()->AddShop(again);
            });
            // Time for the sign-in to land while the answer is still owed.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // Returning false leaves the answer to the service itself.
        return false;
    };
    sim.InjectFault(QStringLiteral("/user/getRelaNicks"), hook);
    mgr->CheckEnableAll();
    // Joined before the checks, so the re-added shop is in the store when it is read.
    signIn.join();

    QMap<QString, int> asked;
    for (const TRecordedRequest& r : sim.RequestsTo(QStringLiteral("/user/getRelaNicks")))
        ++asked[r.Header(QStringLiteral("qnquerystring"))];
    EXPECT_EQ(asked.value(TTBShop_KDZS::GetQnQueryString(cookieA)), 1);
    // "gone" is the rsid_ value of the signed-out shop's cookie, so this counts that shop's single
    // request.
    EXPECT_EQ(asked.value(QStringLiteral("gone")), 1);
    // Three tokens in all: shop A's, the signed-out shop's and the third shop's; the re-added copy
    // of A is not asked again.
    EXPECT_EQ(asked.size(), 3);
    ASSERT_EQ(mgr->ShopCount(), 3);
    EXPECT_EQ(mgr->getShopInfo(2).Name, QStringLiteral("甲店")); // re-added at the end
    // Looked up by name because the re-add moved shop A from index 0 to 2.
    const TShopInfo shopA = mgr->getShopInfo(mgr->GetShopIndexByName(QStringLiteral("甲店")));
    const TShopInfo shopB = mgr->getShopInfo(mgr->GetShopIndexByName(QStringLiteral("乙店")));
    const TShopInfo shopC = mgr->getShopInfo(mgr->GetShopIndexByName(QStringLiteral("丙店")));
    EXPECT_TRUE(shopA.Enabled);
    EXPECT_EQ(shopA.ID, 3300001);
    EXPECT_FALSE(shopB.Enabled);
    EXPECT_EQ(shopB.ID, 3300002);
    EXPECT_TRUE(shopC.Enabled);
    EXPECT_EQ(shopC.ID, 3300003);
    // Only the signed-out shop's request is expected to be refused by the service.
    AllowedRejections = {QStringLiteral("/user/getRelaNicks: no session (qnquerystring \"gone\")")};
}

// ------------------------------------------------------------------ receiver

TEST_F(KdzsFixture, DecryptionCrossesTheSecrets) {
    AddShop(KShopId, KShop);
    const TKdzsTrade t = Waiting(KShopId, 1)[0];
    // A handle written the way the fetch writes it: parcel id, receiver secret, mobile secret.
    const QString handle =
        QStringLiteral("%1,%2,%3").arg(t.TogetherId).arg(t.ReceiverSecret, t.MobileSecret);
    const TAddrInfo a = mgr->DecodeReciever(KShop, t.Tid, handle);
    EXPECT_EQ(a.Name, t.RealName);
    EXPECT_EQ(a.Tel, t.RealPhone);
    // Only name and phone are decrypted; the address stays empty.
    EXPECT_EQ(a.Addrs, QString());
    const auto sent = sim.RequestsTo(QStringLiteral("/user/decryBlurData"));
    ASSERT_EQ(sent.size(), 1);
    // The secrets go out crossed: for the handle "T,R,M" the request sends tids T, mobileSecret R
    // and receiverSecret M.
    EXPECT_EQ(
        sent[0].Param(QStringLiteral("decryData")),
        QStringLiteral("[{\"tids\":\"%1\",\"mobileSecret\":\"%2\",\"receiverSecret\":\"%3\"}]")
            .arg(t.TogetherId)
            .arg(t.ReceiverSecret, t.MobileSecret));

    // Handles that are not three parts send nothing.
    for (const QString& bad : {QStringLiteral("1,2"), QStringLiteral("1,2,3,4"), QString()}) {
        const TAddrInfo none = mgr->DecodeReciever(KShop, t.Tid, bad);
        EXPECT_EQ(none.Name, QString());
        EXPECT_EQ(none.Tel, QString());
    }
    // Still one request, so the three bad handles sent nothing.
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/user/decryBlurData")).size(), 1);
    // An answer that is not successful gives an empty record.
    sim.InjectFault(QStringLiteral("/user/decryBlurData"), {200, "{\"result\":0}", false, 1});
    // result 0 is not success, so the record stays empty.
    EXPECT_EQ(mgr->DecodeReciever(KShop, t.Tid, handle).Name, QString());
}

// Secrets that hold a comma, a quote or a blank survive the handle: the
// fetched order's receiver is decrypted; plain secrets keep the plain form.
TEST_F(KdzsFixture, HandleCarriesAnySecretToTheDecryption) {
    const int index = AddShop(KShopId, KShop);
    // The expected text after the id: plain secrets stay bare, a comma, blank or tab wraps a field
    // in quotes, and an inner quote is doubled.
    const struct {
        const char* receiver;
        const char* mobile;
        const char* handle; // after the parcel id and its comma
    } cases[] = {
        {"~rs~1~", "~ms~1~", "~rs~1~,~ms~1~"},
        {"AbC,1==", "x,y", "\"AbC,1==\",\"x,y\""},
        {"q\"1", "\"m", "\"q\"\"1\",\"\"\"m\""},
        {"with blank", "end\t", "\"with blank\",\"end\t\""},
    };
    QList<TKdzsTrade> trades;
    for (int i = 0; i < 4; ++i) {
        // Trades 70 to 73, paid a day ago, so all four fall in the window and are listed in this
        // order.
        TKdzsTrade t = TSimKdzs::MakeTrade(KShopId, 70 + i, KKdzsNow.addDays(-1));
        t.ReceiverSecret = QString::fromUtf8(cases[i].receiver);
        t.MobileSecret = QString::fromUtf8(cases[i].mobile);
        trades << t;
    }
    sim.AddTrades(trades);
    QList<TOrderInfo> ol;
    mgr->getOrderList(index, ol);
    ASSERT_EQ(ol.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].handle);
        const TOrderInfo& o = ol[i];
        ASSERT_EQ(o.ordersn, trades[i].Tid);
        EXPECT_EQ(o.shipment_id, QString::number(trades[i].TogetherId) + u',' +
                                     QString::fromUtf8(cases[i].handle));
        // Decrypting the handle the fetch produced must give back the real name and phone, so the
        // quoting is undone before the secrets are sent.
        const TAddrInfo a = mgr->DecodeReciever(KShop, o.ordersn, o.shipment_id);
        EXPECT_EQ(a.Name, trades[i].RealName);
        EXPECT_EQ(a.Tel, trades[i].RealPhone);
    }
}

// ------------------------------------------------------------------ shops

TEST_F(KdzsFixture, ShopListLoadAndItsFailures) {
    TKdzsShop a;
    a.TaobaoId = 4400011;
    a.Nick = QStringLiteral("第一家");
    a.Senders.append({9, QStringLiteral("江苏省"), QStringLiteral("南京市"),
                      QStringLiteral("鼓楼区"), QStringLiteral("中山路1号"), QStringLiteral("甲"),
                      QStringLiteral("1")});
    TKdzsShop b;
    b.TaobaoId = 4400012;
    b.Nick = QStringLiteral("第二家"); // after one with addresses, none of its own
    sim.AddShop(a);
    sim.AddShop(b);
    // A session the service accepts, used by every load below.
    const QString cookie = sim.IssueSession();
    int fired = 0;
    // Counts OnShopLogin calls; every case expects one, even when no shop was stored, except after
    // a transport failure.
    mgr->OnShopLogin = [&](TObject*) { ++fired; };
    const struct {
        const char* body;
        int status;
        bool drop;
        int shops;
        int events;
        bool raises;
    } cases[] = {
        {"", 500, false, 0, 1, false},                 // no shop, the event all the same
        {"not json", 200, false, 0, 1, false},         //
        {"{\"result\":100}", 200, false, 0, 1, false}, // no "data"
        {"{\"result\":1,\"data\":{}}", 200, false, 0, 1, false},
        {"", 200, true, 0, 0, true},      // transport: no event
        {nullptr, 0, false, 2, 1, false}, // the service's own answer
    };
    for (const auto& c : cases) {
        // Deleting from the last index down keeps the indices still to be deleted valid, so each
        // case starts with an empty store.
        for (int i = mgr->ShopCount() - 1; i >= 0; --i)
            mgr->DeleteShop(i);
        fired = 0;
        // A null body means no fault: the service gives its own answer, which lists both shops.
        if (c.body)
            sim.InjectFault(QStringLiteral("/setFjrKdd/getFjrKddList"),
                            {c.status, QByteArray(c.body), c.drop, 1});
        bool raised = false;
        try {
            mgr->LoadShops(cookie);
        } catch (const ENetHTTPClientException&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises) << c.body;
        EXPECT_EQ(mgr->ShopCount(), c.shops) << c.body;
        EXPECT_EQ(fired, c.events) << c.body;
    }
    // These checks read what the last case, the service's own answer, stored.
    const TShopInfo first = mgr->getShopInfo(0);
    const TShopInfo second = mgr->getShopInfo(1);
    // The first shop's sender fields are joined with single blanks, and its sender id becomes
    // RefId.
    EXPECT_EQ(first.refAddr, QStringLiteral("江苏省 南京市 鼓楼区 中山路1号 甲 1"));
    EXPECT_EQ(first.RefId, 9);
    // The second shop comes after one with an address, yet takes none of it.
    EXPECT_EQ(second.RefId, 0);
    EXPECT_EQ(second.refAddr, QString());
    EXPECT_EQ(second.Cookie, cookie);
    // Shops loaded by LoadShops are stored selected and with the cookie passed in.
    EXPECT_TRUE(second.Selected);
}
