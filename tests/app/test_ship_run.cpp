// The one-key-ship run against the simulated gift site and a scripted shop
// manager.
#include "fake_shops.h"
#include "giftsite_fixture.h"
#include "test_util.h"
#include "list_views.h"
#include "plain_run.h"
#include "ship_run.h"
#include "ledger_faults.h"
#include "clock.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString KRefA = QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长甲 13700000001");
const QString KRefB = QStringLiteral("上海市 上海市 浦东新区 世纪大道2号 店长乙 13700000002");

class ShipRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Ledger.Open(LedgerFile()));
        SetupOrderList(&List);
        Shops.Add(TFakeShops::Shop(QStringLiteral("店铺A"), KRefA))
            .Add(TFakeShops::Shop(QStringLiteral("店铺B"), KRefB));
        Fill();
    }
    QString LedgerFile() const { return Gift.Dir.filePath(TPurchaseLedger::FileName()); }
    // The fetched orders: A1 to A3 of 店铺A, B1 of 店铺B.
    void Fill() {
        FillOrderList(QStringLiteral("店铺A"),
                      {TFakeShops::Order(QStringLiteral("A1")),
                       TFakeShops::Order(QStringLiteral("A2")),
                       TFakeShops::Order(QStringLiteral("A3"))},
                      &List);
        FillOrderList(QStringLiteral("店铺B"), {TFakeShops::Order(QStringLiteral("B1"))}, &List);
    }

    void Tick(std::initializer_list<int> Rows) {
        for (int r : Rows)
            List.topLevelItem(r)->setCheckState(ordcol::Caption, Qt::Checked);
    }
    QString Text(int Row, int Col) const { return List.topLevelItem(Row)->text(Col); }

    bool Run(int AddrIndex = 0, int GoodsIndex = 0) {
        TShipRun run(&List, *Gift.Lipin, Shops);
        run.Ledger = &Ledger;
        run.Decode = Decode;
        run.AddrIndex = AddrIndex;
        run.GoodsIndex = GoodsIndex;
        run.Pause = [this](int ms) {
            Pauses << ms;
            if (OnPause)
                OnPause(ms);
        };
        run.StopRequested = [this] { return Stop; };
        run.ConfirmAgain = [this](const QString& Question) {
            Questions << Question;
            return Again;
        };
        Error.clear();
        const bool finished = run.Run(Error);
        LedgerFailure = run.LedgerFailure();
        Unreached = run.Unreached();
        return finished;
    }
    // A fetch of the same orders again: the list cleared and filled anew,
    // and what the ledger holds written into it.
    void FetchAgain() {
        List.clear();
        Fill();
        TShipRun::RestorePurchases(&List, Ledger, Shops);
    }
    // A restart: the ledger opened anew on its file.
    void Restart() { ASSERT_TRUE(Ledger.Open(Ledger.File())); }

    TGiftSiteFixture Gift;
    TFakeShops Shops;
    TPurchaseLedger Ledger;
    QTreeWidget List;
    QList<int> Pauses;
    std::function<void(int)> OnPause;
    bool Stop = false;
    bool Decode = false;
    QString Error;
    // The seller's answer to the question before buying again, and the
    // questions asked.
    bool Again = false;
    QStringList Questions;
    QString LedgerFailure;
    int Unreached = 0;
};

const QString KLost = QStringLiteral("网络故障（购买结果未知，请到礼品网站核对）");
const QString KNotAgain = QStringLiteral("购买结果未知，未再次购买，请到礼品网站核对");

TEST_F(ShipRun, TickedRowsAreBoughtAndShippedOnceEach) {
    Tick({0, 2, 3});
    ASSERT_TRUE(Run());
    for (int r : {0, 2, 3}) {
        EXPECT_EQ(Text(r, ordcol::Status), QStringLiteral("发货成功")) << r;
        EXPECT_EQ(Text(r, ordcol::Courier), QStringLiteral("圆通快递"));
        EXPECT_FALSE(Text(r, ordcol::TrackingNo).isEmpty());
    }
    EXPECT_TRUE(Text(1, ordcol::Status).isEmpty());
    const auto buys = Gift.Site.Purchases();
    ASSERT_EQ(buys.size(), 3);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A2")), 0);
    ASSERT_EQ(Shops.Deliveries.size(), 3);
    const TFakeShops::TDelivery& d = Shops.Deliveries[2];
    EXPECT_EQ(d.Shop, QStringLiteral("店铺B"));
    EXPECT_EQ(d.Info.ordersn, QStringLiteral("B1"));
    EXPECT_EQ(d.Info.expname, QStringLiteral("圆通快递"));
    EXPECT_EQ(d.Info.expnum, buys[2].TrackingNo);
    EXPECT_EQ(d.Info.msg, QStringLiteral("H-B1"));
    EXPECT_EQ(d.Info.strcode, QStringLiteral("店铺B"));
    EXPECT_EQ(Shops.Calls, (QStringList{QStringLiteral("Begin"), QStringLiteral("End")}));
    EXPECT_EQ(Pauses, (QList<int>{200, 500, 200, 500, 200, 500}));
    // The chosen sender is sent for every row.
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("send_name")), QStringLiteral("王小二"));
}

