// Orders whose parcels the platform groups differently from one fetch to
// the next (a Taobao buyer's trades merged into one parcel, or split apart
// when an address changes), after a purchase the site surely refused: the
// refused claim must tie no numbers together, so that no order is
// delivered with another order's tracking number and no order whose
// earlier purchase is unknown is bought against the seller's "no".
#include "fake_shops.h"
#include "giftsite_fixture.h"
#include "list_views.h"
#include "plain_run.h"
#include "purchase_ledger.h"
#include "ship_run.h"
#include "test_util.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString KShop = QStringLiteral("店铺A");
const QString KRef = QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长甲 13700000001");
const QString KBuy = QStringLiteral("/api/ruanjian/buy");

// The ledger alone: a claim the site refused leaves nothing behind.
TEST(LedgerRegroupedParcels, RefusedClaimTiesNoNumbersTogether) {
    using C = TPurchaseLedger::TClaim;
    using S = TPurchaseLedger::TState;
    QTemporaryDir dir;
    TPurchaseLedger l;
    ASSERT_TRUE(l.Open(dir.filePath(TPurchaseLedger::FileName())));
    QString c, n;

    // A1 and A2 in one parcel, refused; then apart, A1 bought alone.
    ASSERT_EQ(l.Claim(KShop, {QStringLiteral("A1"), QStringLiteral("A2")}, false, c, n),
              C::Granted);
    l.Release(KShop, QStringLiteral("A1"));
    ASSERT_EQ(l.Claim(KShop, {QStringLiteral("A1")}, false, c, n), C::Granted);
    l.Record(KShop, QStringLiteral("A1"), QStringLiteral("圆通快递"), QStringLiteral("YT1"));
    // A2 was never bought for: A1's parcel is not A2's.
    EXPECT_EQ(l.Lookup(KShop, {QStringLiteral("A2")}).State, S::None);
    EXPECT_EQ(l.Claim(KShop, {QStringLiteral("A2")}, false, c, n), C::Granted)
        << "A2 given A1's parcel " << n.toStdString();

    // B1 refused alone, B2's answer lost; then one parcel listed under B1.
    ASSERT_EQ(l.Claim(KShop, {QStringLiteral("B1")}, false, c, n), C::Granted);
    l.Release(KShop, QStringLiteral("B1"));
    ASSERT_EQ(l.Claim(KShop, {QStringLiteral("B2")}, false, c, n), C::Granted);
    l.Unresolved(KShop, QStringLiteral("B2"));
    EXPECT_EQ(l.Lookup(KShop, {QStringLiteral("B1"), QStringLiteral("B2")}).State, S::Unknown);
    // Not confirmed: B2 may have been bought, so the parcel is not bought.
    EXPECT_EQ(l.Claim(KShop, {QStringLiteral("B1"), QStringLiteral("B2")}, false, c, n),
              C::Unknown);
}

// The same through the one-key-ship run and the gift site.
class ShipRunRegrouped : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Ledger.Open(Gift.Dir.filePath(TPurchaseLedger::FileName())));
        SetupOrderList(&List);
        Shops.Add(TFakeShops::Shop(KShop, KRef));
    }
    // A fetch listing these orders of the shop (each with the numbers of its
    // parcel), all ticked, and what the ledger holds written into the rows.
    void Fetch(const QList<QStringList>& Parcels) {
        List.clear();
        Shops.Packages.clear();
        QList<TOrderInfo> orders;
        for (const QStringList& p : Parcels) {
            orders << TFakeShops::Order(p[0]);
            Shops.Packages[orders.last().shipment_id] = p;
        }
        FillOrderList(KShop, orders, &List);
        TShipRun::RestorePurchases(&List, Ledger, Shops);
        for (int i = 0; i < List.topLevelItemCount(); ++i)
            List.topLevelItem(i)->setCheckState(ordcol::Caption, Qt::Checked);
    }
    void Run() {
        TShipRun run(&List, *Gift.Lipin, Shops);
        SetUpPlainRun(run, &Ledger);
        run.ConfirmAgain = [this](const QString&) {
            ++Questions;
            return false; // the seller says no
        };
        QString error;
        ASSERT_TRUE(run.Run(error)) << error.toStdString();
    }
    QString Text(int Row, int Col) const { return List.topLevelItem(Row)->text(Col); }

    TGiftSiteFixture Gift;
    TFakeShops Shops;
    TPurchaseLedger Ledger;
    QTreeWidget List;
    int Questions = 0;
};

// A parcel of A1 and A2 refused by the site ("余额不足"); the buyer then
// changes A2's address and the next fetch lists A1 and A2 apart. Each is
// a parcel of its own and must be bought for: A2 must not go out with the
// tracking number of the parcel bought for A1's address.
TEST_F(ShipRunRegrouped, SplitParcelAfterARefusalIsBoughtForEachPart) {
    Fetch({{QStringLiteral("A1"), QStringLiteral("A2")}});
    Gift.Site.SetFault(KBuy, TSimGiftSite::TFault::Refuse, QStringLiteral("余额不足"), 1);
    Run();
    ASSERT_EQ(Text(0, ordcol::Status), QStringLiteral("余额不足"));
    ASSERT_TRUE(Gift.Site.Purchases().isEmpty());

    Fetch({{QStringLiteral("A1")}, {QStringLiteral("A2")}});
    EXPECT_TRUE(Text(1, ordcol::Status).isEmpty()) << Text(1, ordcol::Status).toStdString();
    Run();
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A2")), 1);
    ASSERT_EQ(Shops.Deliveries.size(), 2);
    EXPECT_NE(Shops.Deliveries[0].Info.expnum, Shops.Deliveries[1].Info.expnum)
        << "A2 delivered with A1's tracking number";
}

// A1 refused alone, A2's purchase answer lost (the site bought); then the
// buyer's two orders come back as one parcel listed under A1. The seller
// is asked and says no: nothing may be bought, A2 may already have its
// parcel.
TEST_F(ShipRunRegrouped, MergedParcelWithAnUnknownPartIsNotBoughtWhenTheSellerSaysNo) {
    Fetch({{QStringLiteral("A1")}, {QStringLiteral("A2")}});
    List.topLevelItem(1)->setCheckState(ordcol::Caption, Qt::Unchecked);
    Gift.Site.SetFault(KBuy, TSimGiftSite::TFault::Refuse, QStringLiteral("余额不足"), 1);
    Run();
    ASSERT_EQ(Text(0, ordcol::Status), QStringLiteral("余额不足"));
    List.topLevelItem(0)->setCheckState(ordcol::Caption, Qt::Unchecked);
    List.topLevelItem(1)->setCheckState(ordcol::Caption, Qt::Checked);
    Gift.Site.SetFault(KBuy, TSimGiftSite::TFault::LoseAnswer, {}, 1);
    Run();
    ASSERT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A2")), 1);
    ASSERT_EQ(Gift.Site.Purchases().size(), 1);

    Fetch({{QStringLiteral("A1"), QStringLiteral("A2")}});
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
    Questions = 0;
    Run();
    EXPECT_EQ(Questions, 1);
    EXPECT_EQ(Gift.Site.Purchases().size(), 1) << "bought against the seller's no";
    EXPECT_EQ(Text(0, ordcol::Status),
              QStringLiteral("购买结果未知，未再次购买，请到礼品网站核对"));
}

} // namespace
