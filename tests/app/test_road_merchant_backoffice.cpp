// The demo's road on the merchant back office ("拼多多（官方）"): the gift-site
// sign-in chooses the platform, the shop is signed in through the web page
// that "登录店铺" opens, its orders are fetched with request tokens,
// decrypted and the ticked rows shipped.
#include "dialogs.h"
#include "engine_test_util.h"
#include "event_pump.h"
#include "giftsite_fixture.h"
#include "list_views.h"
#include "login_window.h"
#include "main_window.h"
#include "merchant_backoffice.h"
#include "merchant_backoffice_sim.h"
#include "popup_page.h"
#include "road_wait.h"
#include "road_window.h"
#include "seller_input.h"
#include "shop_store.h"
#include "sign_in_form.h"
#include "stop_at_run_end.h"
#include "test_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The road's gift site and the merchant back office, which StartService
// starts once the test has set it up; the sign-in pages run on the
// extracted web engine.
class RoadOnTheMerchantBackOffice : public RoadOnTheGiftSite {
  protected:
    void SetUp() override {
        UseExtractedEngine();
        RoadOnTheGiftSite::SetUp();
    }
    void StartService() {
        mms.Start();
        hosts = std::make_unique<TServicesOverride>(mms.HostKeys());
    }
    // The back office's shop stored beforehand in the shop list of the
    // program folder Dir, ticked, with a session of the back office.
    void StoreShop(const QString& Dir) {
        TShopDb db;
        db.SetShoptype(spf_PDD_MAIN);
        db.LoadFromFile(QDir(Dir).filePath(QStringLiteral("Multishops.db")));
        TShopInfo shop;
        shop.Name = mms.MallName();
        shop.Cookie = mms.IssueSession();
        shop.Selected = true;
        db.AddShop(shop);
    }
    // Form shown for the first time, signed in to the gift site on the
    // merchant back office, once message 3025 finds the stored shop signed
    // in.
    void ShowSignedInOnTheStoredShop(TForm1& Form) {
        ShowSignedIn(Form, gift, spf_PDD_MAIN);
        ASSERT_NE(dynamic_cast<TPDDShop_MAIN*>(Form.ShopManage()), nullptr);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Form.lv_shoplist->topLevelItemCount() == 1 &&
                       Form.lv_shoplist->topLevelItem(0)->text(shopcol::State) == u"有效";
            },
            10000));
    }

    TSimMms mms;
    std::unique_ptr<TServicesOverride> hosts;
};

} // namespace

TEST_F(RoadOnTheMerchantBackOffice, ShopSignedInOrdersDecryptedAndShipped) {
    mms.SeedDemo(4);
    StartService();

    QTemporaryDir dir;
    TForm1 form(dir.path());
    ShowSignedIn(form, gift, spf_PDD_MAIN);
    auto* mgr = dynamic_cast<TPDDShop_MAIN*>(form.ShopManage());
    ASSERT_NE(mgr, nullptr);
    PumpMessages();
    EXPECT_EQ(form.lv_shoplist->topLevelItemCount(), 0);

    form.btn_loginshop1->click();
    TWkePopupPage* page = mgr->SignInPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return page->GetJsBoolResult(SignInFormShownScript()); }, 30000));
    EXPECT_TRUE(page->ExecuteJavascript(SignInFormSubmitScript(
        TPDDShop_MAIN::JsonString(mms.User()), TPDDShop_MAIN::JsonString(mms.Password()))));
    // The sign-in's worker posts message 3025; the list then shows the shop.
    ASSERT_TRUE(WaitUntil([&] { return form.lv_shoplist->topLevelItemCount() == 1; }, 30000));
    mgr->WaitForSignIns();
    ASSERT_TRUE(WaitUntil(
        [&] { return form.lv_shoplist->topLevelItem(0)->text(shopcol::State) == u"有效"; }, 10000));

    form.btn_getorderlist->click();
    ASSERT_EQ(form.Lv_orderlist->topLevelItemCount(), 4);
    form.cb_decode->setChecked(true);
    form.Lv_orderlist->topLevelItem(0)->setCheckState(0, Qt::Checked);
    form.Lv_orderlist->topLevelItem(3)->setCheckState(0, Qt::Checked);
    // The receiver of row 1 does not come back: nothing is bought for it.
    const QString undecrypted = form.Lv_orderlist->topLevelItem(1)->text(ordcol::OrderSn);
    form.Lv_orderlist->topLevelItem(1)->setCheckState(0, Qt::Checked);
    TMmsFault refused;
    refused.Status = 200;
    refused.Body = "{\"success\":false,\"error_code\":1000,\"error_msg\":\"解密失败\"}";
    refused.When = [undecrypted](const TRecordedRequest& r) {
        return r.Body.contains(undecrypted.toUtf8());
    };
    mms.InjectFault(QStringLiteral("/fopen/order/receiver"), refused);
    form.btn_onekeysend->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("发货已结束，部分订单未发货"));
    EXPECT_EQ(form.Lv_orderlist->topLevelItem(1)->text(ordcol::Status),
              QStringLiteral("收货人解密失败，未购买"));
    EXPECT_EQ(gift.PurchaseCount(undecrypted), 0);
    EXPECT_EQ(gift.Purchases().size(), 2);
    for (int r = 0; r < 4; ++r) {
        const QTreeWidgetItem* row = form.Lv_orderlist->topLevelItem(r);
        const bool ticked = r == 0 || r == 3;
        const TMmsOrder o = mms.Order(row->text(ordcol::Handle));
        if (r != 1) {
            EXPECT_EQ(row->text(ordcol::Status), ticked ? QStringLiteral("发货成功") : QString())
                << r;
        }
        EXPECT_EQ(o.Shipped, ticked) << r;
        if (ticked) {
            EXPECT_EQ(row->text(ordcol::RecName), o.RealName);
            EXPECT_EQ(o.ShippingName, row->text(ordcol::Courier));
            EXPECT_EQ(o.TrackingNum, row->text(ordcol::TrackingNo));
        }
    }
    // Every order page and receiver request carried the back office's token.
    EXPECT_EQ(mms.RequestsTo(QStringLiteral("/fopen/order/receiver")).size(), 3);
    for (const QString& path :
         {QStringLiteral("/honolulu/order/undelivered"), QStringLiteral("/fopen/order/receiver")})
        for (const TRecordedRequest& r : mms.RequestsTo(path))
            EXPECT_EQ(r.Header(QStringLiteral("Anti-Content")),
                      TSimMms::Token(mms.Origin() + path, r.Cookie(QStringLiteral("_nano_fp")),
                                     r.Cookie(QStringLiteral("api_uid"))));

    const QString shots =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(shots);
    form.resize(1500, 560);
    form.Lv_orderlist->clearSelection();
    PumpMessages();
    EXPECT_TRUE(form.grab().save(QDir(shots).filePath(QStringLiteral("order-page-mms.png"))));
}

