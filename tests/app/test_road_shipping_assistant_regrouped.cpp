// Packages whose trades the service regroups, on the simulated services
// with the real shipping-assistant platform and the seller's clicks through
// the window system: a buyer's new trade merged into a waiting package
// (after its purchase, or between the fetch and the press of 一键发货) and
// then split off again. A trade goes out with the parcel bought for its
// package, or reads that package's unknown purchase, and never gets a
// second parcel; a row does not read "发货成功" while a trade of its
// package waits.
#include "kdzs_trades.h"
#include "seller_input.h"
#include "shipping_assistant_road.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <tuple>

namespace {

const QString KShipped = QStringLiteral("发货成功");

class RoadOfARegroupedPackage : public RoadOnTheShippingAssistant {
  protected:
    void Fetch() { ClickOn(form->btn_getorderlist); }
    // Every row ticked, then 一键发货.
    void Press() {
        if (form->Lv_orderlist->topLevelItemCount() > 0 &&
            Row(0)->checkState(ordcol::Caption) != Qt::Checked)
            ClickOn(form->btn_selectall);
        ClickOn(form->btn_onekeysend);
        ASSERT_FALSE(form->Running());
    }
    bool AnyWaits(const QList<TKdzsTrade>& Trades) const {
        return std::any_of(Trades.cbegin(), Trades.cend(),
                           [&](const TKdzsTrade& t) { return kdzs.IsWaiting(t.Tid); });
    }
    // Fetch and press until nothing of Trades waits (three rounds at most);
    // then one parcel was bought, and every trade went out under its number.
    void ShipTheRest(const QList<TKdzsTrade>& Trades) {
        for (int round = 0; round < 3 && AnyWaits(Trades); ++round) {
            SCOPED_TRACE(round);
            Fetch();
            ASSERT_NO_FATAL_FAILURE(Press());
        }
        const auto bought = gift.Purchases();
        ASSERT_EQ(bought.size(), 1);
        for (const TKdzsTrade& t : Trades) {
            EXPECT_FALSE(kdzs.IsWaiting(t.Tid)) << t.Tid.toStdString();
            EXPECT_EQ(kdzs.Trade(t.Tid).MailNo, bought[0].TrackingNo) << t.Tid.toStdString();
        }
    }
};

// What becomes of the trade that joined the package after the fetch.
enum class TJoined {
    FailsInTheWholeImport,   // the import takes the whole package; its delivery fails
    RefusedInTheWholeImport, // the import takes the whole package and refuses it
    LeftOutOfTheRowsImport,  // the import takes the workbook's trade alone
};

void PrintTo(TJoined Joined, std::ostream* Out) {
    const char* names[] = {"FailsInTheWholeImport", "RefusedInTheWholeImport",
                           "LeftOutOfTheRowsImport"};
    *Out << names[static_cast<int>(Joined)];
}

class RoadOfATradeJoiningBeforeThePress : public RoadOfARegroupedPackage,
                                          public ::testing::WithParamInterface<TJoined> {};

// The package A (one trade) is fetched; before the seller presses 一键发货
// the buyer's trade C is merged into it. The press buys one parcel for the
// row and delivers it. The window knows C only from what the service says
// of the batch: C waits afterwards, so the row must not read "发货成功" (nor
// the status "发货已完成..."), and the next fetch, which lists the package
// under C, must find C's package bought.
//
// Disabled: the row reads "发货成功", the run "发货已完成...", and the next
// fetch lists C as a row nothing was bought for: a second parcel is bought
// for the package. The batch ties the service's entries to rows only by the
// row's number and the trades its package had at the fetch: C's entry in the
// import (whole package) names no row, so its failure or refusal reaches no
// row and its numbers are never tied to the parcel; an import of the row's
// trade alone says nothing of C at all.
TEST_P(RoadOfATradeJoiningBeforeThePress, DISABLED_RowDoesNotReadShippedAndNoSecondParcel) {
    const TJoined joined = GetParam();
    StoreShops({0});
    const QDateTime paid = QDateTime::currentDateTime().addSecs(-3600);
    QList<TKdzsTrade> trades = {WithTwoOrders(TSimKdzs::MakeTrade(6600001, 0, paid))};
    kdzs.AddTrades(trades);
    kdzs.ImportWholeParcels(joined != TJoined::LeftOutOfTheRowsImport);
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    Fetch();
    ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 1);

    TKdzsTrade c = WithTwoOrders(TSimKdzs::MakeTrade(6600001, 1, paid.addSecs(600)));
    c.TogetherId = trades[0].TogetherId;
    kdzs.AddTrades({c});
    trades << c;
    if (joined == TJoined::FailsInTheWholeImport)
        kdzs.FailDelivery(c.Tid, QStringLiteral("运单号校验失败"));
    else if (joined == TJoined::RefusedInTheWholeImport)
        kdzs.RejectImport(c.Tid, QStringLiteral("订单部分退款中"));
    ASSERT_NO_FATAL_FAILURE(Press());
    ASSERT_EQ(gift.Purchases().size(), 1);
    ASSERT_FALSE(kdzs.IsWaiting(trades[0].Tid));
    ASSERT_TRUE(kdzs.IsWaiting(c.Tid));
    EXPECT_NE(Row(0)->text(ordcol::Status), KShipped);
    EXPECT_NE(form->StatusText(), QStringLiteral("发货已完成..."));

