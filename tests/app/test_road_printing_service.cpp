// The whole road on the simulated services with the real order-printing
// platform: gift-site sign-in through the window, a shop stored beforehand
// checked by message 3025, its waiting orders fetched, ticked rows shipped.
#include "giftsite_fixture.h"
#include "event_pump.h"
#include "title_tabs_host.h"
#include "main_window.h"
#include "order_filter.h"
#include "order_filter_window.h"
#include "printing_service_sim.h"
#include "test_util.h"
#include "dialogs.h"
#include "engine_test_util.h"
#include "list_views.h"
#include "login_window.h"
#include "popup_page.h"
#include "road_wait.h"
#include "road_window.h"
#include "engine_loader.h"
#include "shop_factory.h"
#include "work_paths.h"
#include "printing_service.h"
#include "seller_input.h"
#include "stop_at_run_end.h"
#include "sign_in_form.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The shop of the tests on one shop: "好物小店" (5501) at the service,
// shipping through its courier facility 9.
constexpr qint64 KShopId = 5501;
TDdShop OneShop() {
    TDdShop shop;
    shop.ShopId = QString::number(KShopId);
    shop.Name = QStringLiteral("好物小店");
    shop.FacilityId = 9;
    return shop;
}

// The road's gift site and the order-printing service, which StartService
// starts once the test has set it up.
class RoadOnTheOrderPrintingService : public RoadOnTheGiftSite {
  protected:
    void StartService() {
        dd.Start();
        hosts = std::make_unique<TServicesOverride>(dd.HostKeys(), dd.ValueKeys());
    }
    // Shops (id, name) stored beforehand in the shop list of the program
    // folder Dir, ticked, all with one new session of the service (its
    // cookie with the access token appended).
    void StoreShops(const QString& Dir, const QList<std::pair<qint64, QString>>& Shops) {
        TPDDShop_DUODUO m;
        m.LoadFromFile(QDir(Dir).filePath(QStringLiteral("Multishops.db")));
        const QString cookie =
            TPDDShop_DUODUO::AppendAccessToken(dd.SessionCookieText(dd.IssueToken()));
        for (const auto& [id, name] : Shops) {
            TShopInfo info;
            info.ID = id;
            info.Name = name;
            info.Cookie = cookie;
            info.Selected = true;
            m.ShopDB()->AddShop(info);
        }
    }
    // Form shown for the first time, signed in to the gift site on the
    // order-printing platform, once it lists its Shops stored shops.
    void ShowSignedInOnStoredShops(TForm1& Form, int Shops) {
        ShowSignedIn(Form, gift);
        ASSERT_NE(Form.ShopManage(), nullptr);
        ASSERT_TRUE(
            WaitUntil([&] { return Form.lv_shoplist->topLevelItemCount() == Shops; }, 5000));
    }

    TSimDdPrint dd;
    std::unique_ptr<TServicesOverride> hosts;
};