TEST_F(ShipRun, StopPressEndsAfterTheCurrentRow) {
    Tick({0, 1, 2});
    // The press arrives while the first purchase's pause pumps messages.
    OnPause = [this](int ms) {
        if (ms == 200)
            Stop = true;
    };
    ASSERT_TRUE(Run());
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_TRUE(Text(1, ordcol::Status).isEmpty());
    EXPECT_EQ(Gift.Site.Purchases().size(), 1);
    EXPECT_EQ(Shops.Calls.last(), QStringLiteral("End"));
    // The two ticked rows after the first were not reached.
    EXPECT_EQ(Unreached, 2);
}

TEST_F(ShipRun, ShippedRowsAreSkippedAndNothingIsBoughtTwice) {
    Tick({0, 1, 2});
    Shops.DeliverAnswer[QStringLiteral("A2")] = QStringLiteral("发货失败：订单已锁定");
    Stop = false;
    ASSERT_TRUE(Run());
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("发货失败：订单已锁定"));
    const QString tracking = Text(1, ordcol::TrackingNo);
    EXPECT_FALSE(tracking.isEmpty());
    ASSERT_EQ(Gift.Site.Purchases().size(), 3);

    // Second run: shipped rows are left alone; the failed delivery is
    // retried with the purchase it holds.
    Shops.DeliverAnswer.clear();
    Shops.Deliveries.clear();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Gift.Site.Purchases().size(), 3);
    ASSERT_EQ(Shops.Deliveries.size(), 1);
    EXPECT_EQ(Shops.Deliveries[0].Info.ordersn, QStringLiteral("A2"));
    EXPECT_EQ(Shops.Deliveries[0].Info.expnum, tracking);
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Pauses.mid(6), (QList<int>{500}));
}

TEST_F(ShipRun, OrderFetchedAgainAfterAFailedDeliveryIsNotBoughtAgain) {
    Tick({0, 1});
    Shops.DeliverAnswer[QStringLiteral("A2")] = QStringLiteral("发货失败：订单已锁定");
    ASSERT_TRUE(Run());
    const QString tracking = Text(1, ordcol::TrackingNo);
    ASSERT_EQ(Gift.Site.Purchases().size(), 2);

    // A new fetch clears the list and brings A1 (shipped meanwhile, say by
    // another window) and A2 back without their purchases.
    List.clear();
    FillOrderList(QStringLiteral("店铺A"),
                  {TFakeShops::Order(QStringLiteral("A1")), TFakeShops::Order(QStringLiteral("A2")),
                   TFakeShops::Order(QStringLiteral("A3"))},
                  &List);
    // Same order numbers in another shop are other orders.
    FillOrderList(QStringLiteral("店铺B"), {TFakeShops::Order(QStringLiteral("A2"))}, &List);
    TShipRun::RestorePurchases(&List, Ledger, Shops);
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Text(1, ordcol::Courier), QStringLiteral("圆通快递"));
    EXPECT_EQ(Text(1, ordcol::TrackingNo), tracking);
    EXPECT_TRUE(Text(2, ordcol::Status).isEmpty());
    EXPECT_TRUE(Text(3, ordcol::Status).isEmpty());

    Shops.DeliverAnswer.clear();
    Shops.Deliveries.clear();
    Tick({0, 1, 2, 3});
    ASSERT_TRUE(Run());
    // A1 and A2 are delivered with the purchases they already had; only A3
    // and the other shop's A2 are bought.
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A3")), 1);
    EXPECT_EQ(Gift.Site.Purchases().size(), 4);
    ASSERT_EQ(Shops.Deliveries.size(), 4);
    EXPECT_EQ(Shops.Deliveries[1].Info.expnum, tracking);
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("发货成功"));
}

TEST_F(ShipRun, OrderListedTwiceIsBoughtOnce) {
    FillOrderList(QStringLiteral("店铺A"), {TFakeShops::Order(QStringLiteral("A1"))}, &List);
    Tick({0, 4});
    ASSERT_TRUE(Run());
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    ASSERT_EQ(Shops.Deliveries.size(), 2);
    EXPECT_EQ(Shops.Deliveries[1].Info.expnum, Shops.Deliveries[0].Info.expnum);
    EXPECT_EQ(Text(4, ordcol::TrackingNo), Text(0, ordcol::TrackingNo));
}

