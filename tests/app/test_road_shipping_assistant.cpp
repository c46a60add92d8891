// The whole road on the simulated services with the real shipping-assistant
// platform: the login window's choice "淘宝（快递助手）", shops checked by
// message 3025, waiting trades fetched, ticked rows bought and shipped in
// batches whose outcomes arrive through OnGetResult.
#include "dialogs.h"
#include "engine_test_util.h"
#include "event_pump.h"
#include "giftsite_client.h"
#include "giftsite_fixture.h"
#include "kdzs_trades.h"
#include "ini_file.h"
#include "list_views.h"
#include "login_window.h"
#include "main_window.h"
#include "popup_page.h"
#include "road_wait.h"
#include "shipping_assistant.h"
#include "shipping_assistant_sim.h"
#include "shop_factory.h"
#include "shipping_assistant_road.h"
#include "sign_in_form.h"
#include "test_util.h"
#include "title_tabs_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

TEST_F(RoadOnTheShippingAssistant, OneHundredFiftyOrdersOfTwoShopsGoInThreeBatches) {
    StoreShops({30, 120});
    OpenWindow();
    ASSERT_NE(dynamic_cast<TTBShop_KDZS*>(form->ShopManage()), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return form->lv_shoplist->topLevelItemCount() == 2; }, 5000));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(form->lv_shoplist->topLevelItem(i)->text(shopcol::State), QStringLiteral("有效"));

    form->btn_getorderlist->click();
    ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 150)
        << kdzs.Rejections().join(u'\n').toStdString();
    EXPECT_EQ(Row(0)->text(ordcol::Shop), QStringLiteral("淘宝1号店"));
    EXPECT_EQ(Row(30)->text(ordcol::Shop), QStringLiteral("淘宝2号店"));
    form->btn_selectall->click();
    form->btn_onekeysend->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已完成..."));

    // A's queue at the shop change, B's at 100, the rest at the end.
    QList<int> sizes;
    for (const auto& rows : kdzs.UploadedRows())
        sizes << static_cast<int>(rows.size());
    EXPECT_EQ(sizes, (QList<int>{30, 100, 20}));
    EXPECT_EQ(kdzs.UploadedRows()[0][0][5], QStringLiteral("淘宝1号店"));
    EXPECT_EQ(kdzs.UploadedRows()[1][0][5], QStringLiteral("淘宝2号店"));
    EXPECT_EQ(kdzs.UploadedRows()[0][0][1], QStringLiteral("中通")); // "中通快递" bought
    // Every row ends with the service's outcome, the 100th of B too, whose
    // batch went before its own delivery call returned.
    for (int r = 0; r < 150; ++r) {
        const QTreeWidgetItem* row = Row(r);
        EXPECT_EQ(row->text(ordcol::Status), QStringLiteral("发货成功")) << r;
        const TKdzsTrade t = kdzs.Trade(row->text(ordcol::OrderSn));
        EXPECT_TRUE(t.Shipped) << r;
        EXPECT_EQ(t.MailNo, row->text(ordcol::TrackingNo)) << r;
        EXPECT_EQ(gift.PurchaseCount(row->text(ordcol::OrderSn)), 1) << r;
    }
    EXPECT_EQ(gift.Purchases().size(), 150);
}