TEST_F(RoadOnTheOrderPrintingService, TickedOrdersAreBoughtAndShippedOnce) {
    StartService();

    TDdShop shop = OneShop();
    shop.Province = QStringLiteral("江苏省");
    shop.City = QStringLiteral("苏州市");
    shop.District = QStringLiteral("工业园区");
    shop.Address = QStringLiteral("星湖街1号");
    shop.SenderName = QStringLiteral("店长");
    shop.SenderMobile = QStringLiteral("13700000001");
    dd.AddShop(shop);
    QList<TDdShipment> waiting;
    for (int i = 0; i < 3; ++i)
        waiting << TSimDdPrint::MakeShipment(KShopId, i, QDateTime::currentDateTime().addDays(-1));
    dd.AddShipments(waiting);

    QTemporaryDir dir;
    StoreShops(dir.path(), {{KShopId, shop.Name}});

    TForm1 form(dir.path());
    ShowSignedIn(form, gift);
    ASSERT_NE(form.ShopManage(), nullptr);
    QElapsedTimer t;
    t.start();
    while (form.lv_shoplist->topLevelItemCount() == 0 && t.elapsed() < 5000)
        PumpSleep(5);
    ASSERT_EQ(form.lv_shoplist->topLevelItemCount(), 1);
    EXPECT_EQ(form.lv_shoplist->topLevelItem(0)->text(shopcol::State), QStringLiteral("有效"));

    form.btn_getorderlist->click();
    ASSERT_EQ(form.Lv_orderlist->topLevelItemCount(), 3);
    form.Lv_orderlist->topLevelItem(0)->setCheckState(0, Qt::Checked);

    // The service's courier list, asked for before the first delivery, breaks
    // off: the run ends with the seller's words for it, the order bought.
    TDdFault drop;
    drop.Drop = true;
    dd.InjectFault(QStringLiteral("/shipping/setting/unAdd/list"), drop);
    form.btn_onekeysend->click();
    const QString stopped = form.StatusText();
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("发货已停止：网络故障（")))
        << stopped.toStdString();
    EXPECT_TRUE(stopped.endsWith(QStringLiteral("）"))) << stopped.toStdString();
    EXPECT_GT(stopped.size(), QStringLiteral("发货已停止：网络故障（）").size())
        << stopped.toStdString();
    EXPECT_EQ(form.Lv_orderlist->topLevelItem(0)->text(ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_TRUE(form.btn_getorderlist->isEnabled());

    // The next run delivers that purchase; nothing is bought twice.
    form.Lv_orderlist->topLevelItem(2)->setCheckState(0, Qt::Checked);
    form.btn_onekeysend->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("发货已完成..."));

    for (int r : {0, 2}) {
        const QTreeWidgetItem* row = form.Lv_orderlist->topLevelItem(r);
        EXPECT_EQ(row->text(ordcol::Status), QStringLiteral("发货成功"));
        EXPECT_EQ(row->text(ordcol::Courier), QStringLiteral("圆通快递"));
        EXPECT_EQ(gift.PurchaseCount(row->text(ordcol::OrderSn)), 1);
        EXPECT_FALSE(dd.IsWaiting(row->text(ordcol::Handle)));
        EXPECT_EQ(dd.Shipment(row->text(ordcol::Handle)).TrackingNumber,
                  row->text(ordcol::TrackingNo));
    }
    const QTreeWidgetItem* unticked = form.Lv_orderlist->topLevelItem(1);
    EXPECT_EQ(gift.PurchaseCount(unticked->text(ordcol::OrderSn)), 0);
    EXPECT_TRUE(dd.IsWaiting(unticked->text(ordcol::Handle)));
    EXPECT_EQ(gift.Purchases().size(), 2);
    EXPECT_EQ(dd.RequestsTo(QStringLiteral("/single/shipments/shippingOut")).size(), 2);
}

// A seller's double-click on 停止发货 swept over the last ~400 ms of runs
// on the order-printing service: no second run starts, whenever the window
// gets to the clicks.
TEST_F(RoadOnTheOrderPrintingService, DoubleClickOnStopShipOverTheRunsEndStartsNoRun) {
    StartService();

    const TDdShop shop = OneShop();
    dd.AddShop(shop);
    QTemporaryDir dir;
    StoreShops(dir.path(), {{KShopId, shop.Name}});
    TForm1 form(dir.path());
    ASSERT_NO_FATAL_FAILURE(ShowSignedInOnStoredShops(form, 1));
    ASSERT_TRUE(ShownActive(&form));

    int n = 0;
    DoubleClickStopOverTheRunsEnd(form, gift, [&] {
        QList<TDdShipment> waiting;
        QStringList numbers;
        for (int i = 0; i < 3; ++i) {
            waiting << TSimDdPrint::MakeShipment(KShopId, n++,
                                                 QDateTime::currentDateTime().addDays(-1));
            numbers << waiting.last().OrderSn;
        }
        dd.AddShipments(waiting);
        return numbers;
    });
}

