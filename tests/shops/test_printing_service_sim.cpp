// The simulated order-printing service through a plain HTTP client: the
// sign-in road over three hosts, the API's checks and its failures.
#include "http_client.h"
#include "json.h"
#include "printing_service_sim.h"
#include "test_util.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Fixture that gives each test a freshly started simulator holding one shop, 1001, which every API
// call below names through shop_id.
class DdPrintSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim.Start();
        TDdShop shop;
        shop.ShopId = QStringLiteral("1001");
        shop.Name = QStringLiteral("小店一号");
        shop.FacilityId = 77;
        sim.AddShop(shop);
    }
    // Api joins the API origin and the argument by plain concatenation, so every path passed in
    // must start with a slash.
    QString Api(const QString& PathAndQuery) const { return sim.ApiOrigin() + PathAndQuery; }
    // A client holding the cookies of a signed-in session, as the program
    // replays them.
    void SignInClient(TNetHTTPClient& c) {
        // Skips the sign-in road and puts one issued token under both cookie names against the web
        // origin, the state the road's test reaches after replaying express_flag as AccessToken.
        const QString token = sim.IssueToken();
        const QUrl web(sim.WebOrigin());
        c.CookieManager()->AddServerCookie(QStringLiteral("express_flag=") + token, web);
        c.CookieManager()->AddServerCookie(QStringLiteral("AccessToken=") + token, web);
    }
    TSimDdPrint sim;
};

} // namespace

