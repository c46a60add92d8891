// The merged parcels ("packages") of the shipping assistant against the
// simulated service: a row stands for a package of one or more trades and
// carries the number of its first order. The fetch tells which trades and
// numbers each package holds, and a row reads "发货成功" only once every
// trade of its package shipped.
#include "kdzs_fixture.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

const QString KPartial = QStringLiteral("部分发货：包裹中其余订单未发货，请到店铺后台核对");
const QString KUnknown = QStringLiteral("发货结果未知，请到店铺后台核对");
// After a reason the service gives for one trade of a package.
const QString KRestWaits = QStringLiteral("；包裹中其余订单未发货，请到店铺后台核对");

class KdzsPackages : public KdzsFixture {
  protected:
    void SetUp() override {
        KdzsFixture::SetUp();
        a = AddShop(KIdA, KShopA);
    }
    // Fetches shop A and gives the row of the package whose first trade is
    // First.
    TOrderInfo FetchRow(const TKdzsTrade& First) {
        QList<TOrderInfo> fetched;
        mgr->getOrderList(a, fetched);
        const auto row = std::find_if(fetched.cbegin(), fetched.cend(), [&](const TOrderInfo& o) {
            return o.goodsID == First.TogetherId;
        });
        EXPECT_NE(row, fetched.cend()) << First.Tid.toStdString();
        return row == fetched.cend() ? TOrderInfo() : *row;
    }

    // A new package of Trades trades (two unless said) for shop A on the
    // service, which imports whole parcels or the workbook's trade alone;
    // no fault pending.
    QList<TKdzsTrade> NewParcel(bool WholeImport, int Trades = 2) {
        const QList<TKdzsTrade> parcel = Parcel(KIdA, FNextParcel, Trades);
        FNextParcel += Trades;
        sim.AddTrades(parcel);
        sim.ClearFaults();
        sim.ImportWholeParcels(WholeImport);
        return parcel;
    }

    // Delivers Delivery as one batch of its own; the one outcome reported,
    // with Raised telling whether the batch ended in a transport failure.
    TResultInfo DeliverAlone(const TDeliverInfo& Delivery, bool* Raised = nullptr) {
        results.clear();
        mgr->BeginDeliver();
        TResultInfo res;
        mgr->Deliver(a, Delivery, res);
        const bool raised = EndDeliverRaised();
        if (Raised)
            *Raised = raised;
        EXPECT_EQ(results.size(), 1);
        if (results.size() != 1)
            return {};
        EXPECT_EQ(results[0].strcode, Delivery.ordersn);
        EXPECT_EQ(results[0].success, results[0].msg == QStringLiteral("发货成功"));
        return results[0];
    }

    int a = 0;
    int FNextParcel = 800;
};

} // namespace

// A package of two trades whose row goes into the workbook under its first
// order's number. An import that takes that trade alone ships half of the
// package: the row says so instead of "发货成功", since its other trade still
// waits. An import of the whole package ships it. A result that names one
// trade of the two leaves the outcome unknown.
TEST_F(KdzsPackages, ARowReadsShippedOnlyWhenItsWholePackageShipped) {
    const struct {
        const char* name;
        bool wholeImport;
        bool resultNamesFirstOnly;
        bool success;
        QString msg;
        bool secondShipped;
    } cases[] = {
        {"the row's trade imported alone", false, false, false, KPartial, false},
        {"the whole package imported", true, false, true, QStringLiteral("发货成功"), true},
        {"the result names the first trade only", true, true, false, KUnknown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TKdzsTrade> parcel = NewParcel(c.wholeImport);
        const TOrderInfo row = FetchRow(parcel[0]);
        ASSERT_EQ(row.ordersn, parcel[0].Orders[0].Oid);
        if (c.resultNamesFirstOnly)
            sim.InjectFault(QStringLiteral("/batchImportDelivery/getDeliveryResult"),
                            ResultNamingOnly(parcel[0].Tid));
        results.clear();
        mgr->BeginDeliver();
        TResultInfo res;
        mgr->Deliver(a, DeliverOfRow(row, KShopA), res);
        mgr->EndDeliver();
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].strcode, row.ordersn);
        EXPECT_EQ(results[0].success, c.success);
        EXPECT_EQ(results[0].msg, c.msg);
        // The service holds what the row says.
        EXPECT_FALSE(sim.IsWaiting(parcel[0].Tid));
        EXPECT_EQ(sim.IsWaiting(parcel[1].Tid), !c.secondShipped);
    }
}

