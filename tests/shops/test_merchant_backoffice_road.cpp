// The merchant back office end to end on the simulated back office with real
// web views: the seller signs in on the login page (filled by script), the
// home page ends the sign-in, the shop arrives in the store with its refund
// address and the browser's own cookies; then orders are fetched with
// tokens made from those cookies, a receiver decrypted and orders shipped.
#include "clock.h"
#include "engine_test_util.h"
#include "merchant_backoffice.h"
#include "merchant_backoffice_sim.h"
#include "popup_page.h"
#include "sign_in_events.h"
#include "sign_in_form.h"
#include "test_util.h"
#include "work_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Fills the login form of the page and sends it.
void SignIn(TWkePopupPage* Page, const TSimMms& Sim) {
    ASSERT_TRUE(WaitFor([&] { return Page->GetJsBoolResult(SignInFormShownScript()); }, 20000));
    EXPECT_TRUE(Page->ExecuteJavascript(SignInFormSubmitScript(
        TPDDShop_MAIN::JsonString(Sim.User()), TPDDShop_MAIN::JsonString(Sim.Password()))));
}

} // namespace

TEST(MerchantBackOfficeRoad, SignInFetchDecryptShip) {
    UseExtractedEngine();
    TSimMms sim;
    sim.Start();
    TServicesOverride hosts(sim.HostKeys());
    sim.SetAccount(QStringLiteral("pddseller"), QStringLiteral("p\"w\\1"),
                   QStringLiteral("拼多多官方旗舰店"));
    sim.SetRefundAddresses({{4242, QStringLiteral("浙江省"), QStringLiteral("金华市"),
                             QStringLiteral("义乌市"), QStringLiteral("稠州北路 88号"),
                             QStringLiteral("陈店长"), QStringLiteral("13957900088")}});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<TMmsOrder> orders;
    for (int i = 0; i < 1000; ++i)
        orders << TSimMms::MakeOrder(i + 1, now - 60000LL * (i + 10));
    // One order number twice, across the first and the second page.
    TMmsOrder dup = orders[3];
    dup.Id = QStringLiteral("dup");
    dup.ConfirmMs = orders[600].ConfirmMs;
    orders << dup;
    orders[7].OrderSn = QStringLiteral("261210-\"7\\q");
    sim.AddOrders(orders);
    const QString oddCourier = QStringLiteral("安能\"物流\\AN");
    sim.SetCourierList({{QStringLiteral("中通快递"), 115}, {oddCourier, 217}});

    QTemporaryDir dir;
    TPDDShop_MAIN mgr;
    mgr.LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
    TSignInEvents events;
    events.Watch(mgr);
    QStringList logs;
    mgr.OnShowLog = [&](TObject*, const QString& Text) { logs << Text; };

    mgr.LoginShop(QString());
    TWkePopupPage* page = mgr.SignInPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Caption(), QStringLiteral("拼多多登录"));
    EXPECT_EQ(page->CookiePath(), mgr.LastCookieFolder());
    EXPECT_TRUE(mgr.LastCookieFolder().startsWith(GetCookiesDir()));
    EXPECT_TRUE(QDir(mgr.LastCookieFolder()).exists());
    SignIn(page, sim);
    ASSERT_TRUE(WaitFor([&] { return events.logins.load() > 0; }, 30000));
    mgr.WaitForSignIns();
    EXPECT_TRUE(events.otherThread);
    EXPECT_EQ(mgr.SignInPage(), nullptr); // closed at the home page
    const auto opened = sim.RequestsTo(QStringLiteral("/login/"));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(sim.Origin() + QStringLiteral("/login/?") + opened.first().Query,
              TPDDShop_MAIN::LoginUrl());

    ASSERT_EQ(mgr.ShopCount(), 1);
    const TShopInfo shop = mgr.getShopInfo(0);
    EXPECT_EQ(shop.Name, QStringLiteral("拼多多官方旗舰店"));
    EXPECT_EQ(shop.ID, 0);
    EXPECT_EQ(shop.RefId, 4242);
    EXPECT_EQ(shop.refAddr, QStringLiteral("浙江省 金华市 义乌市 稠州北路88号 陈店长 13957900088"));
    EXPECT_TRUE(shop.Enabled);
    // The browser's own cookies, as the log reported them.
    const QString nanoFp = TPDDShop_MAIN::CookieValue(shop.Cookie, QStringLiteral("_nano_fp"));
    const QString apiUid = TPDDShop_MAIN::CookieValue(shop.Cookie, QStringLiteral("api_uid"));
    EXPECT_TRUE(nanoFp.startsWith(QStringLiteral("Xp"))) << shop.Cookie.toStdString();
    EXPECT_TRUE(apiUid.startsWith(QStringLiteral("rB"))) << shop.Cookie.toStdString();
    EXPECT_FALSE(TPDDShop_MAIN::CookieValue(shop.Cookie, QStringLiteral("PASS_ID")).isEmpty());
    EXPECT_TRUE(logs.contains(shop.Cookie));

    mgr.CheckEnableAll();
    EXPECT_TRUE(mgr.getShopInfo(0).Enabled);

    // Orders: three pages, once each, the token right on every one.
    QList<TOrderInfo> ol;
    mgr.getOrderList(0, ol);
    EXPECT_EQ(ol.size(), 1000);
    const auto pages = sim.RequestsTo(QStringLiteral("/honolulu/order/undelivered"));
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QJsonDocument::fromJson(pages[i].Body)
                      .object()
                      .value(QStringLiteral("page"))
                      .toInteger(),
                  i + 1);
        EXPECT_EQ(pages[i].Header(QStringLiteral("Anti-Content")),
                  TSimMms::Token(sim.Origin() + QStringLiteral("/honolulu/order/undelivered"),
                                 nanoFp, apiUid));
    }
    const auto odd = std::find_if(ol.begin(), ol.end(), [](const TOrderInfo& o) {
        return o.ordersn == QStringLiteral("261210-\"7\\q");
    });
    ASSERT_NE(odd, ol.end());

    // Decryption.
    const TAddrInfo rec = mgr.DecodeReciever(shop.Name, odd->ordersn, odd->shipment_id);
    EXPECT_EQ(rec.Name, orders[7].RealName);
    EXPECT_EQ(rec.Tel, orders[7].RealMobile);
    EXPECT_EQ(rec.Addrs, orders[7].RealAddress);

    // Shipping with a listed courier whose name holds a quote and a
    // backslash, then with one the back office does not list.
    TDeliverInfo kd;
    kd.ordersn = odd->ordersn;
    kd.expname = oddCourier;
    kd.expnum = QStringLiteral("AN\"77\\1");
    kd.msg = odd->shipment_id;
    kd.strcode = shop.Name;
    TResultInfo res;
    mgr.BeginDeliver();
    mgr.Deliver(shop.Name, kd, res);
    EXPECT_TRUE(res.success);
    EXPECT_EQ(res.msg, QStringLiteral("发货成功"));
    EXPECT_EQ(res.strcode, odd->ordersn);
    const TMmsOrder shipped = sim.Order(odd->shipment_id);
    EXPECT_TRUE(shipped.Shipped);
    EXPECT_EQ(shipped.OrderSn, QStringLiteral("261210-\"7\\q"));
    EXPECT_EQ(shipped.ShippingName, oddCourier);
    EXPECT_EQ(shipped.ShippingId, 217);
    EXPECT_EQ(shipped.TrackingNum, QStringLiteral("AN\"77\\1"));

    kd.ordersn = ol[0].ordersn;
    kd.expname = QStringLiteral("德邦快递");
    kd.expnum = QStringLiteral("DB1");
    mgr.Deliver(shop.Name, kd, res);
    mgr.EndDeliver();
    EXPECT_FALSE(res.success);
    EXPECT_EQ(res.msg, QStringLiteral("请选择正确的快递公司"));
    const auto ships = sim.RequestsTo(QStringLiteral("/chats/shipping"));
    ASSERT_EQ(ships.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(ships[1].Body)
                  .object()
                  .value(QStringLiteral("order_shipping_list"))
                  .toArray()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("shipping_id")),
              QJsonValue(QStringLiteral("0")));
    EXPECT_EQ(sim.WaitingCount(), 1000);
    EXPECT_EQ(events.logins.load(), 1);
}