// Walks the whole road: the login page, a failed and a good password post, redirects through
// authorisation and the web host's oauth path, then an API call with the resulting token.
TEST_F(DdPrintSim, SignInRoadEndsOnLandingWithExpressFlag) {
    TNetHTTPClient c;
    // The inner authorisation address is percent-encoded as a whole, so its own '?' and '&' stay
    // inside the single redirectUrl value; its state field embeds AppId between AND separators.
    const QString signIn =
        sim.AuthOrigin() + QStringLiteral("/login?redirectUrl=") +
        QString::fromLatin1(QUrl::toPercentEncoding(
            sim.AuthOrigin() + QStringLiteral("/service-market/auth?client_id=") + sim.AppId() +
            QStringLiteral("&response_type=code&state=loginANDloginAND") + sim.AppId() +
            QStringLiteral("ANDpinduoduoAND&redirect_uri=") + sim.WebOrigin() +
            QStringLiteral("/oauth/pinduoduo/")));
    const THttpResponse page = c.Get(signIn);
    ASSERT_EQ(page.StatusCode, 200);
    const QString html = page.ContentAsString();
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"loginForm\"")));

    // Wrong password: the form again with a tip, no session.
    const QString redirect = QUrl::fromPercentEncoding(signIn.section(u'=', 1).toLatin1());
    // Only the error tip text is checked here, not the status.
    THttpResponse r = c.Post(sim.AuthOrigin() + QStringLiteral("/login"),
                             {QStringLiteral("redirectUrl=") + redirect,
                              QStringLiteral("username=seller"), QStringLiteral("password=x")});
    EXPECT_TRUE(r.ContentAsString().contains(QStringLiteral("账号或密码错误")));

    // r.Url is expected to be the final address after redirects: the web root on the web host's
    // port, not the auth host.
    r = c.Post(sim.AuthOrigin() + QStringLiteral("/login"),
               {QStringLiteral("redirectUrl=") + redirect, QStringLiteral("username=seller"),
                QStringLiteral("password=secret")});
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_EQ(r.Url.path(), QStringLiteral("/"));
    EXPECT_EQ(r.Url.port(), sim.Web().Port());
    QString flag;
    for (const TCookie& k : c.CookieManager()->Cookies())
        if (k.Name == u"express_flag")
            flag = k.Value;
    // The landing sets express_flag; a 32-character value shows a token was issued rather than the
    // cookie merely being present.
    ASSERT_EQ(flag.size(), 32);
    // The landing address the browser shows carries the fragment.
    const auto oauth = sim.RequestsTo(QStringLiteral("/oauth/pinduoduo/"));
    // Exactly one recorded request to the oauth path shows the redirect chain passed through the
    // web host once.
    ASSERT_EQ(oauth.size(), 1);

    // The session opens the API once the token is replayed as AccessToken.
    c.CookieManager()->AddServerCookie(QStringLiteral("AccessToken=") + flag,
                                       QUrl(sim.WebOrigin()));
    // The shop array sits at data.shop_list.<platform key>; a code of 0 means success, as in the
    // other tests.
    const TJsonObject shops =
        JsonParseObject(c.Get(Api(QStringLiteral("/common/shops"))).ContentAsString());
    EXPECT_EQ(JsonInt(shops, QStringLiteral("code")), 0);
    const TJsonArray list = JsonArray(
        JsonObject(JsonObject(shops, QStringLiteral("data")), QStringLiteral("shop_list")),
        QStringLiteral("pinduoduo"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(JsonText(list.at(0).toObject(), QStringLiteral("shop_name")),
              QStringLiteral("小店一号"));
}

// A client_id other than the sim's AppId is refused outright with HTTP 400, before any login form.
TEST_F(DdPrintSim, AuthorisationRefusesAnotherClientId) {
    TNetHTTPClient c;
    const THttpResponse r =
        c.Get(sim.AuthOrigin() +
              QStringLiteral("/service-market/auth?client_id=other&response_type=code"
                             "&state=s&redirect_uri=") +
              sim.WebOrigin() + QStringLiteral("/oauth/pinduoduo/"));
    EXPECT_EQ(r.StatusCode, 400);
}

TEST_F(DdPrintSim, ApiChecksCookiesAndPati) {
    TNetHTTPClient anon;
    // Without cookies the API answers with code 401 in the JSON body; the HTTP status is not
    // checked.
    EXPECT_EQ(
        JsonInt(JsonParseObject(anon.Get(Api(QStringLiteral("/common/shops"))).ContentAsString()),
                QStringLiteral("code")),
        401);
    TNetHTTPClient c;
    SignInClient(c);
    // Reuses the signed-in client c, so its cookies go with every call, and reads only the body's
    // code field.
    const auto code = [&](const QString& pathAndQuery) {
        return JsonInt(JsonParseObject(c.Get(Api(pathAndQuery)).ContentAsString()),
                       QStringLiteral("code"));
    };
    // A wrong pati gives 403 even with valid cookies, so the cookie check and the pati check are
    // separate.
    EXPECT_EQ(code(QStringLiteral("/common/facility/list?pati=wrong&shop_id=1001")), 403);
    EXPECT_EQ(code(QStringLiteral("/common/facility/list?pati=") + TSimDdPrint::Pati() +
                   QStringLiteral("&shop_id=1001")),
              0);
    // Revoking invalidates the tokens already held in c's cookie jar, so the same client drops
    // back to 401.
    sim.RevokeTokens();
    EXPECT_EQ(code(QStringLiteral("/common/shops")), 401);
}

TEST_F(DdPrintSim, ShippedShipmentStopsWaiting) {
    // A fixed time makes the shipments reproducible: MakeShipment(1001, 1, t) below rebuilds
    // shipment 1's id without asking the sim.
    const QDateTime t(QDate(2026, 12, 1), QTime(9, 30));
    for (int i = 0; i < 3; ++i)
        sim.AddShipment(TSimDdPrint::MakeShipment(1001, i, t));
    const QString id = TSimDdPrint::MakeShipment(1001, 1, t).ShipmentId;
    TNetHTTPClient c;
    SignInClient(c);
    const QString pati = TSimDdPrint::Pati();
    // Form fields use bracketed array keys. number assigns tracking number YT100 to the shipment,
    // while out omits it and only requests ship-out.
    const QStringList number = {QStringLiteral("shipment_list[0][shipment_id]=") + id,
                                QStringLiteral("shipment_list[0][tracking_number]=YT100"),
                                QStringLiteral("shipping_id=2"), QStringLiteral("pati=") + pati,
                                QStringLiteral("shop_id=1001")};
    const QStringList out = {QStringLiteral("shipment_list[0][shipment_id]=") + id,
                             QStringLiteral("shipping_id=2"), QStringLiteral("pati=") + pati,
                             QStringLiteral("shop_id=1001")};
    // Ship-out before a tracking number is refused with an error per shipment.
    TJsonObject a = JsonParseObject(
        c.Post(Api(QStringLiteral("/single/shipments/shippingOut")), out).ContentAsString());
    // Code 1 is refused; the reason is given per shipment as a non-empty error_msg in data[0].
    EXPECT_EQ(JsonInt(a, QStringLiteral("code")), 1);
    EXPECT_FALSE(
        JsonText(JsonArray(a, QStringLiteral("data")).at(0).toObject(), QStringLiteral("error_msg"))
            .isEmpty());

    a = JsonParseObject(
        c.Post(Api(QStringLiteral("/single/shipments/trackingnumber/normal")), number)
            .ContentAsString());
    EXPECT_EQ(JsonInt(a, QStringLiteral("code")), 0);
    a = JsonParseObject(
        c.Post(Api(QStringLiteral("/single/shipments/shippingOut")), out).ContentAsString());
    EXPECT_EQ(JsonInt(a, QStringLiteral("code")), 0);
    // After a tracking number and then ship-out, the shipment leaves the waiting set: 3 seeded
    // minus 1 leaves 2 waiting for shop 1001.
    EXPECT_FALSE(sim.IsWaiting(id));
    EXPECT_EQ(sim.Shipment(id).TrackingNumber, QStringLiteral("YT100"));
    EXPECT_EQ(sim.WaitingCount(1001), 2);

    // A WAIT_SHIP page of size 200 covers every waiting shipment, so total_num and the list length
    // both equal 2.
    const TJsonObject page = JsonParseObject(
        c.Get(Api(QStringLiteral("/single/shipments/"
                                 "get?page_no=0&page_size=200&shipment_status=WAIT_SHIP&pati=") +
                  pati + QStringLiteral("&shop_id=1001")))
            .ContentAsString());
    const TJsonObject data = JsonObject(page, QStringLiteral("data"));
    EXPECT_EQ(JsonInt(data, QStringLiteral("total_num")), 2);
    EXPECT_EQ(JsonArray(data, QStringLiteral("shipment_list")).size(), 2);
}

TEST_F(DdPrintSim, InjectedFaults) {
    TNetHTTPClient c;
    SignInClient(c);
    // Two faults queued on one path are used up in order, one per request: first a 500 with a set
    // body, then a dropped connection.
    TDdFault status;
    status.Status = 500;
    status.Body = "{\"code\":0}";
    sim.InjectFault(QStringLiteral("/common/shops"), status);
    TDdFault drop;
    drop.Drop = true;
    sim.InjectFault(QStringLiteral("/common/shops"), drop);

    const THttpResponse r = c.Get(Api(QStringLiteral("/common/shops")));
    EXPECT_EQ(r.StatusCode, 500);
    // The body is the injected one even though it reads code 0; only the status marks the failure.
    EXPECT_EQ(r.Body, QByteArray("{\"code\":0}"));
    // A dropped connection surfaces as an exception from the client rather than as a response.
    EXPECT_THROW(c.Get(Api(QStringLiteral("/common/shops"))), ENetHTTPClientException);
    // Used up: the normal answer again.
    EXPECT_EQ(c.Get(Api(QStringLiteral("/common/shops"))).StatusCode, 200);
    // All three requests are recorded, including the one whose connection was dropped.
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/common/shops")).size(), 3);
}

// Runs without the fixture, so shop 1001 does not exist; SeedDemo(5) gives shops 880001 and 880002
// five waiting shipments each.
TEST(DdPrintSimDemo, SeedsTwoShopsWithWaitingShipments) {
    TSimDdPrint sim;
    sim.Start();
    sim.SeedDemo(5);
    EXPECT_EQ(sim.WaitingCount(880001), 5);
    EXPECT_EQ(sim.WaitingCount(880002), 5);
    TNetHTTPClient c;
    // The same cookie setup as SignInClient, written inline because there is no fixture here.
    const QString token = sim.IssueToken();
    const QUrl web(sim.WebOrigin());
    c.CookieManager()->AddServerCookie(QStringLiteral("express_flag=") + token, web);
    c.CookieManager()->AddServerCookie(QStringLiteral("AccessToken=") + token, web);
    const TJsonObject shops =
        JsonParseObject(c.Get(sim.ApiOrigin() + QStringLiteral("/common/shops")).ContentAsString());
    EXPECT_EQ(JsonArray(JsonObject(JsonObject(shops, QStringLiteral("data")),
                                   QStringLiteral("shop_list")),
                        QStringLiteral("pinduoduo"))
                  .size(),
              2);
}
