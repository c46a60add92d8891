// A merged parcel whose detail answer comes without its "togetherId": the
// fetch keeps no trades for it, so the delivery cannot tell that the row
// stands for more than its own trade. The row must still not read
// "发货成功" while another trade of its parcel waits.
#include "kdzs_fixture.h"

namespace {

class KdzsPackageWithoutId : public KdzsFixture {
  protected:
    void SetUp() override {
        KdzsFixture::SetUp();
        a = AddShop(KIdA, KShopA);
    }
    int a = 0;
};

} // namespace

// The parcel's first trade has one order whose number is the trade's id (as
// most Taobao trades of one item do); its second trade has two orders. The
// import takes the workbook's trade alone. The detail answer names both
// trades of the parcel, but without the parcel's id.
TEST_F(KdzsPackageWithoutId, DISABLED_RowDoesNotReadShippedWhileTheRestOfItsParcelWaits) {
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