TEST(MerchantBackOfficeRoad, EachSignInHasItsOwnCookieFolder) {
    UseExtractedEngine();
    TSimMms sim;
    sim.Start();
    TServicesOverride hosts(sim.HostKeys());
    QTemporaryDir dir;
    TPDDShop_MAIN mgr;
    mgr.LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
    std::atomic<int> logins{0};
    mgr.OnShopLogin = [&](TObject*) { ++logins; };
    // Both sign-ins within one second.
    TFixedClock clock(QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
    TClock::SetInstance(&clock);
    // A folder of this second left from before, with a jar in it: not used.
    const QString stale = GetCookiesDir() + QString::number(LocalWallClockUnixSeconds());
    QDir().mkpath(stale);
    QFile old(stale + QStringLiteral("/cookies.dat"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[]");
    old.close();
    QStringList folders;
    QStringList cookies;
    for (int i = 0; i < 2; ++i) {
        mgr.LoginShop(i == 0 ? QString() : sim.MallName());
        TWkePopupPage* page = mgr.SignInPage();
        ASSERT_NE(page, nullptr);
        const QString folder = mgr.LastCookieFolder();
        EXPECT_EQ(page->CookiePath(), folder);
        EXPECT_EQ(page->LocalStoragePath(), folder);
        // Still named by the time: the cookie folder and decimal seconds.
        ASSERT_TRUE(folder.startsWith(GetCookiesDir()));
        bool number = false;
        EXPECT_GE(folder.mid(GetCookiesDir().size()).toLongLong(&number),
                  LocalWallClockUnixSeconds());
        EXPECT_TRUE(number) << folder.toStdString();
        EXPECT_NE(folder, stale);
        EXPECT_FALSE(folders.contains(folder));
        EXPECT_EQ(page->Caption(),
                  i == 0 ? QStringLiteral("拼多多登录") : QStringLiteral("登录") + sim.MallName());
        // The login page was loaded fresh: no session from before.
        SignIn(page, sim);
        ASSERT_TRUE(WaitFor([&] { return logins.load() > i; }, 30000));
        mgr.WaitForSignIns();
        folders << folder;
        cookies << mgr.getShopInfo(0).Cookie;
    }
    TClock::SetInstance(nullptr);
    EXPECT_TRUE(QDir(folders[0]).exists());
    EXPECT_TRUE(QDir(folders[1]).exists());
    // The folder left from before keeps its jar as it was.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("[]"));
    // The same shop twice: one stored shop, with the second sign-in's cookie.
    EXPECT_EQ(mgr.ShopCount(), 1);
    EXPECT_NE(TPDDShop_MAIN::CookieValue(cookies[0], QStringLiteral("PASS_ID")),
              TPDDShop_MAIN::CookieValue(cookies[1], QStringLiteral("PASS_ID")));
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/janus/api/userinfo")).size(), 2);
}