TEST_F(ShipRun, BoughtRowOfAStoppedRunIsDeliveredWithoutANewPurchase) {
    Tick({0});
    // The delivery raises: the run ends after the purchase.
    Shops.DeliverAnswer[QStringLiteral("A1")] = QStringLiteral("throw");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Error, QStringLiteral("发货接口异常"));
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_FALSE(Shops.Calls.contains(QStringLiteral("End")));
    Shops.DeliverAnswer.clear();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
}

TEST_F(ShipRun, WithoutAChosenSenderEachShopsReturnAddressIsSent) {
    Shops.Add(TFakeShops::Shop(QStringLiteral("店铺C"), QString()));
    FillOrderList(QStringLiteral("店铺C"), {TFakeShops::Order(QStringLiteral("C1"))}, &List);
    Tick({0, 3, 4});
    ASSERT_TRUE(Run(-1));
    const auto buys = Gift.Site.Purchases();
    ASSERT_EQ(buys.size(), 2);
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("send_name")), QStringLiteral("店长甲"));
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("send_address")), QStringLiteral("星湖街1号"));
    EXPECT_EQ(buys[1].Fields.value(QStringLiteral("send_name")), QStringLiteral("店长乙"));
    EXPECT_EQ(buys[1].Fields.value(QStringLiteral("send_mobile")), QStringLiteral("13700000002"));
    EXPECT_EQ(Text(4, ordcol::Status), QStringLiteral("店铺未设置退货地址"));
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("C1")), 0);
}

// An error that ends the run reads in the seller's words: a transport
// failure as "网络故障" with the transport's text in brackets, an unreadable
// answer likewise, the program's own errors as they are.
TEST_F(ShipRun, AnErrorThatEndsTheRunIsGivenInTheSellersWords) {
    const struct {
        QString Answer;
        QString Error;
    } cases[] = {
        {QStringLiteral("throw-net"), QStringLiteral("网络故障（Empty reply from server）")},
        {QStringLiteral("throw-json"), QStringLiteral("服务应答无法读取（应答不是JSON）")},
        {QStringLiteral("throw"), QStringLiteral("发货接口异常")},
    };
    Tick({0});
    for (const auto& c : cases) {
        Shops.DeliverAnswer[QStringLiteral("A1")] = c.Answer;
        Shops.Calls.clear();
        EXPECT_FALSE(Run()) << c.Answer.toStdString();
        EXPECT_EQ(Error, c.Error);
        EXPECT_FALSE(Shops.Calls.contains(QStringLiteral("End")));
        EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
    }
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
}

TEST_F(ShipRun, RefusedPurchaseShowsTheSiteTextAndIsNotDelivered) {
    Tick({0});
    Gift.Site.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::Refuse,
                       QStringLiteral("余额不足"), 1);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("余额不足"));
    EXPECT_TRUE(Text(0, ordcol::Courier).isEmpty());
    EXPECT_TRUE(Text(0, ordcol::TrackingNo).isEmpty());
    EXPECT_TRUE(Shops.Deliveries.isEmpty());
}

TEST_F(ShipRun, NoProductChosenEndsBeforeBeginDeliverWithAReason) {
    Tick({0});
    EXPECT_FALSE(Run(0, -1));
    EXPECT_EQ(Error, QStringLiteral("未选择快递"));
    EXPECT_TRUE(Shops.Calls.isEmpty());
    EXPECT_TRUE(Gift.Site.Purchases().isEmpty());
}

TEST_F(ShipRun, LateResultUpdatesOnlyTheFirstMatchingRow) {
    FillOrderList(QStringLiteral("店铺B"), {TFakeShops::Order(QStringLiteral("A1"))}, &List);
    TShipRun::ApplyResult(&List, {true, QStringLiteral("发货成功"), QStringLiteral("A1"), 0});
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_TRUE(Text(4, ordcol::Status).isEmpty());
    // An order number that stands in no row changes no row.
    QStringList before;
    for (int r = 0; r < List.topLevelItemCount(); ++r)
        for (int c = 0; c < ordcol::Count; ++c)
            before << Text(r, c);
    TShipRun::ApplyResult(&List, {true, QStringLiteral("x"), QStringLiteral("none"), 0});
    TShipRun::ApplyResult(&List, {false, QStringLiteral("y"), QString(), 0});
    QStringList after;
    for (int r = 0; r < List.topLevelItemCount(); ++r)
        for (int c = 0; c < ordcol::Count; ++c)
            after << Text(r, c);
    EXPECT_EQ(after, before);
    EXPECT_EQ(List.topLevelItemCount(), 5);
}

