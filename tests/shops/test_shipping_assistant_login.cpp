// The web sign-in of the shipping assistant end to end on the loopback
// services with a real headless web view: Taobao's authorisation page, the
// route host, the landing page on a host under the service's domain; the
// shops arrive in the store from the worker with the landing page's cookies,
// and every later request goes to the landing host.
#include "engine_test_util.h"
#include "popup_page.h"
#include "shipping_assistant.h"
#include "shipping_assistant_sim.h"
#include "sign_in_events.h"
#include "sign_in_form.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// A shop with two sender addresses: the stored record takes the first one's id and address, so
// nothing of the second may show in it.
TKdzsShop ShopA() {
    TKdzsShop a;
    a.TaobaoId = 3300001;
    a.Nick = QStringLiteral("淘气小铺");
    // The street holds a blank and a comma and the contact a blank; the expected stored address
    // drops both inside each field and joins the fields with single blanks.
    a.Senders.append({41, QStringLiteral("浙江省"), QStringLiteral("杭州市"),
                      QStringLiteral("余杭区"), QStringLiteral("文一西路 9号,2幢"),
                      QStringLiteral("钱 多多"), QStringLiteral("13600000001")});
    a.Senders.append({42, QStringLiteral("上海市"), QStringLiteral("上海市"),
                      QStringLiteral("浦东新区"), QStringLiteral("世纪大道1号"),
                      QStringLiteral("第二人"), QStringLiteral("13600000002")});
    return a;
}

// This shop must be stored with RefId 0 and an empty address rather than borrowing the first
// shop's.
TKdzsShop ShopB() {
    TKdzsShop b;
    b.TaobaoId = 3300002;
    b.Nick = QStringLiteral("淘气二店");
    return b; // no sender address
}

} // namespace