TEST_F(RoadOnTheShippingAssistant, RowsOfAFailedBatchAreDeliveredAgainNotBoughtAgain) {
    StoreShops({4});
    ASSERT_NO_FATAL_FAILURE(OpenAndFetch(4));
    const QString sn1 = Row(1)->text(ordcol::OrderSn);
    const QString sn2 = Row(2)->text(ordcol::OrderSn);
    const QString sn3 = Row(3)->text(ordcol::OrderSn);
    kdzs.FailDelivery(sn1, QString());
    kdzs.RejectImport(sn2, QStringLiteral("系统繁忙，请稍后再试"));
    // The whole batch of row 3 is never sent: it was not ticked yet.
    for (int r = 0; r < 3; ++r)
        Row(r)->setCheckState(0, Qt::Checked);
    form->btn_onekeysend->click();
    EXPECT_EQ(Row(0)->text(ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Row(1)->text(ordcol::Status), QStringLiteral("发货失败"));
    EXPECT_EQ(Row(2)->text(ordcol::Status), QStringLiteral("系统繁忙，请稍后再试"));
    EXPECT_EQ(Row(3)->text(ordcol::Status), QString());
    const QString number1 = Row(1)->text(ordcol::TrackingNo);
    const QString number2 = Row(2)->text(ordcol::TrackingNo);
    EXPECT_EQ(gift.Purchases().size(), 3);

    // Fetched again: the failed rows come back with their purchase.
    kdzs.ClearFaults();
    form->btn_getorderlist->click();
    ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 3);
    for (int r = 0; r < 3; ++r) {
        const QString sn = Row(r)->text(ordcol::OrderSn);
        EXPECT_EQ(Row(r)->text(ordcol::Status), sn == sn3 ? QString() : QStringLiteral("购买成功"));
        Row(r)->setCheckState(0, Qt::Checked);
    }
    // A batch whose delivery request meets a server error: the service may
    // have shipped or not, and its rows say so.
    kdzs.InjectFault(QStringLiteral("/batchImportDelivery/batchDelivery"), {500, {}, false, 1});
    form->btn_onekeysend->click();
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Row(r)->text(ordcol::Status),
                  QStringLiteral("网络故障（发货结果未知，请到店铺后台核对）"))
            << r;
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));
    EXPECT_EQ(gift.Purchases().size(), 4);
    // And once more: delivered with the purchases they hold.
    form->btn_onekeysend->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已完成..."));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Row(r)->text(ordcol::Status), QStringLiteral("发货成功")) << r;
        EXPECT_EQ(gift.PurchaseCount(Row(r)->text(ordcol::OrderSn)), 1) << r;
    }
    EXPECT_EQ(gift.Purchases().size(), 4);
    EXPECT_EQ(kdzs.Trade(sn1).MailNo, number1);
    EXPECT_EQ(kdzs.Trade(sn2).MailNo, number2);
}

// Asked to decrypt, the run buys for the receivers that come back (secrets
// holding a comma or a quote included) and for no other; a trade of several
// orders is listed by its first order, whose row gets the trade's outcome.
TEST_F(RoadOnTheShippingAssistant, DecryptedReceiversAndTradesOfSeveralOrders) {
    StoreShops({0});
    const QDateTime paid = QDateTime::currentDateTime().addSecs(-3600);
    QList<TKdzsTrade> trades;
    for (int i = 0; i < 4; ++i)
        trades << TSimKdzs::MakeTrade(6600001, i, paid.addSecs(-60 * i));
    trades[1].ReceiverSecret = QStringLiteral("rs,\"1\"");
    trades[1].MobileSecret = QStringLiteral("ms, 1");
    trades[2].RealName.clear(); // the service gives no name for it
    trades[3] = WithTwoOrders(trades[3]);
    kdzs.AddTrades(trades);
    ASSERT_NO_FATAL_FAILURE(OpenAndFetch(4));
    form->cb_decode->setChecked(true);
    form->btn_selectall->click();
    form->btn_onekeysend->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));

    const auto rows = RowsByNumber();
    const QString numbers[] = {trades[0].Tid, trades[1].Tid, trades[2].Tid,
                               trades[3].Orders[0].Oid};
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(i);
        const QTreeWidgetItem* row = rows.value(numbers[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(ordcol::Status), QStringLiteral("发货成功"));
        EXPECT_EQ(row->text(ordcol::RecName), trades[i].RealName);
        EXPECT_EQ(gift.PurchaseCount(numbers[i]), 1);
        EXPECT_TRUE(kdzs.Trade(trades[i].Tid).Shipped);
    }
    const QTreeWidgetItem* refused = rows.value(numbers[2]);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->text(ordcol::Status), QStringLiteral("收货人解密失败，未购买"));
    EXPECT_EQ(gift.PurchaseCount(numbers[2]), 0);
    EXPECT_FALSE(kdzs.Trade(trades[2].Tid).Shipped);
    for (const auto& buy : gift.Purchases())
        EXPECT_FALSE(buy.Fields.value(QStringLiteral("rec_name")).contains(u'*'));
}

// Whether the service's import takes a row's whole parcel.
class RoadOfParcels : public RoadOnTheShippingAssistant,
                      public ::testing::WithParamInterface<bool> {};