TEST_F(ShipRun, DecryptedReceiverReplacesTheMaskedOneBeforeBuying) {
    TAddrInfo full;
    full.Name = QStringLiteral("赵六");
    full.Tel = QStringLiteral("13611112222");
    full.Province = QStringLiteral("北京市");
    full.city = QStringLiteral("北京市");
    full.area = QStringLiteral("朝阳区");
    full.Addrs = QStringLiteral("建国路1号");
    TAddrInfo streetOnly;
    streetOnly.Name = QStringLiteral("钱七");
    streetOnly.Tel = QStringLiteral("13633334444");
    streetOnly.Addrs = QStringLiteral("科技园9栋");
    Shops.Receivers[QStringLiteral("A1")] = full;
    Shops.Receivers[QStringLiteral("A2")] = streetOnly;
    Decode = true;
    Tick({0, 1});
    ASSERT_TRUE(Run());
    EXPECT_EQ(Text(0, ordcol::RecAddress), QStringLiteral("北京市 北京市 朝阳区 建国路1号"));
    EXPECT_EQ(Text(1, ordcol::RecAddress), QStringLiteral("广东省 深圳市 南山区 科技园9栋"));
    const auto buys = Gift.Site.Purchases();
    ASSERT_EQ(buys.size(), 2);
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("rec_name")), QStringLiteral("赵六"));
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("rec_mobile")), QStringLiteral("13611112222"));
    EXPECT_EQ(buys[1].Fields.value(QStringLiteral("rec_address")), QStringLiteral("科技园9栋"));
}

// A row whose shop is no longer stored (deleted after its orders were
// fetched) could not be shipped: nothing is bought for it, and it says why.
TEST_F(ShipRun, RowOfAShopNoLongerStoredIsNotBoughtFor) {
    Shops.DeleteShop(Shops.GetShopIndexByName(QStringLiteral("店铺B")));
    Tick({0, 3});
    for (const bool decode : {false, true}) {
        SCOPED_TRACE(decode);
        Decode = decode;
        ASSERT_TRUE(Run()) << Error.toStdString();
        EXPECT_EQ(Text(3, ordcol::Status), QStringLiteral("请先登录店铺"));
        EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("B1")), 0);
        EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    }
    EXPECT_EQ(Shops.Deliveries.size(), 1);
}

// Asked to decrypt, the run buys nothing for a receiver that did not come
// back with a name and a phone: the masked one would get the parcel. A row
// that already holds a purchase is still delivered with it.
TEST_F(ShipRun, ReceiverNotDecryptedIsNotBoughtFor) {
    TAddrInfo nameOnly;
    nameOnly.Name = QStringLiteral("赵六");
    TAddrInfo telOnly;
    telOnly.Tel = QStringLiteral("13611112222");
    telOnly.Addrs = QStringLiteral("建国路1号");
    TAddrInfo whole;
    whole.Name = QStringLiteral("钱七");
    whole.Tel = QStringLiteral("13633334444");
    Shops.Receivers[QStringLiteral("A2")] = nameOnly;
    Shops.Receivers[QStringLiteral("A3")] = telOnly;
    // A1 gets an empty record, as every platform answers a failed decryption.
    Shops.Receivers[QStringLiteral("B1")] = whole;
    Decode = true;
    Tick({0, 1, 2, 3});
    ASSERT_TRUE(Run());
    for (int r : {0, 1, 2}) {
        EXPECT_EQ(Text(r, ordcol::Status), QStringLiteral("收货人解密失败，未购买")) << r;
        EXPECT_EQ(Text(r, ordcol::RecName), QStringLiteral("李四")) << r;
        EXPECT_TRUE(Text(r, ordcol::TrackingNo).isEmpty()) << r;
    }
    EXPECT_EQ(Text(3, ordcol::Status), QStringLiteral("发货成功"));
    const auto buys = Gift.Site.Purchases();
    ASSERT_EQ(buys.size(), 1);
    EXPECT_EQ(buys[0].ShopOrder, QStringLiteral("B1"));
    EXPECT_EQ(buys[0].Fields.value(QStringLiteral("rec_name")), QStringLiteral("钱七"));
    ASSERT_EQ(Shops.Deliveries.size(), 1);

    // A1 bought in an earlier run: its delivery needs no receiver.
    Ledger.Record(QStringLiteral("店铺A"), QStringLiteral("A1"), QStringLiteral("圆通快递"),
                  QStringLiteral("YT100"));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Shops.Deliveries.last().Info.expnum, QStringLiteral("YT100"));
    EXPECT_EQ(Gift.Site.Purchases().size(), 1);
    // Without decryption the listed receiver is bought for, as it stands.
    Decode = false;
    ASSERT_TRUE(Run());
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Gift.Site.Purchases().last().Fields.value(QStringLiteral("rec_name")),
              QStringLiteral("李四"));
}

