// The gift-site client against the simulated gift site.
#include "giftsite_sim.h"
#include "test_util.h"
#include "giftsite_client.h"
#include "http_client.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Outcomes by name in a failed expectation.
[[maybe_unused]] static void PrintTo(TBuyOutcome O, std::ostream* Os) {
    *Os << (O == TBuyOutcome::Bought      ? "Bought"
            : O == TBuyOutcome::NotBought ? "NotBought"
                                          : "Unknown");
}

namespace {

using TFault = TSimGiftSite::TFault;
// A purchase that left without a whole answer coming back.
const QString KUnknown = QStringLiteral("网络故障（购买结果未知，请到礼品网站核对）");

// Each test gets a fresh simulated site and a fresh client. The site has one account holding 1000,
// one sender and three products. The client keeps its settings file inside a temporary directory,
// so nothing carries over from one test to the next.
class GiftSiteClient : public ::testing::Test {
  protected:
    void SetUp() override {
        // The balance is kept in hundredths. The login test reads 1000 back as "10.00", and one
        // purchase of product 11 at 250 leaves 750.
        Site.AddAccount(QStringLiteral("seller"), QStringLiteral("pw123"), 1000);
        // Sender 7's street is stored with blanks ("文三路 88 号"). The login test expects it back
        // exactly as stored, so the client passes it through untouched.
        Site.AddSender(QStringLiteral("seller"),
                       {7, QStringLiteral("王小二"), QStringLiteral("13800000001"),
                        QStringLiteral("浙江省"), QStringLiteral("杭州市"),
                        QStringLiteral("西湖区"), QStringLiteral("文三路 88 号")});
        // The last two flags decide which platforms list a product, as the platform test checks
        // case by case. Product 11 (true, false) shows for platforms 0 and 2, product 12 (false,
        // true) only for platform 1, and product 13 (true, true) for all three. The price 250
        // shows as "2.50".
        Site.AddProduct({11, QStringLiteral("圆通快递(拼多多专用)"), QStringLiteral("圆通快递"),
                         250, QStringLiteral("次日发"), true, false});
        Site.AddProduct(
            {12, QStringLiteral("韵达快递"), QStringLiteral("韵达快递"), 300, {}, false, true});
        Site.AddProduct({13,
                         QStringLiteral("中通快递(通用)"),
                         QStringLiteral("中通快递"),
                         200,
                         {},
                         true,
                         true});
        // Site.Domain() is read only after Start, so the client is aimed at the running server.
        Site.Start();
        // The settings file sits in Dir. Dir is declared before Client, so it outlives the client
        // that writes to it.
        Client = std::make_unique<TLipinWeb_Q42>(Dir.filePath(QStringLiteral("Appset.ini")));
        Client->SetDomain(Site.Domain());
    }

    // ASSERT_TRUE in a void helper ends only the helper when it fails, not the calling test. The
    // caller's later expectations then report what follows from the failed sign-in.
    void SignIn() {
        Client->Login(QStringLiteral("seller"), QStringLiteral("pw123"), {});
        ASSERT_TRUE(Client->Logined());
    }

    // The order always buys goods id 11, priced 250, under a fixed shop order number. Tests that
    // need one purchase per order overwrite ordersn themselves.
    TBuyInfo Order(const QString& Address) {
        TBuyInfo b;
        b.ordersn = QStringLiteral("201212-0001");
        b.name = QStringLiteral("李四");
        b.mobile = QStringLiteral("13900000002");
        b.Address = Address;
        b.goodsid = 11;
        return b;
    }

    // This sender matches site sender 7 except that the street has no blanks. The buy test finds
    // "文三路88号" in send_address, which shows the purchase carries this sender and not the site's
    // stored copy.
    TAddrInfo Sender() {
        TAddrInfo s;
        s.Name = QStringLiteral("王小二");
        s.Tel = QStringLiteral("13800000001");
        s.Province = QStringLiteral("浙江省");
        s.city = QStringLiteral("杭州市");
        s.area = QStringLiteral("西湖区");
        s.Addrs = QStringLiteral("文三路88号");
        return s;
    }