// A row of a package of two whose first delivery did not ship the whole
// package is delivered again from the same list (no fetch between), with
// the same parcel and under the same number: the import refuses the trade
// shipped the first time as shipped already. The row never reads that
// refusal, nor "发货成功" while a trade of its package waits; once the rest
// went out with the same parcel, the whole package shipped across the two
// batches and the row reads "发货成功".
TEST_F(KdzsPackages, ARowDeliveredAgainReadsWhatItsWholePackageDid) {
    const struct {
        const char* name;
        bool wholeImport;
        bool failRest; // at the delivery, else refused at the import
        QString firstMsg;
        QString againMsg;
        bool restShipped;
    } cases[] = {
        {"the row's trade imported alone", false, false, KPartial, KPartial, false},
        {"the rest failed at the delivery", true, true, QStringLiteral("运单号已被使用"),
         QStringLiteral("发货成功"), true},
        {"the rest refused at the import", true, false, QStringLiteral("系统繁忙"),
         QStringLiteral("发货成功"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TKdzsTrade> parcel = NewParcel(c.wholeImport);
        if (c.wholeImport && c.failRest)
            sim.FailDelivery(parcel[1].Tid, c.firstMsg);
        else if (c.wholeImport)
            sim.RejectImport(parcel[1].Tid, c.firstMsg);
        const TOrderInfo row = FetchRow(parcel[0]);
        const TDeliverInfo delivery = DeliverOfRow(row, KShopA);
        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "delivered again" : "first delivery");
            results.clear();
            mgr->BeginDeliver();
            TResultInfo res;
            mgr->Deliver(a, delivery, res);
            mgr->EndDeliver();
            ASSERT_EQ(results.size(), 1);
            EXPECT_EQ(results[0].strcode, row.ordersn);
            EXPECT_EQ(results[0].msg, again ? c.againMsg : c.firstMsg);
            EXPECT_EQ(results[0].success, results[0].msg == QStringLiteral("发货成功"));
            sim.ClearFaults();
        }
        // The service holds what the row says, all of it with the one parcel.
        EXPECT_EQ(sim.Trade(parcel[0].Tid).MailNo, delivery.expnum);
        EXPECT_EQ(sim.IsWaiting(parcel[1].Tid), !c.restShipped);
        if (c.restShipped) {
            EXPECT_EQ(sim.Trade(parcel[1].Tid).MailNo, delivery.expnum);
        }
    }
}

// The fetch tells every number under which a package may be listed again:
// each trade's id and the number of each of its orders, once each, in the
// answer's order; the outcomes of a delivery still go by trade ids alone.
TEST_F(KdzsPackages, FetchGivesEveryNumberOfEachPackage) {
    // Two trades of two orders each.
    const QList<TKdzsTrade> two = Parcel(KIdA, 900, 2);
    // One trade of one order whose number is not the trade's id.
    TKdzsTrade single = TSimKdzs::MakeTrade(KIdA, 910, KKdzsNow.addDays(-1));
    single.Orders[0].Oid = QString::number(single.Tid.toLongLong() + KOtherOrders);
    // One trade whose one order has the trade's id for its number.
    const TKdzsTrade plain = TSimKdzs::MakeTrade(KIdA, 911, KKdzsNow.addDays(-1));
    sim.AddTrades(two);
    sim.AddTrades({single, plain});

    const TShopManagerBase& shops = *mgr; // as the purchase ledger asks
    const TOrderInfo rowTwo = FetchRow(two[0]);
    EXPECT_EQ(shops.PackageNumbers(KShopA, rowTwo.shipment_id),
              (QStringList{two[0].Tid, two[0].Orders[0].Oid, two[0].Orders[1].Oid, two[1].Tid,
                           two[1].Orders[0].Oid, two[1].Orders[1].Oid}));
    EXPECT_EQ(mgr->PackageTrades(KShopA, rowTwo.shipment_id),
              (QStringList{two[0].Tid, two[1].Tid}));
    EXPECT_EQ(shops.PackageNumbers(KShopA, FetchRow(single).shipment_id),
              (QStringList{single.Tid, single.Orders[0].Oid}));
    EXPECT_EQ(shops.PackageNumbers(KShopA, FetchRow(plain).shipment_id), QStringList{plain.Tid});
    // A package no fetch listed names no number.
    EXPECT_TRUE(shops.PackageNumbers(KShopA, QStringLiteral("424242,r,m")).isEmpty());
    EXPECT_TRUE(shops.PackageNumbers(KShopA, QString()).isEmpty());
}