// Two shops, one of which the service keeps refusing a later page of (500
// after every retry): its rows of the pages before are listed beside the
// other shop's, and the final status names that shop alone. Once the
// service answers every page again, the next fetch ends plainly.
TEST_F(RoadOnTheOrderPrintingService, AShopWithAPageThatKeepsFailingIsNamedInTheStatus) {
    StartService();

    const qint64 brokenId = 5501;
    const qint64 wholeId = 5502;
    const QString broken = QStringLiteral("好物小店");
    const QString whole = QStringLiteral("优选小铺");
    QList<TDdShipment> waiting;
    const QDateTime confirmed = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 450; ++i) // pages 0, 1 and 2
        waiting << TSimDdPrint::MakeShipment(brokenId, i, confirmed);
    for (int i = 0; i < 3; ++i)
        waiting << TSimDdPrint::MakeShipment(wholeId, i, confirmed);
    dd.AddShipments(waiting);

    const QList<std::pair<qint64, QString>> shops = {{brokenId, broken}, {wholeId, whole}};
    for (const auto& [id, name] : shops) {
        TDdShop shop;
        shop.ShopId = QString::number(id);
        shop.Name = name;
        dd.AddShop(shop);
    }
    QTemporaryDir dir;
    StoreShops(dir.path(), shops);
    TDdFault failing;
    failing.Times = -1;
    failing.When = [brokenId](const TRecordedRequest& r) {
        return r.Param(QStringLiteral("shop_id")) == QString::number(brokenId) &&
               r.Param(QStringLiteral("page_no")) == u"2";
    };
    dd.InjectFault(QStringLiteral("/single/shipments/get"), failing);

    TForm1 form(dir.path());
    ASSERT_NO_FATAL_FAILURE(ShowSignedInOnStoredShops(form, 2));

    form.btn_getorderlist->click();
    QMap<QString, int> rows;
    for (int r = 0; r < form.Lv_orderlist->topLevelItemCount(); ++r)
        ++rows[form.Lv_orderlist->topLevelItem(r)->text(ordcol::Shop)];
    EXPECT_EQ(rows.value(broken), 400);
    EXPECT_EQ(rows.value(whole), 3);
    EXPECT_EQ(form.StatusText(),
              QStringLiteral("获取订单结束，店铺“好物小店”的订单未能全部获取，请稍后重新获取"));
    // Page 2 was asked for once and then again after each retry.
    int page2 = 0;
    for (const TRecordedRequest& r : dd.RequestsTo(QStringLiteral("/single/shipments/get")))
        page2 += r.Param(QStringLiteral("page_no")) == u"2" ? 1 : 0;
    EXPECT_EQ(page2, 4);

    dd.ClearFaults();
    form.btn_getorderlist->click();
    EXPECT_EQ(form.Lv_orderlist->topLevelItemCount(), 453);
    EXPECT_EQ(form.StatusText(), QStringLiteral("获取订单结束"));
}