    // Members are destroyed in reverse order: Client first, then Site, then Dir. So the client
    // goes before the server it talks to and the directory holding its settings.
    QTemporaryDir Dir;
    TSimGiftSite Site;
    std::unique_ptr<TLipinWeb_Q42> Client;
};

// The first two expectations check the client's signing against fixed vectors. The third checks
// that the simulator signs the same way, so the site's refusals elsewhere rest on the same rule as
// the client. The second vector uses non-ASCII user and password text.
TEST(GiftSiteSign, MatchesIndependentVectorsAndTheSite) {
    // Computed outside this code base: md5(user + md5(md5(password)) + sid).
    EXPECT_EQ(TLipinWeb_Q42::MakeSign(QStringLiteral("demo"), QStringLiteral("123456"),
                                      QStringLiteral("1600000000")),
              QStringLiteral("036110d39b1384ebdb7e31ae91225db8"));
    EXPECT_EQ(TLipinWeb_Q42::MakeSign(QStringLiteral("卖家01"), QStringLiteral("密码Ab"),
                                      QStringLiteral("1765540000")),
              QStringLiteral("adc3758d2ea3a4d8f9ed757db54530fa"));
    EXPECT_EQ(TSimGiftSite::ExpectedSign(QStringLiteral("卖家01"), QStringLiteral("密码Ab"),
                                         QStringLiteral("1765540000")),
              QStringLiteral("adc3758d2ea3a4d8f9ed757db54530fa"));
}

// A successful login must fire OnWebLogined and post exactly one form to the user path. Its first
// three fields must come in the order username, sid, sign. The senders and the balance are then
// available from the client.
TEST_F(GiftSiteClient, LoginSignsInAndReadsSendersFromTheAnswer) {
    bool fired = false;
    Client->OnWebLogined = [&](TObject*) { fired = true; };
    SignIn();
    EXPECT_TRUE(fired);
    // One request only: the login must not retry or post twice.
    const auto reqs = Site.RequestsTo(QStringLiteral("/api/ruanjian/user"));
    ASSERT_EQ(reqs.size(), 1);
    const auto fields = reqs[0].FormFields();
    ASSERT_GE(fields.size(), 3);
    EXPECT_EQ(fields[0].first, QStringLiteral("username"));
    EXPECT_EQ(fields[1].first, QStringLiteral("sid"));
    EXPECT_EQ(fields[2].first, QStringLiteral("sign"));
    // The client chooses the sid itself, so the expected sign is rebuilt from the sid it actually
    // sent.
    EXPECT_EQ(fields[2].second,
              TSimGiftSite::ExpectedSign(QStringLiteral("seller"), QStringLiteral("pw123"),
                                         fields[1].second));
    // With the one sender the site holds, index 0 is sender 7 and index 1 is past the end.
    Client->getStorelistByID(0);
    ASSERT_EQ(Client->GetAddrCount(), 1);
    const TAddrInfo a = Client->GetAddrList(0);
    EXPECT_EQ(a.ID, 7);
    EXPECT_EQ(a.Name, QStringLiteral("王小二"));
    EXPECT_EQ(a.Addrs, QStringLiteral("文三路 88 号"));
    EXPECT_EQ(Client->getBalance(), QStringLiteral("10.00"));
    // Reading past the sender list throws std::out_of_range rather than returning an empty record.
    EXPECT_THROW(Client->GetAddrList(1), std::out_of_range);
}

// Every post of the client (login, products, balance, purchase) carries the
// form and the headers the form needs, nothing of the HTTP library's own; the
// site refuses a post that carries more.
TEST_F(GiftSiteClient, PostsCarryOnlyTheHeadersOfTheForm) {
    // Four posts are expected: login, product list, balance and purchase. Any extra call the
    // client makes breaks the count below.
    SignIn();
    Client->getExpressListByID(0);
    Client->getBalance();
    TResultInfo res;
    Client->ApiBuy(Order(QStringLiteral("北京市 北京市 朝阳区 建国路1号")), Sender(), res);
    // res.msg is streamed so that a failed purchase shows the site's text.
    EXPECT_TRUE(res.success) << res.msg.toStdString();
    const QList<TRecordedRequest> reqs = Site.Requests();
    // The simulator records every request, so this count also proves that none of the four calls
    // posted twice.
    ASSERT_EQ(reqs.size(), 4);
    for (const TRecordedRequest& r : reqs) {
        QStringList names;
        for (const auto& h : r.Headers)
            names << h.first.toLower();
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("content-length"),
                                      QStringLiteral("content-type"), QStringLiteral("host")}))
            << r.Path.toStdString();
    }

    TNetHTTPClient browserLike; // sends "Accept: */*" and an Accept-Encoding
    // The same signed login form, built offline by SignedFields and sent through the general HTTP
    // client, gets status 400. That proves the simulator really refuses extra headers, which is
    // what gives the loop above its meaning.
    EXPECT_EQ(
        browserLike
            .Post(Site.Origin() + QStringLiteral("/api/ruanjian/user"),
                  TLipinWeb_Q42::SignedFields(QStringLiteral("seller"), QStringLiteral("pw123")))
            .StatusCode,
        400);
}