// Packages the detail answer gives without their id and with the same
// secrets cannot be told apart: none of them lends its numbers to another
// (each row keeps its own number alone), and the trades of both stand for
// each, so that neither reads shipped before all of them did.
TEST_F(KdzsPackages, PackagesWithoutTheirIdLendNoNumbers) {
    const QList<TKdzsTrade> first = Parcel(KIdA, 920, 2);
    const QList<TKdzsTrade> second = Parcel(KIdA, 930, 2);
    sim.AddTrades(first);
    sim.AddTrades(second);
    const auto package = [](const QList<TKdzsTrade>& P, const char* Secret) {
        QString trades;
        for (const TKdzsTrade& t : P)
            trades += QStringLiteral("%1{\"tid\":\"%2\",\"orders\":[{\"oid\":\"%3\",\"title\":"
                                     "\"上衣\"}]}")
                          .arg(trades.isEmpty() ? QString() : QStringLiteral(","), t.Tid,
                               t.Orders[0].Oid);
        return QStringLiteral("{\"receiverName\":\"张三\",\"receiverSecret\":\"%1\","
                              "\"mobileSecret\":\"%1\",\"trades\":[%2]}")
            .arg(QString::fromLatin1(Secret), trades);
    };
    TKdzsFault detail;
    detail.Status = 200;
    detail.Body = (QStringLiteral("{\"result\":100,\"data\":{\"packages\":[") + package(first, "") +
                   u',' + package(second, "") + QStringLiteral("]}}"))
                      .toUtf8();
    sim.InjectFault(QStringLiteral("/trade/getBatchTradeList"), detail);
    QList<TOrderInfo> rows;
    mgr->getOrderList(a, rows);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].shipment_id, rows[1].shipment_id);
    for (const TOrderInfo& row : rows) {
        EXPECT_TRUE(mgr->PackageNumbers(KShopA, row.shipment_id).isEmpty())
            << row.ordersn.toStdString();
        EXPECT_EQ(mgr->PackageTrades(KShopA, row.shipment_id),
                  (QStringList{first[0].Tid, first[1].Tid, second[0].Tid, second[1].Tid}));
    }
}

