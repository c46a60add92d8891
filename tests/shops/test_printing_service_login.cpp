// The web sign-in of the order-printing service end to end on the loopback
// services: the pop-up page opens the merchant sign-in page, the test fills
// the form by script, the browser goes through the service's OAuth address to
// the landing page, and the shops arrive in the store from the worker.
#include "engine_test_util.h"
#include "popup_page.h"
#include "engine_loader.h"
#include "printing_service_sim.h"
#include "test_util.h"
#include "work_paths.h"
#include "printing_service.h"
#include "sign_in_form.h"
#include "sign_in_events.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

QString ValueOf(const QString& Cookie, const QString& Name) {
    for (const QString& pair : Cookie.split(u';')) {
        const int eq = pair.indexOf(u'=');
        if (eq > 0 && pair.left(eq).trimmed() == Name)
            return pair.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

TEST(DuoDuoSignIn, FormToLandingStoresShops) {
    const auto cookieJar = LockSignInCookies();
    UseExtractedEngine();
    TSimDdPrint sim;
    sim.Start();
    TServicesOverride hosts(sim.HostKeys(), sim.ValueKeys());
    TDdShop first;
    first.ShopId = QStringLiteral("9101");
    first.Name = QStringLiteral("拼拼好店");
    first.FacilityId = 12;
    first.Province = QStringLiteral("广东省");
    first.City = QStringLiteral("深圳市");
    first.District = QStringLiteral("南山区");
    first.Address = QStringLiteral("科技园1号");
    first.SenderName = QStringLiteral("陈一");
    first.SenderMobile = QStringLiteral("13700000001");
    sim.AddShop(first);
    TDdShop second;
    second.ShopId = QStringLiteral("9102");
    second.Name = QStringLiteral("拼拼二店");
    second.Authorized = false;
    sim.AddShop(second);

    QTemporaryDir dir;
    TPDDShop_DUODUO mgr;
    mgr.LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
    TSignInEvents events;
    events.Watch(mgr);

    mgr.LoginShop(QString());
    TWkePopupPage* page = mgr.SignInPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Caption(), QStringLiteral("拼多多登录"));
    EXPECT_EQ(page->UserAgent(),
              QStringLiteral(" Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                             "(KHTML, like Gecko) Chrome/86.0.4240.111 Safari/537.36 "
                             "Edg/86.0.622.56"));
    ASSERT_TRUE(WaitFor([&] { return page->GetJsBoolResult(SignInFormShownScript()); }, 20000));
    const auto opened = sim.Auth().RequestsTo(QStringLiteral("/login"));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.first().Query, TPDDShop_DUODUO::SignInUrl().section(u'?', 1));

    EXPECT_TRUE(page->ExecuteJavascript(
        SignInFormSubmitScript(QStringLiteral("'seller'"), QStringLiteral("'secret'"))));
    ASSERT_TRUE(WaitFor([&] { return events.logins.load() > 0; }, 30000));
    mgr.WaitForSignIns();
    EXPECT_EQ(mgr.SignInPage(), nullptr); // closed at the landing
    EXPECT_TRUE(events.otherThread);

    ASSERT_EQ(mgr.ShopCount(), 2);
    const TShopInfo a = mgr.getShopInfo(0);
    const TShopInfo b = mgr.getShopInfo(1);
    EXPECT_EQ(a.ID, 9101);
    EXPECT_EQ(a.Name, QStringLiteral("拼拼好店"));
    EXPECT_EQ(a.RefId, 12);
    EXPECT_EQ(a.refAddr, QStringLiteral("广东省 深圳市 南山区 科技园1号 陈一 13700000001"));
    EXPECT_EQ(b.ID, 9102);
    const QString flag = ValueOf(a.Cookie, QStringLiteral("express_flag"));
    EXPECT_EQ(flag.size(), 32);
    EXPECT_TRUE(a.Cookie.endsWith(QStringLiteral(";AccessToken=") + flag))
        << a.Cookie.toStdString();
    EXPECT_EQ(b.Cookie, a.Cookie);
    const auto shops = sim.Api().RequestsTo(QStringLiteral("/common/shops"));
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops.first().Cookie(QStringLiteral("AccessToken")), flag);

    // The sign-in state of each shop from the service.
    mgr.CheckEnableAll();
    EXPECT_TRUE(mgr.getShopInfo(0).Enabled);
    EXPECT_FALSE(mgr.getShopInfo(1).Enabled);

    // One sign-in, one event, also after the page is gone.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(events.logins.load(), 1);
}

TEST(DuoDuoSignIn, CaptionNamesTheShopSignedInAgain) {
    const auto cookieJar = LockSignInCookies();
    UseExtractedEngine();
    TSimDdPrint sim;
    sim.Start();
    TServicesOverride hosts(sim.HostKeys(), sim.ValueKeys());
    // No earlier sign-in survives in the page's cookie folder.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Cookies");
    QDir().mkpath(folder);
    QFile old(folder + QStringLiteral("/cookies.dat"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[]");
    old.close();
    TPDDShop_DUODUO mgr;
    mgr.LoginShop(QStringLiteral("拼拼好店"));
    ASSERT_NE(mgr.SignInPage(), nullptr);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/cookies.dat")));
    EXPECT_EQ(mgr.SignInPage()->CookiePath(), folder);
    EXPECT_EQ(mgr.SignInPage()->Caption(), QStringLiteral("登录拼拼好店"));
    // Pages outside the landing do not end the sign-in.
    ASSERT_TRUE(
        WaitFor([&] { return !sim.Auth().RequestsTo(QStringLiteral("/login")).isEmpty(); }));
    WaitFor([] { return false; }, 300);
    EXPECT_NE(mgr.SignInPage(), nullptr);
}