// Refusals of every kind must return quietly from Login. They must not throw, must leave Logined
// false and must leave UserName empty.
TEST_F(GiftSiteClient, RefusedLoginsLeaveTheClientSignedOut) {
    struct Case {
        const char* what;
        QString password;
        TFault fault;
    };
    // The wrong-password case runs with TFault::None, so the site's own check refuses it. The
    // other three use the correct password and rely on the injected fault.
    for (const Case& c :
         {Case{"wrong password", QStringLiteral("nope"), TFault::None},
          Case{"code 0 without the success text", QStringLiteral("pw123"), TFault::NoMsg},
          Case{"refused with a text", QStringLiteral("pw123"), TFault::Refuse},
          Case{"status 500", QStringLiteral("pw123"), TFault::Status500}}) {
        SCOPED_TRACE(c.what);
        // The fault is set again on each pass, with the same refusal text given for the Refuse
        // case.
        Site.SetFault(QStringLiteral("/api/ruanjian/user"), c.fault, QStringLiteral("账号已停用"),
                      1);
        EXPECT_NO_THROW(Client->Login(QStringLiteral("seller"), c.password, {}));
        EXPECT_FALSE(Client->Logined());
        EXPECT_TRUE(Client->UserName().isEmpty());
    }
}

// Transport failures are the other kind. A dropped connection, or no server at all, makes Login
// throw ELoginError with a fixed text, and the client still counts as signed out.
TEST_F(GiftSiteClient, LoginErrorWhenSiteUnreachableOrAnswerBroken) {
    Site.SetFault(QStringLiteral("/api/ruanjian/user"), TFault::Drop, {}, 1);
    try {
        Client->Login(QStringLiteral("seller"), QStringLiteral("pw123"), {});
        FAIL() << "no error";
    } catch (const ELoginError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("登录出错！"));
    }
    EXPECT_FALSE(Client->Logined());

    // A server is started and at once stopped only to get a port that had a listener a moment ago
    // and now has none.
    TSimServer closed;
    closed.Start();
    const QString domain = QStringLiteral("127.0.0.1:%1").arg(closed.Port());
    closed.Stop();
    // The client is pointed at the dead port. The fixture's Site keeps running, so only the
    // unreachable address can cause the error.
    Client->SetDomain(domain);
    EXPECT_THROW(Client->Login(QStringLiteral("seller"), QStringLiteral("pw123"), {}), ELoginError);
    EXPECT_FALSE(Client->Logined());
}