// A merged parcel whose detail answer comes without its "togetherId": the
// row must still not read "发货成功" while another trade of its parcel waits.
// The parcel's first trade has one order whose number is the trade's id (as
// most Taobao trades of one item do); its second trade has two orders. The
// import takes the workbook's trade alone. The detail answer names both
// trades of the parcel, but without the parcel's id.
TEST_F(KdzsPackages, ParcelWithoutItsIdDoesNotReadShippedWhileTheRestOfItWaits) {
    TKdzsTrade first = TSimKdzs::MakeTrade(KIdA, 940, KKdzsNow.addDays(-1));
    TKdzsTrade second = WithTwoOrders(TSimKdzs::MakeTrade(KIdA, 941, KKdzsNow.addDays(-1)));
    second.TogetherId = first.TogetherId;
    second.ReceiverSecret = first.ReceiverSecret;
    second.MobileSecret = first.MobileSecret;
    sim.AddTrades({first, second});
    sim.ImportWholeParcels(false);

    TKdzsFault detail;
    detail.Status = 200;
    detail.Body =
        QStringLiteral(
            "{\"result\":100,\"data\":{\"packages\":[{\"receiverName\":\"张三\","
            "\"receiverSecret\":\"%1\",\"mobileSecret\":\"%2\",\"trades\":["
            "{\"tid\":\"%3\",\"orders\":[{\"oid\":\"%3\",\"title\":\"上衣\"}]},"
            "{\"tid\":\"%4\",\"orders\":[{\"oid\":\"%5\",\"title\":\"裤子\"},{\"oid\":\"%6\","
            "\"title\":\"裤子\"}]}]}]}}")
            .arg(first.ReceiverSecret, first.MobileSecret, first.Tid, second.Tid,
                 second.Orders[0].Oid, second.Orders[1].Oid)
            .toUtf8();
    detail.Times = 1;
    sim.InjectFault(QStringLiteral("/trade/getBatchTradeList"), detail);

    QList<TOrderInfo> rows;
    mgr->getOrderList(a, rows);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows[0].ordersn, first.Tid);

    mgr->BeginDeliver();
    TResultInfo res;
    mgr->Deliver(a, DeliverOfRow(rows[0], KShopA), res);
    mgr->EndDeliver();

    // Half the parcel went out: the second trade still waits at the service.
    ASSERT_FALSE(sim.IsWaiting(first.Tid));
    ASSERT_TRUE(sim.IsWaiting(second.Tid));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].strcode, rows[0].ordersn);
    EXPECT_FALSE(results[0].success);
    EXPECT_NE(results[0].msg, QStringLiteral("发货成功"));
}

// Two shops each hold a package for the same receiver, which the detail
// answers give without their ids and with the same secrets, so that both
// rows carry the same shipment handle. Shop A's package holds two trades
// (the first of one order, whose number is the trade's id), shop B's one
// trade. Both shops are fetched, shop B's package ships, then shop A's row
// goes out and the import takes its trade alone: its second trade still
// waits. Each shop's package stays its own: shop A's row reads that part
// of its package waits, and the ledger finds it by shop A's numbers.
TEST_F(KdzsPackages, PackagesOfTwoShopsUnderOneHandleStayApart) {
    const int b = AddShop(KIdB, KShopB);
    const QString secret = QStringLiteral("~same~receiver~");
    TKdzsTrade a1 = TSimKdzs::MakeTrade(KIdA, 970, KKdzsNow.addDays(-1));
    TKdzsTrade a2 = WithTwoOrders(TSimKdzs::MakeTrade(KIdA, 971, KKdzsNow.addDays(-1)));
    TKdzsTrade b1 = TSimKdzs::MakeTrade(KIdB, 970, KKdzsNow.addDays(-1));
    a2.TogetherId = a1.TogetherId;
    for (TKdzsTrade* t : {&a1, &a2, &b1}) {
        t->ReceiverSecret = t->MobileSecret = secret;
        t->RealName = a1.RealName;
        t->RealPhone = a1.RealPhone;
    }
    sim.AddTrades({a1, a2, b1});
    sim.ImportWholeParcels(false);
    // The detail answer of one fetch: the package without its id.
    const auto detailWithoutId = [&](const QList<TKdzsTrade>& Trades) {
        QString trades;
        for (const TKdzsTrade& t : Trades) {
            QString orders;
            for (const TKdzsOrder& o : t.Orders)
                orders += QStringLiteral("%1{\"oid\":\"%2\",\"title\":\"上衣\"}")
                              .arg(orders.isEmpty() ? QString() : QStringLiteral(","), o.Oid);
            trades += QStringLiteral("%1{\"tid\":\"%2\",\"orders\":[%3]}")
                          .arg(trades.isEmpty() ? QString() : QStringLiteral(","), t.Tid, orders);
        }
        TKdzsFault f;
        f.Status = 200;
        f.Times = 1;
        f.Body = QStringLiteral("{\"result\":100,\"data\":{\"packages\":[{\"receiverName\":"
                                "\"张三\",\"receiverSecret\":\"%1\",\"mobileSecret\":\"%1\","
                                "\"trades\":[%2]}]}}")
                     .arg(secret, trades)
                     .toUtf8();
        return f;
    };

    QList<TOrderInfo> rowsA, rowsB;
    sim.InjectFault(QStringLiteral("/trade/getBatchTradeList"), detailWithoutId({a1, a2}));
    mgr->getOrderList(a, rowsA);
    sim.InjectFault(QStringLiteral("/trade/getBatchTradeList"), detailWithoutId({b1}));
    mgr->getOrderList(b, rowsB);
    ASSERT_EQ(rowsA.size(), 1);
    ASSERT_EQ(rowsB.size(), 1);
    ASSERT_EQ(rowsA[0].ordersn, a1.Tid);
    ASSERT_EQ(rowsB[0].ordersn, b1.Tid);
    ASSERT_EQ(rowsA[0].shipment_id, rowsB[0].shipment_id);
    // What shop A's fetch told of its package stays shop A's.
    EXPECT_EQ(mgr->PackageTrades(KShopA, rowsA[0].shipment_id), (QStringList{a1.Tid, a2.Tid}));
    EXPECT_TRUE(mgr->PackageNumbers(KShopA, rowsA[0].shipment_id).contains(a2.Tid));

    for (const auto& [shop, row, name] :
         {std::tuple{b, rowsB[0], KShopB}, std::tuple{a, rowsA[0], KShopA}}) {
        results.clear();
        mgr->BeginDeliver();
        TResultInfo res;
        mgr->Deliver(shop, DeliverOfRow(row, name), res);
        mgr->EndDeliver();
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].strcode, row.ordersn);
    }
    ASSERT_FALSE(sim.IsWaiting(b1.Tid));
    ASSERT_FALSE(sim.IsWaiting(a1.Tid));
    ASSERT_TRUE(sim.IsWaiting(a2.Tid));
    // Shop A's row: half of its package went out.
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].msg, KPartial);
}