TEST(KdzsSignIn, AuthorisationToLandingStoresEveryShop) {
    const auto cookieJar = LockSignInCookies();
    UseExtractedEngine();
    TSimKdzs sim;
    sim.Start();
    // Points the manager's service addresses at the simulator's hosts for as long as hosts lives.
    TServicesOverride hosts(sim.HostKeys());
    sim.AddShop(ShopA());
    sim.AddShop(ShopB());
    // One waiting trade paid two days ago, so the fetch at the end must list exactly one order.
    sim.AddTrades({TSimKdzs::MakeTrade(3300001, 1, QDateTime::currentDateTime().addDays(-2))});

    QTemporaryDir dir;
    TTBShop_KDZS mgr;
    // The database sits in an empty temporary folder, so the stale shop added next is the only one
    // before the sign-in.
    mgr.LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
    // An earlier sign-in of the same account: replaced, with the new cookie.
    TShopInfo old;
    old.ID = 3300001;
    old.Name = QStringLiteral("淘气小铺");
    old.Cookie = QStringLiteral("rsid_1=stale");
    mgr.ShopDB()->AddShop(old);
    TSignInEvents events;
    QStringList logs;
    events.Watch(mgr);
    // Log lines are collected because, before the landing, progress shows only as logs while
    // Domain stays empty.
    mgr.OnShowLog = [&](TObject*, const QString& Text) { logs << Text; };

    mgr.LoginShop(QStringLiteral("淘气小铺"));
    TWkePopupPage* page = mgr.SignInPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Caption(), QStringLiteral("登录淘宝"));
    EXPECT_EQ(page->CookiePath(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/Cookies"));
    // The web view loads on its own, so the test polls the page script for the form for up to 20
    // seconds.
    ASSERT_TRUE(WaitFor([&] { return page->GetJsBoolResult(SignInFormShownScript()); }, 20000));
    const auto opened = sim.Auth().RequestsTo(QStringLiteral("/authorize"));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.first().Query,
              QStringLiteral("response_type=code&client_id=80285135&redirect_uri=http://") +
                  sim.HostKeys()[1].second.mid(7) + QStringLiteral("/forward.jsp"));
    // The pages before the landing are only reported.
    EXPECT_EQ(mgr.Domain(), QString());
    EXPECT_FALSE(logs.isEmpty());

    EXPECT_TRUE(page->ExecuteJavascript(
        SignInFormSubmitScript(QStringLiteral("'tbseller'"), QStringLiteral("'secret'"))));
    // Up to 30 seconds for the worker to report the login; on timeout the simulator's rejected
    // requests are printed to show why.
    ASSERT_TRUE(WaitFor([&] { return events.logins.load() > 0; }, 30000))
        << sim.Rejections().join(u'\n').toStdString();
    mgr.WaitForSignIns();
    EXPECT_EQ(mgr.SignInPage(), nullptr); // closed at the landing
    // The login event came from a thread other than the test's, so the worker stored the shops.
    EXPECT_TRUE(events.otherThread);
    // Matching "." plus the authority accepts only a host under the service's domain, not the bare
    // domain.
    EXPECT_TRUE(mgr.Domain().endsWith(QStringLiteral(".") + sim.DomainAuthority()))
        << mgr.Domain().toStdString();

    ASSERT_EQ(mgr.ShopCount(), 2) << sim.Rejections().join(u'\n').toStdString();
    const TShopInfo a = mgr.getShopInfo(0);
    const TShopInfo b = mgr.getShopInfo(1);
    EXPECT_EQ(a.ID, 3300001);
    EXPECT_EQ(a.Name, QStringLiteral("淘气小铺"));
    EXPECT_EQ(a.RefId, 41);
    EXPECT_EQ(a.refAddr, QStringLiteral("浙江省 杭州市 余杭区 文一西路9号2幢 钱多多 13600000001"));
    EXPECT_TRUE(a.Enabled);
    EXPECT_EQ(b.ID, 3300002);
    EXPECT_EQ(b.RefId, 0);
    EXPECT_EQ(b.refAddr, QString());
    EXPECT_EQ(b.Cookie, a.Cookie);
    EXPECT_TRUE(a.Cookie.contains(QStringLiteral("JSESSIONID="))) << a.Cookie.toStdString();
    // The new cookie must hold an rsid_ cookie, whose value later requests send as the sign-in
    // token.
    EXPECT_FALSE(TTBShop_KDZS::GetQnQueryString(a.Cookie).isEmpty());
    // The shop list was asked for on the landing host.
    const auto senders = sim.Api().RequestsTo(QStringLiteral("/setFjrKdd/getFjrKddList"));
    ASSERT_EQ(senders.size(), 1);
    EXPECT_EQ(senders.first().Header(QStringLiteral("Host")), mgr.Domain());

    // Sign-in state and a fetch, both on the landing host.
    mgr.CheckEnableAll();
    EXPECT_TRUE(mgr.getShopInfo(0).Enabled);
    EXPECT_TRUE(mgr.getShopInfo(1).Enabled);
    EXPECT_EQ(mgr.getShopInfo(1).ID, 3300002);
    QList<TOrderInfo> ol;
    mgr.getOrderList(0, ol);
    ASSERT_EQ(ol.size(), 1);
    const TKdzsTrade t = sim.Trade(ol[0].ordersn);
    EXPECT_EQ(ol[0].shipment_id,
              QStringLiteral("%1,%2,%3").arg(t.TogetherId).arg(t.ReceiverSecret, t.MobileSecret));
    // Apart from the landing page and the shop list, every request to the API host must also name
    // the landing host.
    for (const TRecordedRequest& r : sim.Api().Requests()) {
        if (r.Path != u"/newIndex/index.xhtml" && r.Path != u"/setFjrKdd/getFjrKddList") {
            EXPECT_EQ(r.Header(QStringLiteral("Host")), mgr.Domain()) << r.Path.toStdString();
        }
    }
    EXPECT_EQ(sim.Rejections(), QStringList());

    // A wait that never succeeds just lets 300 ms pass, so a late second login event would show in
    // the count.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(events.logins.load(), 1);
}

TEST(KdzsSignIn, PagesBeforeTheLandingDoNotEndTheSignIn) {
    const auto cookieJar = LockSignInCookies();
    UseExtractedEngine();
    TSimKdzs sim;
    sim.Start();
    TServicesOverride hosts(sim.HostKeys());
    // An empty cookie store is written where the sign-in page keeps its cookies; opening the page
    // must delete it.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Cookies");
    QDir().mkpath(folder);
    QFile jar(folder + QStringLiteral("/cookies.dat"));
    ASSERT_TRUE(jar.open(QIODevice::WriteOnly));
    jar.write("[]");
    jar.close();
    TTBShop_KDZS mgr;
    mgr.LoginShop(QString());
    ASSERT_NE(mgr.SignInPage(), nullptr);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/cookies.dat")));
    ASSERT_TRUE(
        WaitFor([&] { return !sim.Auth().RequestsTo(QStringLiteral("/authorize")).isEmpty(); }));
    // 300 ms after the authorisation page was asked for, the page is still open and no domain is
    // set: pages before the landing do not finish the sign-in.
    WaitFor([] { return false; }, 300);
    EXPECT_NE(mgr.SignInPage(), nullptr);
    EXPECT_EQ(mgr.Domain(), QString());
}
