// A buyer's trade that joins a waiting parcel after the parcel was bought
// for, on the simulated services with the real shipping-assistant platform:
// the parcel of trades A and B is bought once; A ships alone (or the first
// delivery fails at its upload); the buyer then orders C, which the service
// puts into the waiting parcel. However the parcel comes back, and whichever
// of its trades the service's import takes, C goes out with the parcel
// bought first and no second parcel is bought.
#include "kdzs_trades.h"
#include "seller_input.h"
#include "shipping_assistant_road.h"

#include <algorithm>

namespace {

const QString KBought = QStringLiteral("购买成功");
const QString KShipped = QStringLiteral("发货成功");

struct TJoinCase {
    const char* Name;
    // The service's import takes a row's whole parcel (else its trade alone).
    bool WholeImport;
    // The first delivery fails at the workbook's upload (a 502).
    bool FirstUploadFails;
    // The program is closed and started again between the fetch that first
    // lists C and the next press of 一键发货.
    bool RestartBeforePress;
};

void PrintTo(const TJoinCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class RoadOfAJoinedTrade : public RoadOnTheShippingAssistant,
                           public ::testing::WithParamInterface<TJoinCase> {
  protected:
    // The seller's fetch: one row is listed, standing for the waiting trade
    // Tid's parcel (its first order's number).
    void Fetch(const TKdzsTrade& First) {
        ClickOn(form->btn_getorderlist);
        ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 1);
        ASSERT_EQ(Row(0)->text(ordcol::OrderSn), First.Orders[0].Oid);
    }
    // The seller ticks the row and presses 一键发货.
    void TickAndShip() {
        ClickOn(form->btn_selectall);
        ASSERT_EQ(Row(0)->checkState(ordcol::Caption), Qt::Checked);
        ClickOn(form->btn_onekeysend);
        ASSERT_FALSE(form->Running());
    }
};

TEST_P(RoadOfAJoinedTrade, JoinedTradeShipsWithTheParcelBoughtFirst) {
    const TJoinCase& c = GetParam();
    StoreShops({0});
    const QDateTime paid = QDateTime::currentDateTime().addSecs(-3600);
    QList<TKdzsTrade> trades = Parcel(6600001, 0, 2, paid);
    kdzs.AddTrades(trades);
    kdzs.ImportWholeParcels(c.WholeImport);
    if (c.FirstUploadFails) {
        TKdzsFault gateway;
        gateway.Status = 502;
        kdzs.InjectFault(QStringLiteral("/batchImportDelivery/uploadExcel"), gateway);
    }
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    ASSERT_NO_FATAL_FAILURE(Fetch(trades[0]));
    ASSERT_NO_FATAL_FAILURE(TickAndShip());
    ASSERT_EQ(gift.Purchases().size(), 1);
    const QString courier = Row(0)->text(ordcol::Courier);
    const QString number = Row(0)->text(ordcol::TrackingNo);
    ASSERT_FALSE(number.isEmpty());
    EXPECT_NE(Row(0)->text(ordcol::Status), KShipped);
    // A alone shipped, or nothing did.
    ASSERT_EQ(kdzs.Trade(trades[0].Tid).Shipped, !c.FirstUploadFails);
    ASSERT_TRUE(kdzs.IsWaiting(trades[1].Tid));

    // The buyer orders C; the service merges it into the waiting parcel.
    TKdzsTrade joined = WithTwoOrders(TSimKdzs::MakeTrade(6600001, 2, paid.addSecs(600)));
    joined.TogetherId = trades[0].TogetherId;
    kdzs.AddTrades({joined});
    trades << joined;

    // Fetch and press until every trade shipped: each fetch lists what
    // waits of the parcel under its first waiting trade, read as bought with
    // the first parcel, and each press delivers it with that parcel.
    bool restarted = false;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto waiting = std::find_if(trades.cbegin(), trades.cend(), [&](const TKdzsTrade& t) {
            return kdzs.IsWaiting(t.Tid);
        });
        if (waiting == trades.cend())
            break;
        kdzs.ClearFaults();
        ASSERT_NO_FATAL_FAILURE(Fetch(*waiting));
        EXPECT_EQ(Row(0)->text(ordcol::Status), KBought);
        EXPECT_EQ(Row(0)->text(ordcol::Courier), courier);
        EXPECT_EQ(Row(0)->text(ordcol::TrackingNo), number);
        if (c.RestartBeforePress && !restarted && waiting->Tid != trades[2].Tid &&
            kdzs.IsWaiting(trades[2].Tid)) {
            // The row lists C: closed and started again, the window knows
            // the row only from what the file holds.
            restarted = true;
            ASSERT_NO_FATAL_FAILURE(Restart());
            ASSERT_NO_FATAL_FAILURE(Fetch(*waiting));
            EXPECT_EQ(Row(0)->text(ordcol::Status), KBought);
            EXPECT_EQ(Row(0)->text(ordcol::TrackingNo), number);
        }
        ASSERT_NO_FATAL_FAILURE(TickAndShip());
        EXPECT_FALSE(kdzs.IsWaiting(waiting->Tid));
        EXPECT_EQ(gift.Purchases().size(), 1) << "bought again for " << waiting->Tid.toStdString();
    }
    EXPECT_EQ(restarted, c.RestartBeforePress);
    EXPECT_EQ(Row(0)->text(ordcol::Status), KShipped);
    EXPECT_EQ(form->StatusText(), QStringLiteral("发货已完成..."));

    // One parcel in all, and every trade, C's too, went out with it.
    EXPECT_EQ(gift.Purchases().size(), 1);
    for (const TKdzsTrade& t : trades) {
        SCOPED_TRACE(t.Tid.toStdString());
        EXPECT_TRUE(kdzs.Trade(t.Tid).Shipped);
        EXPECT_EQ(kdzs.Trade(t.Tid).MailNo, number);
    }
    for (const TKdzsTrade& t : trades)
        EXPECT_EQ(gift.PurchaseCount(t.Orders[0].Oid), t.Tid == trades[0].Tid ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    JoinedTrades, RoadOfAJoinedTrade,
    ::testing::Values(TJoinCase{"FirstShippedAlone", false, false, false},
                      TJoinCase{"FirstShippedAloneRestartBeforePress", false, false, true},
                      TJoinCase{"FirstUploadFailed", false, true, false},
                      TJoinCase{"FirstUploadFailedRestartBeforePress", false, true, true},
                      TJoinCase{"WholeImportAfterAFailedUpload", true, true, false}),
    [](const ::testing::TestParamInfo<TJoinCase>& Info) { return std::string(Info.param.Name); });

} // namespace