// Product lists depend on the default platform. Platforms 0 and 2 expect ids 11 and 13, and
// platform 1 expects 12 and 13, always in the order the site added them.
TEST_F(GiftSiteClient, ProductsAreFilteredForThePlatform) {
    SignIn();
    struct Case {
        int platform;
        QList<int> ids;
    };
    for (const Case& c : {Case{0, {11, 13}}, Case{1, {12, 13}}, Case{2, {11, 13}}}) {
        SCOPED_TRACE(c.platform);
        // Each platform gets its own client, so a list fetched for one platform cannot be carried
        // into the next. The fixture's Client is left for the checks after the loop.
        TLipinWeb_Q42 client(Dir.filePath(QStringLiteral("other.ini")));
        client.SetDomain(Site.Domain());
        client.Login(QStringLiteral("seller"), QStringLiteral("pw123"), {});
        // The platform is set after login and before the product list is fetched, which is the
        // list it filters.
        client.SetDefaultPlatform(c.platform);
        client.getExpressListByID(0);
        QList<int> ids;
        for (int i = 0; i < client.GetGoodsCount(); ++i) {
            const TGoodsinfo g = client.GetGoodsList(i);
            ids << g.id;
            if (g.id == 12) { // "韵达快递" holds no "(": no short name
                EXPECT_EQ(g.name, QString());
                EXPECT_EQ(g.fullname, QStringLiteral("韵达快递"));
            }
        }
        EXPECT_EQ(ids, c.ids);
    }
    // The fixture client never had a platform set, yet it lists product 11 first. For that product
    // the full name keeps its bracketed part, and name holds the part before the bracket.
    Client->getExpressListByID(0);
    const TGoodsinfo g = Client->GetGoodsList(0);
    EXPECT_EQ(g.fullname, QStringLiteral("圆通快递(拼多多专用)"));
    EXPECT_EQ(g.name, QStringLiteral("圆通快递"));
    EXPECT_EQ(g.price, QStringLiteral("2.50"));
    EXPECT_EQ(g.tip, QStringLiteral("次日发"));
}

// The receiver address is split on blanks. The first three parts become province, city and
// district, and everything after them, blanks included, becomes rec_address. For example, "科技园 南区
// 8 栋" stays whole.
TEST_F(GiftSiteClient, BuySucceedsAndSendsTheWholeStreet) {
    SignIn();
    TResultInfo res;
    Client->ApiBuy(Order(QStringLiteral("广东省 深圳市 南山区 科技园 南区 8 栋")), Sender(), res);
    EXPECT_TRUE(res.success);
    // A bought purchase reports the courier's name in msg and the site's tracking number in
    // strcode.
    EXPECT_EQ(res.msg, QStringLiteral("圆通快递"));
    const auto buys = Site.Purchases();
    ASSERT_EQ(buys.size(), 1);
    EXPECT_EQ(res.strcode, buys[0].TrackingNo);
    EXPECT_EQ(buys[0].ShopOrder, QStringLiteral("201212-0001"));
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("rec_province")), QStringLiteral("广东省"));
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("rec_district")), QStringLiteral("南山区"));
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("rec_address")),
              QStringLiteral("科技园 南区 8 栋"));
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("send_address")), QStringLiteral("文三路88号"));
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("goods_name")), QStringLiteral("礼品"));
    // The purchase is charged at product 11's price: 1000 − 250 = 750.
    EXPECT_EQ(Site.BalanceCents(QStringLiteral("seller")), 750);
}