// Parcels of several trades of several orders each, which the service
// imports (whole, or the row's trade alone) and lists, with its delivery
// results, in an order of its own: each row reads the outcome of its own
// parcel, and only the rows whose parcels shipped whole read "发货成功"; a
// parcel of two whose row's trade alone was imported went out in part.
TEST_P(RoadOfParcels, EachRowReadsTheOutcomeOfItsOwnParcel) {
    const bool whole = GetParam();
    StoreShops({0});
    const QDateTime paid = QDateTime::currentDateTime().addSecs(-3600);
    // Shipped; refused at the import; failing at the delivery; shipped.
    const int sizes[] = {2, 1, 2, 1};
    QList<QList<TKdzsTrade>> parcels;
    int n = 0;
    for (const int size : sizes) {
        const QList<TKdzsTrade> parcel = Parcel(6600001, n, size, paid.addSecs(-60 * n));
        n += size;
        kdzs.AddTrades(parcel);
        parcels << parcel;
    }
    kdzs.RejectImport(parcels[1][0].Tid, QStringLiteral("订单已退款"));
    kdzs.FailDelivery(parcels[2][0].Tid, QStringLiteral("运单号已被使用"));
    kdzs.ImportWholeParcels(whole);
    kdzs.ListImportLastFirst(true);
    kdzs.ListResultsLastFirst(true);
    ASSERT_NO_FATAL_FAILURE(OpenAndFetch(4));
    form->btn_selectall->click();
    form->btn_onekeysend->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));

    // A row holds its parcel's first order.
    const auto rows = RowsByNumber();
    const QString texts[] = {
        whole ? QStringLiteral("发货成功")
              : QStringLiteral("部分发货：包裹中其余订单未发货，请到店铺后台核对"),
        QStringLiteral("订单已退款"),
        // The failure is its first trade's; where the import takes that
        // trade alone, the second was never named and waits.
        whole ? QStringLiteral("运单号已被使用")
              : QStringLiteral("运单号已被使用；包裹中其余订单未发货，请到店铺后台核对"),
        QStringLiteral("发货成功")};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const QTreeWidgetItem* row = rows.value(parcels[p][0].Orders[0].Oid);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(ordcol::Status), texts[p]);
        EXPECT_EQ(gift.PurchaseCount(parcels[p][0].Orders[0].Oid), 1);
        // Every trade that shipped went under the row's number: the row's
        // own, and the others of its parcel where the import takes it whole.
        for (const TKdzsTrade& t : parcels[p]) {
            const bool own = t.Tid == parcels[p][0].Tid;
            const bool shipped =
                ((p == 0 || p == 3) && (own || whole)) || (p == 2 && !own && whole);
            EXPECT_EQ(kdzs.Trade(t.Tid).Shipped, shipped) << t.Tid.toStdString();
            if (shipped) {
                EXPECT_EQ(kdzs.Trade(t.Tid).MailNo, row->text(ordcol::TrackingNo));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ImportOfParcels, RoadOfParcels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? std::string("Whole") : std::string("RowsTrade");
                         });