// Where the platform decrypts the address too (it asks for it apart from
// the name and the phone), a receiver whose address did not come back is not
// whole: the listed address is masked, and nothing is bought for it.
TEST_F(ShipRun, ReceiverWithoutItsDecryptedAddressIsNotBoughtFor) {
    TAddrInfo noAddress;
    noAddress.Name = QStringLiteral("赵六");
    noAddress.Tel = QStringLiteral("13611112222");
    TAddrInfo whole = noAddress;
    whole.Addrs = QStringLiteral("建国路1号");
    Shops.Receivers[QStringLiteral("A1")] = noAddress;
    Shops.Receivers[QStringLiteral("A2")] = whole;
    Shops.SetDecodesAddress(true);
    Decode = true;
    Tick({0, 1});
    ASSERT_TRUE(Run());
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("收货人解密失败，未购买"));
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("发货成功"));
    ASSERT_EQ(Gift.Site.Purchases().size(), 1);
    EXPECT_EQ(Gift.Site.Purchases()[0].ShopOrder, QStringLiteral("A2"));

    // A platform that decrypts only the name and the phone keeps the listed
    // address: the same receiver is whole there.
    Shops.SetDecodesAddress(false);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Gift.Site.Purchases().size(), 2);
}

// The run tells whether every order it reached was delivered, outcomes
// reported afterwards included.
TEST_F(ShipRun, TellsWhetherEveryOrderItReachedWasDelivered) {
    TShipRun run(&List, *Gift.Lipin, Shops);
    SetUpPlainRun(run, nullptr);
    QString error;
    Tick({0, 2});
    ASSERT_TRUE(run.Run(error));
    EXPECT_TRUE(run.AllDelivered());
    // A1 is shipped and left alone; A2 fails; the unticked B1 does not count.
    Tick({1});
    Shops.DeliverAnswer[QStringLiteral("A2")] = QStringLiteral("发货失败");
    ASSERT_TRUE(run.Run(error));
    EXPECT_FALSE(run.AllDelivered());
    // A batching platform's late report counts.
    TShipRun::ApplyResult(&List, {true, QStringLiteral("发货成功"), QStringLiteral("A2"), 0});
    EXPECT_TRUE(run.AllDelivered());
}

// A purchase whose answer was lost (the site bought, the answer never came)
// is not bought again without the seller's say: not by the same order's
// other row in this run, not by the next press, not after a fetch or a
// restart. Confirmed, it is bought once more.
TEST_F(ShipRun, PurchaseWithAnUnknownOutcomeIsNotBoughtAgainWithoutTheSellersSay) {
    FillOrderList(QStringLiteral("店铺A"), {TFakeShops::Order(QStringLiteral("A1"))}, &List);
    Tick({0, 4});
    Gift.Site.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::LoseAnswer, {},
                       1);
    ASSERT_TRUE(Run()) << Error.toStdString();
    EXPECT_EQ(Text(0, ordcol::Status), KLost);
    EXPECT_EQ(Text(4, ordcol::Status), KNotAgain);
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    EXPECT_TRUE(Shops.Deliveries.isEmpty());

    const struct {
        const char* Road;
        std::function<void()> Before;
        bool Fetched;
    } roads[] = {
        {"the same list pressed again", [] {}, false},
        {"a fetch", [this] { FetchAgain(); }, true},
        {"a restart and a fetch",
         [this] {
             Restart();
             FetchAgain();
         },
         true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        road.Before();
        if (road.Fetched) {
            EXPECT_EQ(Text(0, ordcol::Status),
                      QStringLiteral("上次购买结果未知，请到礼品网站核对"));
        }
        Tick({0});
        Questions.clear();
        ASSERT_TRUE(Run()) << Error.toStdString();
        ASSERT_EQ(Questions.size(), 1);
        EXPECT_TRUE(Questions[0].contains(QStringLiteral("店铺“店铺A” 订单 A1")))
            << Questions[0].toStdString();
        EXPECT_EQ(Text(0, ordcol::Status), KNotAgain);
        EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
        EXPECT_TRUE(Shops.Deliveries.isEmpty());
    }

    // Confirmed: bought once more and delivered; the unknown entry is gone.
    Again = true;
    Questions.clear();
    Tick({0, 3});
    ASSERT_TRUE(Run()) << Error.toStdString();
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 2);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Text(3, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_FALSE(Ledger.IsUnknown(QStringLiteral("店铺A"), QStringLiteral("A1")));
    Questions.clear();
    FetchAgain();
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
}

// A confirmation buys an order once: when that purchase loses its answer
// too, the same order's next row in the run is not bought.
TEST_F(ShipRun, AConfirmationIsUsedUpByOnePurchase) {
    FillOrderList(QStringLiteral("店铺A"), {TFakeShops::Order(QStringLiteral("A1"))}, &List);
    Tick({0});
    Gift.Site.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::LoseAnswer, {},
                       2);
    ASSERT_TRUE(Run());
    Again = true;
    Tick({4});
    ASSERT_TRUE(Run());
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(Text(0, ordcol::Status), KLost);
    EXPECT_EQ(Text(4, ordcol::Status), KNotAgain);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 2);
    EXPECT_TRUE(Ledger.IsUnknown(QStringLiteral("店铺A"), QStringLiteral("A1")));
}

