// A package whose trades the service regroups while the seller's list still
// shows it as fetched, on the simulated services with the real
// shipping-assistant platform and the seller's clicks through the window
// system: a buyer's new trade merged into the waiting package between the
// fetch and the press of 一键发货. The row must not read "发货成功" while
// that trade waits, and the trade must go out with the parcel bought for its
// package, never with a second one.
#include "kdzs_trades.h"
#include "seller_input.h"
#include "shipping_assistant_road.h"

#include <QTest>
#include <algorithm>
#include <ostream>
#include <sstream>

namespace {

const QString KShipped = QStringLiteral("发货成功");

class RoadOfARegroupedPackage : public RoadOnTheShippingAssistant {
  protected:
    // Opens the window on the one stored shop, made active for the seller's
    // clicks.
    void OpenActive() {
        OpenWindow();
        ASSERT_TRUE(WaitUntil([&] { return form->lv_shoplist->topLevelItemCount() == 1; }, 5000));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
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

} // namespace