// A row that quotes the service's reason for one trade of its package (a
// refusal at the import, a failed delivery) speaks of that trade alone.
// While another trade of the package is not known shipped, the reason is
// followed by the words that the rest of the package has not gone; a
// package of one trade, or one whose other trades the batch reported
// shipped, reads the reason alone.
TEST_F(KdzsPackages, AReasonForOneTradeSaysWhenTheRestOfItsPackageWaits) {
    const QString refunded = QStringLiteral("订单已退款");
    const QString used = QStringLiteral("运单号已被使用");
    using TService = std::function<void(TSimKdzs&, const QList<TKdzsTrade>&)>;
    const struct {
        const char* name;
        int trades;
        bool wholeImport;
        TService service;
        QString msg;
    } cases[] = {
        {"refused, the rest not named", 2, false,
         [&](TSimKdzs& s, const auto& p) { s.RejectImport(p[0].Tid, refunded); },
         refunded + KRestWaits},
        {"refused, the rest shipped", 2, true,
         [&](TSimKdzs& s, const auto& p) { s.RejectImport(p[0].Tid, refunded); }, refunded},
        {"refused, the rest refused too", 2, true,
         [&](TSimKdzs& s, const auto& p) {
             s.RejectImport(p[0].Tid, refunded);
             s.RejectImport(p[1].Tid, QStringLiteral("订单已关闭"));
         },
         refunded + KRestWaits},
        {"failed, the rest not named", 2, false,
         [&](TSimKdzs& s, const auto& p) { s.FailDelivery(p[0].Tid, used); }, used + KRestWaits},
        {"failed without a reason, the rest not named", 2, false,
         [&](TSimKdzs& s, const auto& p) { s.FailDelivery(p[0].Tid, QString()); },
         QStringLiteral("发货失败") + KRestWaits},
        {"failed, the rest shipped", 2, true,
         [&](TSimKdzs& s, const auto& p) { s.FailDelivery(p[0].Tid, used); }, used},
        {"the rest failed, the row's own trade shipped", 2, true,
         [&](TSimKdzs& s, const auto& p) { s.FailDelivery(p[1].Tid, used); }, used},
        {"a package of one trade refused", 1, false,
         [&](TSimKdzs& s, const auto& p) { s.RejectImport(p[0].Tid, refunded); }, refunded},
        {"a package of one trade failed", 1, true,
         [&](TSimKdzs& s, const auto& p) { s.FailDelivery(p[0].Tid, used); }, used},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TKdzsTrade> parcel = NewParcel(c.wholeImport, c.trades);
        c.service(sim, parcel);
        const TResultInfo r = DeliverAlone(DeliverOfRow(FetchRow(parcel[0]), KShopA));
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.msg, c.msg);
        // The row reads its reason alone only when nothing of its package
        // waits at the service but the trade the reason is about.
        int waiting = 0;
        for (const TKdzsTrade& t : parcel)
            waiting += sim.IsWaiting(t.Tid) ? 1 : 0;
        EXPECT_EQ(waiting > 1, r.msg.endsWith(KRestWaits)) << waiting;
    }
}