    kdzs.ClearFaults();
    ASSERT_NO_FATAL_FAILURE(ShipTheRest(trades));
}

INSTANTIATE_TEST_SUITE_P(Joined, RoadOfATradeJoiningBeforeThePress,
                         ::testing::Values(TJoined::FailsInTheWholeImport,
                                           TJoined::RefusedInTheWholeImport,
                                           TJoined::LeftOutOfTheRowsImport),
                         [](const ::testing::TestParamInfo<TJoined>& Info) {
                             std::ostringstream name;
                             PrintTo(Info.param, &name);
                             return name.str();
                         });

// What became of the package's purchase before the buyer's trade joined it.
enum class TPurchased {
    BoughtUploadFailed, // bought; its delivery failed at the upload
    AnswerLost,         // the purchase's answer was lost: its outcome is unknown
};

// What the seller does after the fetch that first lists the joined trade.
enum class TThen { FetchAgain, Restart };

void PrintTo(TPurchased Purchased, std::ostream* Out) {
    *Out << (Purchased == TPurchased::BoughtUploadFailed ? "Bought" : "Unknown");
}

class RoadOfATradeMergedAndSplitOff
    : public RoadOfARegroupedPackage,
      public ::testing::WithParamInterface<std::tuple<TPurchased, TThen>> {};

// The package of A and B gets its one parcel, or a purchase whose outcome is
// unknown; the buyer's trade C is then merged into it, and the fetch lists
// the package with C (the seller does not press, and closes the window or
// fetches again). Then C is split off into a package of its own. Listed
// alone, C stands for what its package had: the parcel, with which it
// ships, or the unknown purchase, about which the seller is asked (and
// says no). No second parcel is bought.
TEST_P(RoadOfATradeMergedAndSplitOff, TradeListedAloneReadsWhatItsPackageHad) {
    const auto& [purchased, then] = GetParam();
    const bool bought = purchased == TPurchased::BoughtUploadFailed;
    StoreShops({0});
    const QDateTime paid = QDateTime::currentDateTime().addSecs(-3600);
    const QList<TKdzsTrade> ab = Parcel(6600001, 0, 2, paid);
    kdzs.AddTrades(ab);
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    Fetch();
    ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 1);
    if (bought) {
        TKdzsFault gateway;
        gateway.Status = 502;
        kdzs.InjectFault(QStringLiteral("/batchImportDelivery/uploadExcel"), gateway);
    } else {
        gift.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::LoseAnswer, {}, 1);
    }
    ASSERT_NO_FATAL_FAILURE(Press());
    kdzs.ClearFaults();
    ASSERT_EQ(gift.Purchases().size(), 1);
    const QString parcel = gift.Purchases()[0].TrackingNo;

    TKdzsTrade c = WithTwoOrders(TSimKdzs::MakeTrade(6600001, 2, paid.addSecs(600)));
    c.TogetherId = ab[0].TogetherId;
    kdzs.AddTrades({c});
    Fetch();
    ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 1);
    const QString read =
        bought ? QStringLiteral("购买成功") : QStringLiteral("上次购买结果未知，请到礼品网站核对");
    ASSERT_EQ(Row(0)->text(ordcol::Status), read);
    if (then == TThen::Restart) {
        // Closed by the seller, and started again.
        form->close();
        form.reset();
        ASSERT_NO_FATAL_FAILURE(OpenActive());
    } else {
        Fetch();
    }

    c.TogetherId = ab[0].TogetherId + 77;
    kdzs.AddTrades({c});
    Fetch();
    const auto rows = RowsByNumber();
    ASSERT_EQ(rows.size(), 2);
    ASSERT_TRUE(rows.contains(c.Orders[0].Oid));
    const QTreeWidgetItem* rowC = rows.value(c.Orders[0].Oid);
    EXPECT_EQ(rowC->text(ordcol::Status), read);
    if (bought) {
        EXPECT_EQ(rowC->text(ordcol::TrackingNo), parcel);
    }
    ASSERT_NO_FATAL_FAILURE(Press());
    EXPECT_EQ(gift.Purchases().size(), 1);
    EXPECT_EQ(gift.PurchaseCount(c.Orders[0].Oid), 0);
    if (bought) {
        EXPECT_FALSE(kdzs.IsWaiting(c.Tid));
        ASSERT_NO_FATAL_FAILURE(ShipTheRest({ab[0], ab[1], c}));
    } else {
        EXPECT_TRUE(kdzs.IsWaiting(c.Tid));
    }
}

INSTANTIATE_TEST_SUITE_P(Purchases, RoadOfATradeMergedAndSplitOff,
                         ::testing::Combine(::testing::Values(TPurchased::BoughtUploadFailed,
                                                              TPurchased::AnswerLost),
                                            ::testing::Values(TThen::FetchAgain, TThen::Restart)),
                         [](const ::testing::TestParamInfo<std::tuple<TPurchased, TThen>>& Info) {
                             std::ostringstream name;
                             PrintTo(std::get<0>(Info.param), &name);
                             name << (std::get<1>(Info.param) == TThen::Restart ? "_Restart"
                                                                                : "_FetchAgain");
                             return name.str();
                         });

} // namespace