// A shop stored from an earlier run whose middle page the back office keeps
// failing: the fetch skips it, lists the rows of the pages around it and the
// final status names the shop. Once every page answers, the next fetch ends
// plainly with every row.
TEST_F(RoadOnTheMerchantBackOffice, ASkippedPageIsNamedInTheStatus) {
    // 1,200 orders: pages 1 and 2 of 500, page 3 of 200.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<TMmsOrder> orders;
    for (int i = 0; i < 1200; ++i)
        orders << TSimMms::MakeOrder(i + 1, now - 60000LL * (i + 1));
    mms.AddOrders(orders);
    StartService();

    QTemporaryDir dir;
    StoreShop(dir.path());
    TMmsFault failing;
    failing.Times = -1;
    failing.When = [](const TRecordedRequest& r) {
        return QJsonDocument::fromJson(r.Body).object().value(QStringLiteral("page")).toInteger() ==
               2;
    };
    mms.InjectFault(QStringLiteral("/honolulu/order/undelivered"), failing);

    TForm1 form(dir.path());
    ASSERT_NO_FATAL_FAILURE(ShowSignedInOnTheStoredShop(form));

    form.btn_getorderlist->click();
    QSet<QString> listed;
    for (int r = 0; r < form.Lv_orderlist->topLevelItemCount(); ++r)
        listed << form.Lv_orderlist->topLevelItem(r)->text(ordcol::OrderSn);
    // Newest first: pages 1 and 3 are the first 500 and the last 200.
    ASSERT_EQ(listed.size(), 700);
    EXPECT_TRUE(listed.contains(orders[0].OrderSn));
    EXPECT_FALSE(listed.contains(orders[500].OrderSn));
    EXPECT_TRUE(listed.contains(orders[1199].OrderSn));
    EXPECT_EQ(form.StatusText(), QStringLiteral("获取订单结束，店铺“") + mms.MallName() +
                                     QStringLiteral("”的订单未能全部获取，请稍后重新获取"));

    mms.ClearFaults();
    form.btn_getorderlist->click();
    EXPECT_EQ(form.Lv_orderlist->topLevelItemCount(), 1200);
    EXPECT_EQ(form.StatusText(), QStringLiteral("获取订单结束"));
}

// A seller's double-click on 停止发货 swept over the last ~400 ms of runs
// on the merchant back office: no second run starts, whenever the window
// gets to the clicks.
TEST_F(RoadOnTheMerchantBackOffice, DoubleClickOnStopShipOverTheRunsEndStartsNoRun) {
    mms.SetCourierList({{QStringLiteral("中通快递"), 115}, {QStringLiteral("圆通快递"), 85}});
    StartService();

    QTemporaryDir dir;
    StoreShop(dir.path());
    TForm1 form(dir.path());
    ASSERT_NO_FATAL_FAILURE(ShowSignedInOnTheStoredShop(form));
    ASSERT_TRUE(ShownActive(&form));

    int n = 0;
    DoubleClickStopOverTheRunsEnd(form, gift, [&] {
        QStringList numbers;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < 3; ++i) {
            ++n;
            const TMmsOrder o = TSimMms::MakeOrder(n, now - 60000LL * n);
            mms.AddOrder(o);
            numbers << o.OrderSn;
        }
        return numbers;
    });
}