// A parcel of two trades whose import took the row's trade alone: the row
// says the parcel went out in part, not "发货成功". After a restart the next
// fetch lists what is left under its other trade's order number; that row
// is the same purchase, delivered with the parcel already bought, and no
// second parcel is bought for the receiver.
TEST_F(RoadOnTheShippingAssistant, RestOfAParcelShippedInPartIsDeliveredWithItsParcel) {
    StoreShops({0});
    const QDateTime paid = QDateTime::currentDateTime().addSecs(-3600);
    const QList<TKdzsTrade> parcel = Parcel(6600001, 0, 2, paid);
    kdzs.AddTrades(parcel);
    ASSERT_NO_FATAL_FAILURE(OpenAndFetch(1));
    EXPECT_EQ(Row(0)->text(ordcol::OrderSn), parcel[0].Orders[0].Oid);
    form->btn_selectall->click();
    form->btn_onekeysend->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));
    EXPECT_EQ(Row(0)->text(ordcol::Status),
              QStringLiteral("部分发货：包裹中其余订单未发货，请到店铺后台核对"));
    const QString number = Row(0)->text(ordcol::TrackingNo);
    ASSERT_FALSE(number.isEmpty());
    ASSERT_TRUE(kdzs.Trade(parcel[0].Tid).Shipped);
    ASSERT_TRUE(kdzs.IsWaiting(parcel[1].Tid));
    ASSERT_EQ(gift.Purchases().size(), 1);

    form.reset();
    ASSERT_NO_FATAL_FAILURE(OpenAndFetch(1));
    EXPECT_EQ(Row(0)->text(ordcol::OrderSn), parcel[1].Orders[0].Oid);
    EXPECT_EQ(Row(0)->text(ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Row(0)->text(ordcol::TrackingNo), number);
    form->btn_selectall->click();
    form->btn_onekeysend->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已完成..."));
    EXPECT_EQ(Row(0)->text(ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(gift.Purchases().size(), 1);
    EXPECT_TRUE(kdzs.Trade(parcel[1].Tid).Shipped);
    EXPECT_EQ(kdzs.Trade(parcel[1].Tid).MailNo, number);
}

// Whether the service's import takes a row's whole parcel, for a parcel of
// two shipped in part at the first press of 一键发货.
class RoadOfAParcelShippedInPart : public RoadOnTheShippingAssistant,
                                   public ::testing::WithParamInterface<bool> {};

// 一键发货 pressed again on the same list (no fetch between) after the first
// press shipped one trade of a parcel of two: the row goes again with the
// parcel it holds, under the same number, and the service refuses the trade
// already shipped. The row never reads that refusal nor "发货成功" while the
// other trade waits (the import takes the row's trade alone); where the
// import takes the whole parcel and the rest, failed the first time, now
// ships, it reads "发货成功" and both trades carry the one tracking number.
// No second parcel is bought.
TEST_P(RoadOfAParcelShippedInPart, DeliveredAgainFromTheSameList) {
    const bool whole = GetParam();
    const QString partial = QStringLiteral("部分发货：包裹中其余订单未发货，请到店铺后台核对");
    const QString failed = QStringLiteral("运单号已被使用");
    StoreShops({0});
    const QList<TKdzsTrade> parcel =
        Parcel(6600001, 0, 2, QDateTime::currentDateTime().addSecs(-3600));
    kdzs.AddTrades(parcel);
    kdzs.ImportWholeParcels(whole);
    if (whole)
        kdzs.FailDelivery(parcel[1].Tid, failed);
    ASSERT_NO_FATAL_FAILURE(OpenAndFetch(1));
    ASSERT_EQ(Row(0)->text(ordcol::OrderSn), parcel[0].Orders[0].Oid);
    form->btn_selectall->click();
    form->btn_onekeysend->click();
    EXPECT_EQ(Row(0)->text(ordcol::Status), whole ? failed : partial);
    const QString number = Row(0)->text(ordcol::TrackingNo);
    ASSERT_FALSE(number.isEmpty());
    ASSERT_TRUE(kdzs.Trade(parcel[0].Tid).Shipped);
    ASSERT_TRUE(kdzs.IsWaiting(parcel[1].Tid));

    // The row stays ticked.
    kdzs.ClearFaults();
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        form->btn_onekeysend->click();
        // Delivered again with its parcel, until the whole parcel shipped.
        EXPECT_EQ(kdzs.UploadedRows().size(), whole ? 2 : 2 + press);
        if (whole && press == 1)
            break;
        EXPECT_EQ(Row(0)->text(ordcol::Status), whole ? QStringLiteral("发货成功") : partial);
        EXPECT_EQ(form->StatusText(), whole ? QStringLiteral("发货已完成...")
                                            : QStringLiteral("发货已结束，部分订单未发货"));
    }
    EXPECT_EQ(Row(0)->text(ordcol::TrackingNo), number);
    EXPECT_EQ(kdzs.Trade(parcel[0].Tid).MailNo, number);
    EXPECT_EQ(kdzs.IsWaiting(parcel[1].Tid), !whole);
    if (whole) {
        EXPECT_EQ(kdzs.Trade(parcel[1].Tid).MailNo, number);
    }
    EXPECT_EQ(gift.Purchases().size(), 1);
    EXPECT_EQ(gift.PurchaseCount(parcel[0].Orders[0].Oid), 1);
}

INSTANTIATE_TEST_SUITE_P(ImportOfParcels, RoadOfAParcelShippedInPart,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? std::string("Whole") : std::string("RowsTrade");
                         });

// A shop whose trade query or trade detail request the service refuses
// (a 500, a "result" other than 100) adds no row, and the fetch's final
// status names it, so that the seller never takes the list for whole; the
// next fetch that goes through says nothing more.
TEST_F(RoadOnTheShippingAssistant, AShopWhoseTradesFailIsNamedInTheStatus) {
    StoreShops({2, 3});
    ASSERT_NO_FATAL_FAILURE(OpenListing(2));
    const QByteArray refused = "{\"result\":102,\"message\":\"系统繁忙\"}";
    const struct {
        const char* Path;
        int Status;
        QByteArray Body;
    } cases[] = {
        {"/trade/queryTrade", 500, {}},
        {"/trade/queryTrade", 200, refused},
        {"/trade/getBatchTradeList", 500, {}},
        {"/trade/getBatchTradeList", 200, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        SCOPED_TRACE(c.Status);
        // The first shop's request of the path fails: shops are fetched in
        // store order, one after the other.
        TKdzsFault failing;
        failing.Status = c.Status;
        failing.Body = c.Body;
        failing.Times = 1;
        kdzs.InjectFault(QString::fromLatin1(c.Path), failing);
        form->btn_getorderlist->click();
        ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 3);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(Row(r)->text(ordcol::Shop), QStringLiteral("淘宝2号店")) << r;
        EXPECT_EQ(
            form->StatusText(),
            QStringLiteral("获取订单结束，店铺“淘宝1号店”的订单未能全部获取，请稍后重新获取"));
        kdzs.ClearFaults();
        form->btn_getorderlist->click();
        EXPECT_EQ(form->Lv_orderlist->topLevelItemCount(), 5);
        EXPECT_EQ(form->StatusText(), QStringLiteral("获取订单结束"));
    }
}