// A purchase that surely did not happen (refused by the site, or never sent)
// leaves nothing unknown: the next run buys the order without a question.
TEST_F(ShipRun, PurchaseThatSurelyFailedIsBoughtNextTimeWithoutAQuestion) {
    const struct {
        TSimGiftSite::TFault Fault;
        QString Status;
        int HttpStatus;
    } cases[] = {
        {TSimGiftSite::TFault::Refuse, QStringLiteral("余额不足"), 200},
        // A gateway's refusal before the site: a 4xx.
        {TSimGiftSite::TFault::Answer, QStringLiteral("购买失败"), 403},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status.toStdString());
        if (c.Fault == TSimGiftSite::TFault::Answer)
            Gift.Site.SetAnswer(QStringLiteral("/api/ruanjian/buy"), c.Fault, c.HttpStatus,
                                QStringLiteral("<html>Forbidden</html>"), 1);
        else
            Gift.Site.SetFault(QStringLiteral("/api/ruanjian/buy"), c.Fault, c.Status, 1);
        Tick({row});
        ASSERT_TRUE(Run());
        EXPECT_EQ(Text(row, ordcol::Status), c.Status);
        EXPECT_TRUE(Ledger.Unknowns().isEmpty());
        ASSERT_TRUE(Run());
        EXPECT_TRUE(Questions.isEmpty());
        EXPECT_EQ(Text(row, ordcol::Status), QStringLiteral("发货成功"));
        ++row;
    }
}

// Without the window, the run refuses too: nothing asked, nothing bought.
TEST_F(ShipRun, RunWithoutAnAnswerRefusesToBuyAgain) {
    Tick({0});
    Gift.Site.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::LoseAnswer, {},
                       1);
    ASSERT_TRUE(Run());
    TShipRun run(&List, *Gift.Lipin, Shops);
    SetUpPlainRun(run, &Ledger);
    QString error;
    ASSERT_TRUE(run.Run(error));
    EXPECT_EQ(Text(0, ordcol::Status), KNotAgain);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
}

// A purchase the ledger cannot record stops the run after its row: the row
// keeps its courier and number and is delivered; nothing more is bought.
// After a restart the order reads unknown, never free to buy.
TEST_F(ShipRun, PurchaseThatCannotBeRememberedStopsTheRunAfterItsRow) {
    Tick({0, 1, 3});
    FailLedgerInserts(LedgerFile(), QStringLiteral("purchases"));
    ASSERT_TRUE(Run()) << Error.toStdString();
    EXPECT_TRUE(LedgerFailure.startsWith(QStringLiteral("购买记录文件无法使用（")))
        << LedgerFailure.toStdString();
    EXPECT_EQ(Gift.Site.Purchases().size(), 1);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Text(0, ordcol::TrackingNo), Gift.Site.Purchases()[0].TrackingNo);
    EXPECT_TRUE(Text(1, ordcol::Status).isEmpty());
    EXPECT_TRUE(Text(3, ordcol::Status).isEmpty());
    EXPECT_EQ(Shops.Calls.last(), QStringLiteral("End"));

    Restart();
    EXPECT_TRUE(Ledger.IsUnknown(QStringLiteral("店铺A"), QStringLiteral("A1")));
}

// A ledger whose file fails before the purchase: nothing is bought for the
// row, it says why, and the run stops.
TEST_F(ShipRun, OrderThatCannotBeClaimedIsNotBought) {
    Tick({0, 1});
    FailLedgerInserts(LedgerFile(), QStringLiteral("unknown_purchases"));
    ASSERT_TRUE(Run());
    EXPECT_FALSE(LedgerFailure.isEmpty());
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买记录无法保存，未购买"));
    EXPECT_TRUE(Text(1, ordcol::Status).isEmpty());
    EXPECT_TRUE(Gift.Site.Purchases().isEmpty());
}

// Purchases are known as long as their orders can be listed again (the
// order-printing service lists 95 days): an order whose delivery failed and
// that still waits is delivered with its purchase, never bought again.
TEST_F(ShipRun, OrderWaitingNinetyFiveDaysLaterIsNotBoughtAgain) {
    TFixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    TClock::SetInstance(&clock);
    Tick({0});
    Shops.DeliverAnswer[QStringLiteral("A1")] = QStringLiteral("发货失败");
    ASSERT_TRUE(Run());
    Shops.DeliverAnswer.clear();
    for (int days : {31, 95}) {
        SCOPED_TRACE(days);
        clock.Set(QDateTime(QDate(2026, 12, 12), QTime(10, 0)).addDays(days));
        Restart();
        FetchAgain();
        EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
    }
    Tick({0});
    ASSERT_TRUE(Run());
    TClock::SetInstance(nullptr);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
}

