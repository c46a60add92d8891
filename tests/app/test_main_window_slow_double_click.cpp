// A double-click on "一键发货" when the gift site takes longer to answer a
// purchase than a double-click lasts (a site across the internet easily
// does): the second press waits in the window system's queue while the
// first purchase blocks, and is handled at the run's first pause. It is
// still the second press of the double-click that started the run, not a
// stop: every ticked order is shipped.
#include "dialogs.h"
#include "event_pump.h"
#include "fake_shops.h"
#include "giftsite_fixture.h"
#include "list_views.h"
#include "login_window.h"
#include "main_window.h"
#include "test_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

// The tests below fail with the code as it stands and are disabled until
// it is mended (run them with --gtest_also_run_disabled_tests); the fix
// enables them.
namespace {

TEST(MainWindowSlowSite, DISABLED_DoubleClickOnOneKeyShipIsNoStop) {
    TDialogs::SetAnswering(true);
    QTemporaryDir dir;
    TSimGiftSite site;
    TGiftSiteFixture::Stock(site);
    // Each answer of the site takes a little longer than a double-click.
    site.SetDelays(0, QApplication::doubleClickInterval() + 200);
    site.Start();
    const TShopInfo shop =
        TFakeShops::Shop(QStringLiteral("拼多多小店"),
                         QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长甲 13700000001"));
    auto* shops = new TFakeShops;
    bool taken = false;
    shops->Orders[shop.Name] = {TFakeShops::Order(QStringLiteral("201212-01")),
                                TFakeShops::Order(QStringLiteral("201212-02")),
                                TFakeShops::Order(QStringLiteral("201212-03"))};
    {
        TForm1 form(dir.path());
        form.ShopFactory = [&](TShopPlatform, QString&) {
            taken = true;
            TFakeShops::Store(QDir(dir.path()).filePath(QStringLiteral("Multishops.db")), {shop});
            return std::unique_ptr<TShopManagerBase>(shops);
        };
        form.Pause = [](int ms) { PumpSleep(ms); };
        form.OnTerminate = [] {};
        form.LoginDialog = [&](TLoginParam& p) {
            p.domain = site.Domain();
            p.user = QStringLiteral("seller");
            p.pass = QStringLiteral("pw123");
            p.remember = false;
            return true;
        };
        form.FormShow();
        PumpMessages();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.btn_getorderlist->click();
        ASSERT_EQ(form.Lv_orderlist->topLevelItemCount(), 3);
        SelectAllOrders(form.Lv_orderlist);

        QWindow* window = form.windowHandle();
        const QPointF local =
            form.btn_onekeysend->mapTo(&form, form.btn_onekeysend->rect().center());
        const QPointF global = form.mapToGlobal(local);
        using W = QWindowSystemInterface;
        for (int i = 0; i < 2; ++i) {
            W::handleMouseEvent<W::AsynchronousDelivery>(window, local, global, Qt::LeftButton,
                                                         Qt::LeftButton, QEvent::MouseButtonPress);
            W::handleMouseEvent<W::AsynchronousDelivery>(
                window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
        }
        QElapsedTimer t;
        t.start();
        // The run goes on inside the handling of the first click.
        while (shops->Deliveries.isEmpty() && t.elapsed() < 20000)
            PumpMessages();
        QTest::qWait(50);
        EXPECT_FALSE(form.Running());
        EXPECT_EQ(site.Purchases().size(), 3);
        EXPECT_EQ(shops->Deliveries.size(), 3);
        EXPECT_EQ(form.StatusText(), QStringLiteral("发货已完成..."));
    }
    if (!taken)
        delete shops;
    TDialogs::SetAnswering(false);
}

} // namespace