TEST_F(RoadOnTheShippingAssistant, OnlyACreatedPlatformBecomesTheDefault) {
    const QString ini = QDir(dir.path()).filePath(QStringLiteral("Appset.ini"));
    // A platform whose manager cannot be created ends the program.
    OpenWindow(spf_PDD_MAIN, [](TShopPlatform Platform, QString& Error) {
        if (Platform == spf_PDD_MAIN) {
            Error = QStringLiteral("“拼多多（官方）”平台启动失败");
            return std::unique_ptr<TShopManagerBase>();
        }
        return CreateShopManager(Platform, Error);
    });
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(TDialogs::Shown().last(), QStringLiteral("“拼多多（官方）”平台启动失败"));
    EXPECT_EQ(form->ShopManage(), nullptr);
    form.reset();
    EXPECT_NE(
        TIniFile(ini).ReadInteger(QStringLiteral("setting"), QStringLiteral("defaultplatform"), -1),
        spf_PDD_MAIN);

    terminations = 0;
    OpenWindow(spf_TB_KDZS);
    EXPECT_EQ(terminations, 0);
    EXPECT_NE(dynamic_cast<TTBShop_KDZS*>(form->ShopManage()), nullptr);
    // Taobao's parcel products only.
    EXPECT_EQ(form->LipinManage()->GetGoodsCount(), 1);
    form.reset();
    EXPECT_EQ(
        TIniFile(ini).ReadInteger(QStringLiteral("setting"), QStringLiteral("defaultplatform"), -1),
        spf_TB_KDZS);
}

// The demo's road: the shops are signed in through the web page that
// "登录店铺" opens, exactly as a seller does it.
TEST_F(RoadOnTheShippingAssistant, ShopsSignedInThroughTheWebPageAreShipped) {
    const auto cookieJar = LockSignInCookies();
    UseExtractedEngine();
    kdzs.SeedDemo(3);
    OpenWindow();
    auto* tb = dynamic_cast<TTBShop_KDZS*>(form->ShopManage());
    ASSERT_NE(tb, nullptr);
    PumpMessages();
    EXPECT_EQ(form->lv_shoplist->topLevelItemCount(), 0);

    form->btn_loginshop1->click();
    TWkePopupPage* page = tb->SignInPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return page->GetJsBoolResult(SignInFormShownScript()); }, 30000));
    EXPECT_TRUE(page->ExecuteJavascript(
        SignInFormSubmitScript(QStringLiteral("'tbseller'"), QStringLiteral("'secret'"))));
    ASSERT_TRUE(WaitUntil([&] { return form->lv_shoplist->topLevelItemCount() == 2; }, 30000));
    tb->WaitForSignIns();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(form->lv_shoplist->topLevelItem(i)->text(shopcol::State), QStringLiteral("有效"));

    form->btn_getorderlist->click();
    ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 6);
    // No sender chosen: each shop's return address is the sender.
    form->cb_Addrlist->setCurrentIndex(-1);
    Row(1)->setCheckState(0, Qt::Checked);
    Row(4)->setCheckState(0, Qt::Checked);
    form->btn_onekeysend->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已完成..."));
    for (int r = 0; r < 6; ++r) {
        const bool ticked = r == 1 || r == 4;
        EXPECT_EQ(Row(r)->text(ordcol::Status), ticked ? QStringLiteral("发货成功") : QString())
            << r;
        EXPECT_EQ(kdzs.IsWaiting(Row(r)->text(ordcol::OrderSn)), !ticked) << r;
    }
    const auto buys = gift.Purchases();
    ASSERT_EQ(buys.size(), 2);
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("send_name")), QStringLiteral("周掌柜"));
    EXPECT_EQ(buys[1].Fields.value(QStringLiteral("send_name")), QStringLiteral("吴掌柜"));

    const QString shots =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(shots);
    form->resize(1500, 560);
    PumpMessages();
    EXPECT_TRUE(form->grab().save(QDir(shots).filePath(QStringLiteral("order-page-kdzs.png"))));
}