// The gift site bought, and the answer that came back does not surely say
// so (a gateway's error page, an accepted-but-pending answer, a success
// without a tracking number): the row says the outcome is unknown, and the
// order is not bought again by the next press, after a fetch or after a
// restart, unless the seller says so. Nothing is delivered without a
// tracking number.
TEST_F(ShipRun, PurchaseTheSiteMadeIsNotBoughtAgainWhateverItsAnswer) {
    const QString unknown = QStringLiteral("购买结果未知，请到礼品网站核对");
    const struct {
        int Status;
        const char* Body;
        QString Row;
    } cases[] = {
        {504, "<html>Gateway Timeout</html>", unknown + QStringLiteral("（网站回复 504）")},
        {502, "<html>Bad Gateway</html>", unknown + QStringLiteral("（网站回复 502）")},
        {202, "", unknown + QStringLiteral("（网站回复 202）")},
        {200, "{\"code\":0,\"msg\":\"下单成功，单号生成中\"}",
         unknown + QStringLiteral("（下单成功，单号生成中）")},
        {200, "{\"code\":0,\"msg\":\"购买成功\"}", unknown + QStringLiteral("（购买成功）")},
        {200, "{\"code\":0,\"data\":{\"kuaidi_name\":\"圆通快递\",\"kuaidi_sn\":\"\"}}", unknown},
        {200, "<html>正在维护</html>", unknown},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        SCOPED_TRACE(c.Status);
        // A ledger of its own for each case.
        ASSERT_TRUE(Ledger.Open(Gift.Dir.filePath(QStringLiteral("case%1.db").arg(n++))));
        List.clear();
        Fill();
        Shops.Deliveries.clear();
        const int before = Gift.Site.PurchaseCount(QStringLiteral("A1"));
        Gift.Site.SetAnswer(QStringLiteral("/api/ruanjian/buy"),
                            TSimGiftSite::TFault::BuyThenAnswer, c.Status,
                            QString::fromUtf8(c.Body), 1);
        Tick({0});
        ASSERT_TRUE(Run()) << Error.toStdString();
        EXPECT_EQ(Text(0, ordcol::Status), c.Row);
        EXPECT_TRUE(Text(0, ordcol::TrackingNo).isEmpty());
        EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), before + 1);
        EXPECT_TRUE(Shops.Deliveries.isEmpty());

        Questions.clear();
        ASSERT_TRUE(Run());
        EXPECT_EQ(Questions.size(), 1);
        EXPECT_EQ(Text(0, ordcol::Status), KNotAgain);
        FetchAgain();
        EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
        Restart();
        FetchAgain();
        Tick({0});
        ASSERT_TRUE(Run());
        EXPECT_EQ(Text(0, ordcol::Status), KNotAgain);
        EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), before + 1);
        EXPECT_TRUE(Shops.Deliveries.isEmpty());
    }
}

// Another running copy of the program is buying an order right now: this
// one neither buys it nor asks about it, and its rows say why. Once that
// purchase is recorded, the order is delivered with it; a copy that ended
// in the middle of a purchase leaves the order unknown once a purchase
// could no longer be on its way.
TEST_F(ShipRun, OrderBeingBoughtInAnotherWindowIsNeitherAskedAboutNorBought) {
    const QDateTime now(QDate(2026, 12, 12), QTime(10, 0));
    TFixedClock clock(now);
    TClock::SetInstance(&clock);
    TPurchaseLedger other;
    ASSERT_TRUE(other.Open(LedgerFile()));
    QString c, n;
    ASSERT_EQ(other.Claim(QStringLiteral("店铺A"), QStringLiteral("A1"), false, c, n),
              TPurchaseLedger::TClaim::Granted);
    ASSERT_EQ(other.Claim(QStringLiteral("店铺A"), QStringLiteral("A3"), false, c, n),
              TPurchaseLedger::TClaim::Granted);
    Again = true;
    Tick({0, 1, 2});
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("正在另一个窗口中购买，未再次购买"));
    EXPECT_EQ(Text(2, ordcol::Status), QStringLiteral("正在另一个窗口中购买，未再次购买"));
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 0);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A3")), 0);
    FetchAgain();
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("正在另一个窗口中购买，请稍后重新获取订单"));

    // The other copy's purchase of A1 came back; A3's copy ended without
    // an answer.
    other.Record(QStringLiteral("店铺A"), QStringLiteral("A1"), QStringLiteral("中通"),
                 QStringLiteral("ZT-OTHER"));
    clock.Set(now.addSecs(Ledger.InProgressSeconds));
    FetchAgain();
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Text(2, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
    Again = false;
    Tick({0, 2});
    ASSERT_TRUE(Run());
    TClock::SetInstance(nullptr);
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    ASSERT_FALSE(Shops.Deliveries.isEmpty());
    EXPECT_EQ(Shops.Deliveries.last().Info.expnum, QStringLiteral("ZT-OTHER"));
    EXPECT_EQ(Text(2, ordcol::Status), KNotAgain);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 0);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A3")), 0);
}