// One purchase per kind of answer, each for its own order: what the client
// makes of it, the row text, and what the site really did. Only the site's
// own refusal and a 4xx status free the order; every answer that may come
// after the site bought (a gateway's 5xx, a redirect, a success without a
// tracking number, a body that cannot be read, a lost answer) is Unknown,
// and the purchase is posted once, never again (a redirect is not followed).
TEST_F(GiftSiteClient, EachPurchaseAnswerIsBoughtNotBoughtOrUnknown) {
    // The account is given 100000, because the 1000 from SetUp covers only four purchases at 250
    // and many cases below buy.
    Site.AddAccount(QStringLiteral("seller"), QStringLiteral("pw123"), 100000);
    SignIn();
    // Normal leaves the site answering by itself. Fault injects a TFault on the buy path, with
    // body as the refusal text. Gateway makes the site answer with the given status and body. As
    // the bought counts show, BuyThenAnswer buys first and Answer does not.
    enum TSetup { Normal, Fault, Gateway };
    const QString html504 =
        QStringLiteral("<html><body><h1>504 Gateway Time-out</h1></body></html>");
    const QString html502 = QStringLiteral("<html><body><h1>502 Bad Gateway</h1></body></html>");
    // A code written with more digits than any exponent limit a reader might
    // keep: 1 followed by 100001 zeros, scaled down by 10^100002 (0.1, no
    // whole number), and 0.(100001 zeros)1 scaled up by 10^100002 (1).
    const QString manyZeros(100001, u'0');
    const QString tenthWritten = QStringLiteral(R"({"code":1)") + manyZeros +
                                 QStringLiteral(R"(e-100002,"msg":"余额不足"})");
    const QString oneWritten = QStringLiteral(R"({"code":0.)") + manyZeros +
                               QStringLiteral(R"(1e100002,"msg":"余额不足"})");
    // Each row is one purchase. When number is left empty for a Bought row, the tracking number is
    // compared with the one the site recorded.
    const struct {
        // name is shown by SCOPED_TRACE, so a failure names its row.
        const char* name;
        TSetup setup;
        TFault fault;
        int status;   // of a gateway's answer
        QString body; // of a gateway's answer, or the "msg" of Refuse
        // This is the value ApiBuy must return. res.success must be true exactly when it is
        // Bought.
        TBuyOutcome outcome;
        // Unknown texts share one prefix and may add a part in full-width brackets. That part is
        // either the status, as in 504, 422 without a text and every 5xx, or the site's msg, as in
        // "number still to come" or 409 with a text. NotBought shows the site's msg, or "购买失败"
        // when there is none and for 400, 403 and 404.
        QString msg;
        // This counts purchases made under the row's own order number, not in total.
        int bought;          // purchases the site made
        QString number = {}; // a Bought purchase's tracking number; empty: the site's
    } cases[] = {
        {"the site's answer", Normal, TFault::None, 0, QString(), TBuyOutcome::Bought,
         QStringLiteral("圆通快递"), 1},
        {"a number as tracking number", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":880000000777}})"),
         TBuyOutcome::Bought, QStringLiteral("圆通快递"), 1, QStringLiteral("880000000777")},
        {"504 after buying", Gateway, TFault::BuyThenAnswer, 504, html504, TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 504）"), 1},
        {"502 after buying", Gateway, TFault::BuyThenAnswer, 502, html502, TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 502）"), 1},
        {"500 after buying", Gateway, TFault::BuyThenAnswer, 500,
         QStringLiteral(R"({"code":500,"msg":"服务器繁忙"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 500）"), 1},
        {"500 without buying", Fault, TFault::Status500, 0, QString(), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 500）"), 0},
        {"202 after buying", Gateway, TFault::BuyThenAnswer, 202,
         QStringLiteral(R"({"code":0,"msg":"已受理"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 202）"), 1},
        {"301 after buying, not followed", Gateway, TFault::BuyThenAnswer, 301, QString(),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 301）"), 1},
        {"307 after buying, not posted again", Gateway, TFault::BuyThenAnswer, 307, QString(),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 307）"), 1},
        {"307 to its own address", Fault, TFault::Moved, 0, QString(), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 307）"), 0},
        {"200 that is not JSON", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral("<html><body>ok</body></html>"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"number still to come", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"msg":"下单成功，单号生成中"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（下单成功，单号生成中）"), 1},
        {"success without data", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"msg":"购买成功"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"code 0 alone", Fault, TFault::NoMsg, 0, QString(), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对"), 0},
        {"empty tracking number", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":""}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"data without courier", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"msg":"购买成功","data":{"kuaidi_sn":"880000000099"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        // No number a parcel can be delivered with (what a site writes for
        // "nothing"), and a refusal that still names a parcel.
        {"tracking number false", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":false}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"tracking number true", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":true}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"tracking number []", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":[]}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"tracking number {}", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":{}}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"tracking number as a float", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":880000000777.0}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"tracking number with an exponent", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":8.80000000777e11}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"tracking number 0, not filled in yet", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":0}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"tracking number \"0\"", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":"0"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"courier false", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":false,"kuaidi_sn":"YT1"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"refusal beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1,"msg":"余额不足提醒","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880001"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（余额不足提醒）"), 1},
        {"code 200 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":200,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880002"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"refusal beside a parcel in a list", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1,"msg":"重复提交","data":[{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880011"}]})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（重复提交）"), 1},
        {"refusal beside a parcel outside data", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1,"msg":"重复提交","kuaidi_name":"圆通快递","kuaidi_sn":"YT880012"})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（重复提交）"), 1},
        // A code that is not the whole number 0 is no success, and beside a
        // parcel no sure refusal either; one that is no whole number at all
        // (a fraction, words, a Boolean) is no sure refusal even alone.
        {"code 0.5 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":0.5,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880021"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"code 1e-5 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1e-5,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880022"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"code \"abc\" beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":"abc","msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880024"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"code \"fail\" beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":"fail","msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880025"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"code 2^63 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":9223372036854775808,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880026"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"code true beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":true,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880027"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"code \"0\" beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":"0","msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880028"}})"),
         TBuyOutcome::Bought, QStringLiteral("圆通快递"), 1, QStringLiteral("YT880028")},
        {"code \"fail\" alone", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":"fail","msg":"下单失败"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（下单失败）"), 0},
        {"code 0.5 alone", Gateway, TFault::Answer, 200, QStringLiteral(R"({"code":0.5})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 0},
        {"code 2^63 alone", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":9223372036854775808,"msg":"系统维护"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（系统维护）"), 0},
        {"code 1e400 alone", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":1e400,"msg":"系统维护"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（系统维护）"), 0},
        // A code that is a whole number is read by its value, however the
        // site wrote it: 0 is a success, another whole number a refusal.
        {"code 0.0 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":0.0,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880023"}})"),
         TBuyOutcome::Bought, QStringLiteral("圆通快递"), 1, QStringLiteral("YT880023")},
        {"code -0 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":-0,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880041"}})"),
         TBuyOutcome::Bought, QStringLiteral("圆通快递"), 1, QStringLiteral("YT880041")},
        {"code 0e0 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":0e0,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880042"}})"),
         TBuyOutcome::Bought, QStringLiteral("圆通快递"), 1, QStringLiteral("YT880042")},
        {"code -0.0E+3 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":-0.0E+3,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880043"}})"),
         TBuyOutcome::Bought, QStringLiteral("圆通快递"), 1, QStringLiteral("YT880043")},
        {"code 1.0 alone", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":1.0,"msg":"余额不足"})"), TBuyOutcome::NotBought,
         QStringLiteral("余额不足"), 0},
        {"code 2e0 alone", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":2e0,"msg":"余额不足"})"), TBuyOutcome::NotBought,
         QStringLiteral("余额不足"), 0},
        {"code 0.5e1 alone", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":0.5e1,"msg":"快递已停用"})"), TBuyOutcome::NotBought,
         QStringLiteral("快递已停用"), 0},
        {"code -2^63 alone", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":-9223372036854775808,"msg":"系统维护"})"),
         TBuyOutcome::NotBought, QStringLiteral("系统维护"), 0},
        {"code 1.5 alone", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":1.5,"msg":"余额不足"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（余额不足）"), 0},
        {"code 1e-400 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1e-400,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880044"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        {"code \"00\" beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":"00","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880045"}})"),
         TBuyOutcome::Bought, QStringLiteral("圆通快递"), 1, QStringLiteral("YT880045")},
        {"code \"0.0\" beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":"0.0","msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880046"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（购买成功）"), 1},
        // A courier or tracking number of blanks only is no parcel.
        {"blank courier", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"   ","kuaidi_sn":"YT880031"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"blank tracking number", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":"  "}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对"), 1},
        {"courier between blanks", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"data":{"kuaidi_name":" 圆通快递 ","kuaidi_sn":"YT880033"}})"),
         TBuyOutcome::Bought, QStringLiteral("圆通快递"), 1, QStringLiteral("YT880033")},
        {"answer lost after buying", Fault, TFault::LoseAnswer, 0, QString(), TBuyOutcome::Unknown,
         KUnknown, 1},
        {"connection dropped mid-answer", Fault, TFault::Drop, 0, QString(), TBuyOutcome::Unknown,
         KUnknown, 0},
        {"refused with a text", Fault, TFault::Refuse, 0, QStringLiteral("余额不足，请充值"),
         TBuyOutcome::NotBought, QStringLiteral("余额不足，请充值"), 0},
        {"refused without a text", Gateway, TFault::Answer, 200, QStringLiteral(R"({"code":1})"),
         TBuyOutcome::NotBought, QStringLiteral("购买失败"), 0},
        {"refused as text code", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":"2","msg":"快递已停用"})"), TBuyOutcome::NotBought,
         QStringLiteral("快递已停用"), 0},
        {"400", Gateway, TFault::Answer, 400, QStringLiteral(R"({"code":1,"msg":"参数错误"})"),
         TBuyOutcome::NotBought, QStringLiteral("购买失败"), 0},
        {"403", Gateway, TFault::Answer, 403,
         QStringLiteral("<html><body>403 Forbidden</body></html>"), TBuyOutcome::NotBought,
         QStringLiteral("购买失败"), 0},
        {"404", Gateway, TFault::Answer, 404, QString(), TBuyOutcome::NotBought,
         QStringLiteral("购买失败"), 0},
        // A refusal is sure only when the whole answer says so: a code given
        // twice that says two things, or a parcel named anywhere in the
        // answer (however deep in "data", in an earlier "data", or beside a
        // 4xx), leaves the purchase unknown; a tracking number not filled in
        // (0, zeros) names no parcel.
        {"a code far below 1 written with many digits", Gateway, TFault::BuyThenAnswer, 200,
         tenthWritten, TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（余额不足）"), 1},
        {"code 1 written with many digits", Gateway, TFault::Answer, 200, oneWritten,
         TBuyOutcome::NotBought, QStringLiteral("余额不足"), 0},
        {"code 0, then a refusal", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(R"({"code":0,"msg":"余额不足","code":1})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（余额不足）"), 1},
        {"a refusal, then code 0 beside a parcel", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1,"msg":"重复提交","code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880061"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（重复提交）"), 1},
        {"the same refusal twice", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":2,"msg":"快递已停用","code":"2"})"), TBuyOutcome::NotBought,
         QStringLiteral("快递已停用"), 0},
        {"refusal beside a parcel in a list in data", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1,"msg":"重复提交","data":{"list":[{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880062"}]}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（重复提交）"), 1},
        {"refusal beside a parcel in an order in data", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1,"msg":"订单已存在","data":{"order":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880063"}}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（订单已存在）"), 1},
        {"refusal beside a parcel in an earlier data", Gateway, TFault::BuyThenAnswer, 200,
         QStringLiteral(
             R"({"code":1,"msg":"重复提交","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880064"},"data":null})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（重复提交）"), 1},
        {"409 beside a parcel", Gateway, TFault::BuyThenAnswer, 409,
         QStringLiteral(
             R"({"code":1,"msg":"订单已存在","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880065"}})"),
         TBuyOutcome::Unknown, QStringLiteral("购买结果未知，请到礼品网站核对（订单已存在）"), 1},
        {"422 beside a parcel, without a text", Gateway, TFault::BuyThenAnswer, 422,
         QStringLiteral(R"({"kuaidi_sn":"YT880066"})"), TBuyOutcome::Unknown,
         QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 422）"), 1},
        {"refusal with tracking number 0", Gateway, TFault::Answer, 200,
         QStringLiteral(R"({"code":1,"msg":"余额不足","data":{"kuaidi_name":"","kuaidi_sn":0}})"),
         TBuyOutcome::NotBought, QStringLiteral("余额不足"), 0},
        {"refusal with tracking number \"000\"", Gateway, TFault::Answer, 200,
         QStringLiteral(
             R"({"code":1,"msg":"余额不足","data":{"kuaidi_name":"","kuaidi_sn":" 000 "}})"),
         TBuyOutcome::NotBought, QStringLiteral("余额不足"), 0},
    };
    // All rows post to this path. The checks below require exactly one request to it and none
    // anywhere else.
    const QString buy = QStringLiteral("/api/ruanjian/buy");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and the request log are cleared on every pass, so an earlier row's setup or
        // requests cannot leak into this one. Normal rows set nothing, so the site answers by
        // itself.
        Site.ClearFaults();
        Site.ClearRequests();
        if (c.setup == Fault)
            Site.SetFault(buy, c.fault, c.body, 1);
        else if (c.setup == Gateway)
            Site.SetAnswer(buy, c.fault, c.status, c.body, 1);
        TBuyInfo order = Order(QStringLiteral("广东省 深圳市 南山区 科技园"));
        // Each row gets its own order number from n, padded to four digits. For example, the
        // twelfth row posts "201212-0012". This keeps PurchaseCount to that row's purchase alone.
        order.ordersn = QStringLiteral("201212-%1").arg(++n, 4, 10, QLatin1Char('0'));
        TResultInfo res;
        // strcode is seeded with a marker so that every non-Bought outcome can be shown to leave
        // it unchanged.
        res.strcode = QStringLiteral("untouched");
        // outcome is preset so a throw still leaves a defined value; EXPECT_NO_THROW reports the
        // throw itself.
        TBuyOutcome outcome = TBuyOutcome::Bought;
        EXPECT_NO_THROW(outcome = Client->ApiBuy(order, Sender(), res));
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(res.success, c.outcome == TBuyOutcome::Bought);
        EXPECT_EQ(res.msg, c.msg);
        EXPECT_EQ(Site.PurchaseCount(order.ordersn), c.bought);
        // Exactly one request, made to the buy path, for every row. A redirect is not followed, a
        // failure is not retried, and no other call is made around the purchase.
        EXPECT_EQ(Site.RequestsTo(buy).size(), 1);
        EXPECT_EQ(Site.Requests().size(), 1);
        // Only a Bought row may write strcode. A row with its own number checks that number, and
        // the others check the number the site recorded last.
        if (c.outcome != TBuyOutcome::Bought)
            EXPECT_EQ(res.strcode, QStringLiteral("untouched"));
        else if (!c.number.isEmpty())
            EXPECT_EQ(res.strcode, c.number);
        else
            EXPECT_EQ(res.strcode, Site.Purchases().last().TrackingNo);
    }
}

// A purchase that never reached the site surely bought nothing.
TEST_F(GiftSiteClient, PurchaseThatNeverReachedTheSiteIsNotBought) {
    // The site is stopped, so the purchase cannot connect at all. That gives NotBought with a
    // plain network text, unlike KUnknown, which is used once a request may have reached the site.
    SignIn();
    const QString domain = Site.Domain();
    Site.Stop();
    Client->SetDomain(domain);
    TResultInfo res;
    EXPECT_EQ(Client->ApiBuy(Order(QStringLiteral("广东省 深圳市 南山区 科技园")), Sender(), res),
              TBuyOutcome::NotBought);
    EXPECT_FALSE(res.success);
    EXPECT_EQ(res.msg, QStringLiteral("网络故障"));
}

// Three receiver addresses are refused before posting: empty text, province, city and district
// with no street, and blanks only. Each gives NotBought with the same text.
TEST_F(GiftSiteClient, IncompleteReceiverAddressIsNotSent) {
    SignIn();
    for (const QString& address :
         {QString(), QStringLiteral("广东省 深圳市 南山区"), QStringLiteral("   ")}) {
        TResultInfo res;
        EXPECT_EQ(Client->ApiBuy(Order(address), Sender(), res), TBuyOutcome::NotBought);
        EXPECT_FALSE(res.success);
        EXPECT_EQ(res.msg, QStringLiteral("收货地址不完整"));
    }
    // No buy request reached the site, so the address check happens in the client before anything
    // is sent.
    EXPECT_TRUE(Site.RequestsTo(QStringLiteral("/api/ruanjian/buy")).isEmpty());
}

// The password is changed after login, so the purchase is signed with a password the site does not
// hold. The site's refusal text comes back as NotBought, and no purchase is made.
TEST_F(GiftSiteClient, SiteRefusesAWrongSignature) {
    SignIn();
    Client->SetPassword(QStringLiteral("changed"));
    TResultInfo res;
    EXPECT_EQ(Client->ApiBuy(Order(QStringLiteral("广东省 深圳市 南山区 科技园")), Sender(), res),
              TBuyOutcome::NotBought);
    EXPECT_FALSE(res.success);
    EXPECT_EQ(res.msg, QStringLiteral("用户名或密码错误"));
    EXPECT_TRUE(Site.Purchases().isEmpty());
}

} // namespace