// The first delivery of a package of two shipped at the service (the row's
// trade, or the whole package where the import takes it), but its outcome
// never reached the manager: the result answered 502, its answer was lost,
// the sign-in ran out before the result, or the delivery's own answer was
// lost. Delivered again from the same list, the row's trade is refused as
// shipped already: the row quotes that refusal only with the words that the
// rest of its package has not gone (the manager cannot tell that it did),
// never as if the package had shipped. A fetch then lists what is left,
// which goes out with the same parcel.
TEST_F(KdzsPackages, ARowRefusedAsShippedAfterAnUnknownOutcomeSaysTheRestWaits) {
    // Every answer of the step lost (a read may be sent again by itself).
    TKdzsFault lost;
    lost.LoseAnswer = true;
    lost.Times = -1;
    const TKdzsFault expired{
        200, QByteArray("{\"result\":101,\"message\":\"登录已失效，请重新登录\"}"), false, 1};
    const TKdzsFault bad{502, {}, false, 1};
    const QString unknown = QStringLiteral("网络故障（发货结果未知，请到店铺后台核对）");
    const struct {
        const char* step;
        TKdzsFault fault;
        QString first;
        bool raises;
    } cases[] = {
        {"getDeliveryResult", bad,
         QStringLiteral("发货结果未知：查询发货结果失败，请到店铺后台核对"), false},
        {"getDeliveryResult", lost, unknown, true},
        {"getDeliveryResult", expired,
         QStringLiteral("店铺登录已失效，发货结果未知，请到店铺后台核对"), false},
        {"batchDelivery", lost, unknown, true},
    };
    for (const bool whole : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.step << ", whole import " << whole);
            const QList<TKdzsTrade> parcel = NewParcel(whole);
            const TDeliverInfo delivery = DeliverOfRow(FetchRow(parcel[0]), KShopA);
            sim.InjectFault(QStringLiteral("/batchImportDelivery/") + QString::fromLatin1(c.step),
                            c.fault);
            bool raised = false;
            EXPECT_EQ(DeliverAlone(delivery, &raised).msg, c.first);
            EXPECT_EQ(raised, c.raises);
            sim.ClearFaults();
            ASSERT_FALSE(sim.IsWaiting(parcel[0].Tid));
            ASSERT_EQ(sim.IsWaiting(parcel[1].Tid), !whole);

            const TResultInfo again = DeliverAlone(delivery);
            EXPECT_FALSE(again.success);
            EXPECT_EQ(again.msg, QStringLiteral("订单已发货") + KRestWaits);

            // What is left is fetched under its own number and ships with the
            // same parcel.
            QList<TOrderInfo> fetched;
            mgr->getOrderList(a, fetched);
            const auto rest = std::find_if(fetched.cbegin(), fetched.cend(), [&](const auto& o) {
                return o.goodsID == parcel[0].TogetherId;
            });
            ASSERT_EQ(rest != fetched.cend(), !whole);
            if (!whole) {
                ASSERT_EQ(rest->ordersn, parcel[1].Orders[0].Oid);
                TDeliverInfo left = delivery;
                left.ordersn = rest->ordersn;
                left.msg = rest->shipment_id;
                EXPECT_EQ(DeliverAlone(left).msg, QStringLiteral("发货成功"));
            }
            for (const TKdzsTrade& t : parcel)
                EXPECT_EQ(sim.Trade(t.Tid).MailNo, delivery.expnum);
        }
    }
}