// The demo's road: the shops are signed in through the web page that
// "登录店铺" opens, exactly as a seller does it.
TEST_F(RoadOnTheOrderPrintingService, ShopsSignedInThroughTheWebPageAreShipped) {
    const auto cookieJar = LockSignInCookies();
    UseExtractedEngine();
    dd.SetAccount(QStringLiteral("seller"), QStringLiteral("secret"));
    dd.SeedDemo(4);
    StartService();

    QTemporaryDir dir;
    TForm1 form(dir.path());
    ShowSignedIn(form, gift);
    auto* pdd = dynamic_cast<TPDDShop_DUODUO*>(form.ShopManage());
    ASSERT_NE(pdd, nullptr);
    PumpMessages();
    EXPECT_EQ(form.lv_shoplist->topLevelItemCount(), 0);

    form.btn_loginshop1->click();
    TWkePopupPage* page = pdd->SignInPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return page->GetJsBoolResult(SignInFormShownScript()); }, 30000));
    EXPECT_TRUE(page->ExecuteJavascript(
        SignInFormSubmitScript(QStringLiteral("'seller'"), QStringLiteral("'secret'"))));
    // The sign-in's worker posts message 3025; the list then shows the shops.
    ASSERT_TRUE(WaitUntil([&] { return form.lv_shoplist->topLevelItemCount() == 2; }, 30000));
    pdd->WaitForSignIns();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(form.lv_shoplist->topLevelItem(i)->text(shopcol::State), QStringLiteral("有效"));
    form.btn_shopselect->click();

    form.btn_getorderlist->click();
    ASSERT_EQ(form.Lv_orderlist->topLevelItemCount(), 8);
    // No sender chosen: each shop's return address is the sender.
    form.cb_Addrlist->setCurrentIndex(-1);
    form.Lv_orderlist->topLevelItem(1)->setCheckState(0, Qt::Checked);
    form.Lv_orderlist->topLevelItem(6)->setCheckState(0, Qt::Checked);
    form.btn_onekeysend->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("发货已完成..."));
    int shipped = 0;
    for (int r = 0; r < 8; ++r) {
        const QTreeWidgetItem* row = form.Lv_orderlist->topLevelItem(r);
        const bool ticked = r == 1 || r == 6;
        EXPECT_EQ(row->text(ordcol::Status), ticked ? QStringLiteral("发货成功") : QString()) << r;
        EXPECT_EQ(dd.IsWaiting(row->text(ordcol::Handle)), !ticked) << r;
        shipped += ticked ? 1 : 0;
    }
    const auto buys = gift.Purchases();
    ASSERT_EQ(buys.size(), shipped);
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("send_name")), QStringLiteral("李店长"));
    EXPECT_EQ(buys[1].Fields.value(QStringLiteral("send_name")), QStringLiteral("王店长"));

    const QString shots =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(shots);
    form.resize(1500, 560);
    form.Lv_orderlist->clearSelection();
    PumpMessages();
    EXPECT_TRUE(form.grab().save(QDir(shots).filePath(QStringLiteral("order-page-ddprint.png"))));
    form.OstrelWin10TitleTabs1->SetTabIndex(1);
    PumpMessages();
    EXPECT_TRUE(form.grab().save(QDir(shots).filePath(QStringLiteral("shop-page-ddprint.png"))));
    form.OstrelWin10TitleTabs1->SetTabIndex(0);

    // The seller keeps the orders for Guangzhou: "筛选订单", the keyword
    // page, the address field, "广州", "筛选".
    ASSERT_TRUE(ShownActive(&form));
    QTimer::singleShot(0, &form, [] {
        auto* w = qobject_cast<TFrm_filter*>(QApplication::activeModalWidget());
        if (!w)
            return;
        if (QTest::qWaitForWindowActive(w) && ChooseTab(w->PageControl1, oft_Keyword)) {
            PickItem(w->cb_filterkey, off_Address);
            ClickOn(w->ed_key);
            Type(QStringLiteral("广州"));
            ClickOn(w->Button1);
        }
        if (w->isVisible())
            w->reject();
    });
    ClickOn(form.btn_ordfilter);
    ASSERT_EQ(form.Lv_orderlist->topLevelItemCount(), 2);
    for (int r = 0; r < 2; ++r) {
        const QTreeWidgetItem* row = form.Lv_orderlist->topLevelItem(r);
        EXPECT_TRUE(row->text(ordcol::RecAddress).contains(QStringLiteral("广州"))) << r;
        EXPECT_EQ(row->text(ordcol::Caption), QString::number(r + 1));
        EXPECT_EQ(row->checkState(ordcol::Caption), Qt::Checked);
    }
    EXPECT_EQ(form.Lv_orderlist->topLevelItem(0)->text(ordcol::Status), QStringLiteral("发货成功"));
    // The mouse rests below the rows, off the button, for the picture.
    QTest::mouseMove(form.windowHandle(),
                     form.Lv_orderlist->mapTo(&form, form.Lv_orderlist->rect().center()));
    form.Lv_orderlist->clearSelection();
    PumpMessages();
    EXPECT_TRUE(form.grab().save(QDir(shots).filePath(QStringLiteral("order-page-filtered.png"))));
}

} // namespace