// A merged parcel shipped only in part comes back under the number of what
// is left: the ledger knows it by that number too, so it is delivered with
// the parcel already bought and never bought again.
TEST_F(ShipRun, RestOfAParcelShippedInPartIsDeliveredWithItsParcel) {
    // A1's parcel holds its own trade and a second one, whose order is A9.
    Shops.Packages[QStringLiteral("H-A1")] = {QStringLiteral("T-A1"), QStringLiteral("A1"),
                                              QStringLiteral("T-A9"), QStringLiteral("A9")};
    Shops.DeliverAnswer[QStringLiteral("A1")] =
        QStringLiteral("部分发货：包裹中其余订单未发货，请到店铺后台核对");
    Tick({0});
    ASSERT_TRUE(Run());
    const QString number = Text(0, ordcol::TrackingNo);
    ASSERT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);

    // The next fetch lists the parcel under A9, with a handle of its own.
    Restart();
    List.clear();
    TOrderInfo rest = TFakeShops::Order(QStringLiteral("A9"));
    Shops.Packages.clear();
    Shops.Packages[rest.shipment_id] = {QStringLiteral("T-A9"), QStringLiteral("A9")};
    FillOrderList(QStringLiteral("店铺A"), {rest}, &List);
    TShipRun::RestorePurchases(&List, Ledger, Shops);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Text(0, ordcol::TrackingNo), number);
    Shops.Deliveries.clear();
    Tick({0});
    ASSERT_TRUE(Run());
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A9")), 0);
    EXPECT_EQ(Gift.Site.Purchases().size(), 1);
    ASSERT_EQ(Shops.Deliveries.size(), 1);
    EXPECT_EQ(Shops.Deliveries[0].Info.ordersn, QStringLiteral("A9"));
    EXPECT_EQ(Shops.Deliveries[0].Info.expnum, number);
}

// The clock moved ahead and back across restarts, or running months behind
// when the purchase was made: an order bought and not delivered is still
// known, delivered with its purchase, never bought again.
TEST_F(ShipRun, ClockMovedAheadOrBackAcrossRestartsBuysNothingTwice) {
    const QDateTime now(QDate(2026, 12, 12), QTime(10, 0));
    TFixedClock clock(now);
    TClock::SetInstance(&clock);
    Shops.DeliverAnswer[QStringLiteral("A1")] = QStringLiteral("发货失败");
    Shops.DeliverAnswer[QStringLiteral("A2")] = QStringLiteral("发货失败");
    Tick({0});
    ASSERT_TRUE(Run());
    // Months behind while A2 is bought.
    clock.Set(now.addMonths(-7));
    Restart();
    FetchAgain();
    Tick({1});
    ASSERT_TRUE(Run());
    for (const QDateTime& t :
         {now.addYears(1), now, now.addDays(1), now.addYears(30), now.addDays(2)}) {
        SCOPED_TRACE(t.toString(Qt::ISODate).toStdString());
        clock.Set(t);
        Restart();
        FetchAgain();
        EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
        EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("购买成功"));
    }
    Shops.DeliverAnswer.clear();
    Tick({0, 1});
    ASSERT_TRUE(Run());
    TClock::SetInstance(nullptr);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A2")), 1);
}

// After a fetch, rows read what the ledger holds of their orders; a shipped
// row keeps its status.
TEST_F(ShipRun, FetchedRowsReadWhatTheLedgerHolds) {
    Ledger.Record(QStringLiteral("店铺A"), QStringLiteral("A1"), QStringLiteral("圆通快递"),
                  QStringLiteral("YT1"));
    Ledger.Record(QStringLiteral("店铺A"), QStringLiteral("A2"), QStringLiteral("圆通快递"),
                  QStringLiteral("YT2"));
    QString c, n;
    ASSERT_EQ(Ledger.Claim(QStringLiteral("店铺A"), QStringLiteral("A3"), false, c, n),
              TPurchaseLedger::TClaim::Granted);
    Ledger.Unresolved(QStringLiteral("店铺A"), QStringLiteral("A3"));
    List.clear();
    Fill();
    List.topLevelItem(1)->setText(ordcol::Status, QStringLiteral("发货成功"));
    TShipRun::RestorePurchases(&List, Ledger, Shops);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Text(0, ordcol::Courier), QStringLiteral("圆通快递"));
    EXPECT_EQ(Text(0, ordcol::TrackingNo), QStringLiteral("YT1"));
    EXPECT_EQ(Text(1, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_TRUE(Text(1, ordcol::TrackingNo).isEmpty());
    EXPECT_EQ(Text(2, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
    EXPECT_TRUE(Text(2, ordcol::TrackingNo).isEmpty());
    EXPECT_TRUE(Text(3, ordcol::Status).isEmpty());
}

} // namespace
