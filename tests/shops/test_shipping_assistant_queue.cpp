// The shipping assistant's delivery queue keeps its shop by name: a sign-in
// finishing on the worker thread re-adds its shops at the end of the list,
// so an index taken at one delivery may name another shop at the next. Each
// batch must carry its own shop's sign-in, which the simulated service sees
// in the upload's token.
#include "kdzs_fixture.h"

#include <thread>

namespace {

const QString KShopC = QStringLiteral("丙店旺旺");
constexpr qint64 KIdC = 5500003;

class KdzsQueue : public KdzsFixture {
  protected:
    // Delivers by shop name, as the one-key ship run does.
    void Deliver(const QString& Shop, const TKdzsTrade& Trade) {
        TResultInfo res;
        mgr->Deliver(Shop, DeliverOf(Trade, Shop), res);
    }
    // The sign-in of a shop finishing on the worker thread: the shop comes
    // back at the end of the list with a session of its own.
    void SignInAgain(qint64 Id, const QString& Shop) {
        std::thread([&] { StoreSignedInShop(*mgr, Id, Shop, sim.IssueSession()); }).join();
    }
    QString Token(const QString& Shop) const {
        return TTBShop_KDZS::GetQnQueryString(mgr->ShopByName(Shop).Cookie);
    }
    // Per upload: the token it carried and the order numbers of its rows.
    QList<QPair<QString, QStringList>> Uploads() const {
        QList<QPair<QString, QStringList>> out;
        const auto requests = sim.RequestsTo(QStringLiteral("/batchImportDelivery/uploadExcel"));
        const auto rows = sim.UploadedRows();
        EXPECT_EQ(requests.size(), rows.size());
        for (qsizetype i = 0; i < requests.size() && i < rows.size(); ++i) {
            QStringList numbers;
            for (const QStringList& row : rows[i])
                numbers << row[0];
            out.append({requests[i].Param(QStringLiteral("kdzsTaobaoToken")), numbers});
        }
        return out;
    }
};

} // namespace

// Shop A queued; C's sign-in moves A, so A's index then names B; B queued;
// A's own sign-in moves B, whose index then names C; A again and the end.
// Every batch goes under the sign-in of the shop its orders belong to.
TEST_F(KdzsQueue, SignInsThatMoveShopsBetweenDeliveriesLeaveEachBatchItsOwnShop) {
    AddShop(KIdC, KShopC);
    AddShop(KIdA, KShopA);
    AddShop(KIdB, KShopB);
    const QList<TKdzsTrade> a = Waiting(KIdA, 3);
    const QList<TKdzsTrade> b = Waiting(KIdB, 2);
    const QString tokenA = Token(KShopA);
    const QString tokenB = Token(KShopB);

    mgr->BeginDeliver();
    EXPECT_TRUE(mgr->LastShop().isEmpty());
    Deliver(KShopA, a[0]);
    Deliver(KShopA, a[1]);
    EXPECT_EQ(mgr->LastShop(), KShopA);
    const int indexOfA = mgr->GetShopIndexByName(KShopA);
    SignInAgain(KIdC, KShopC);
    ASSERT_EQ(mgr->getShopInfo(indexOfA).Name, KShopB);
    Deliver(KShopB, b[0]);
    Deliver(KShopB, b[1]);
    EXPECT_EQ(mgr->LastShop(), KShopB);
    const int indexOfB = mgr->GetShopIndexByName(KShopB);
    SignInAgain(KIdA, KShopA);
    ASSERT_EQ(mgr->getShopInfo(indexOfB).Name, KShopC);
    const QString tokenA2 = Token(KShopA);
    ASSERT_NE(tokenA2, tokenA);
    Deliver(KShopA, a[2]);
    mgr->EndDeliver();

    const QList<QPair<QString, QStringList>> expected = {
        {tokenA, {a[0].Tid, a[1].Tid}},
        {tokenB, {b[0].Tid, b[1].Tid}},
        {tokenA2, {a[2].Tid}},
    };
    EXPECT_EQ(Uploads(), expected);
    ASSERT_EQ(results.size(), 5);
    for (const TResultInfo& r : results)
        EXPECT_EQ(r.msg, QStringLiteral("发货成功")) << r.strcode.toStdString();
}

// A queue whose shop has left the list by the time it goes (the seller
// deleted it during the run) is sent under no other shop's sign-in: each of
// its orders says it was not shipped, and the run goes on with the next
// shop.
TEST_F(KdzsQueue, QueueOfAShopGoneFromTheListIsNotSent) {
    AddShop(KIdA, KShopA);
    AddShop(KIdB, KShopB);
    const QList<TKdzsTrade> a = Waiting(KIdA, 2);
    const QList<TKdzsTrade> b = Waiting(KIdB, 2);
    const QString gone = QStringLiteral("未发货：店铺已不在店铺列表中，请先登录店铺");
    const QString tokenB = Token(KShopB);

    // Gone before the shop changes: A's orders are said, B's go.
    mgr->BeginDeliver();
    Deliver(KShopA, a[0]);
    Deliver(KShopA, a[1]);
    mgr->DeleteShop(mgr->GetShopIndexByName(KShopA));
    Deliver(KShopB, b[0]);
    ASSERT_EQ(results.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].strcode, a[i].Tid);
        EXPECT_FALSE(results[i].success);
        EXPECT_EQ(results[i].msg, gone);
    }
    EXPECT_TRUE(Uploads().isEmpty());
    mgr->EndDeliver();
    using TUploads = QList<QPair<QString, QStringList>>;
    EXPECT_EQ(Uploads(), (TUploads{{tokenB, {b[0].Tid}}}));

    // Gone before the run ends: nothing is sent.
    results.clear();
    mgr->BeginDeliver();
    Deliver(KShopB, b[1]);
    mgr->DeleteShop(mgr->GetShopIndexByName(KShopB));
    mgr->EndDeliver();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].strcode, b[1].Tid);
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].msg, gone);
    EXPECT_EQ(Uploads().size(), 1);
    EXPECT_TRUE(sim.IsWaiting(a[0].Tid));
    EXPECT_TRUE(sim.IsWaiting(b[1].Tid));
    EXPECT_FALSE(sim.IsWaiting(b[0].Tid));
}
