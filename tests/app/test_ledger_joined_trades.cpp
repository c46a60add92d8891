// A trade merged into a waiting package after the package was bought for:
// the row that lists it reads bought with the package's parcel, and each
// number it lists must come to lead to that parcel in the ledger's file
// before the row is delivered or let go of, or the trade, once listed
// alone, reads as never bought and gets a second parcel.
#include "fake_shops.h"
#include "giftsite_fixture.h"
#include "ledger_faults.h"
#include "list_views.h"
#include "plain_run.h"
#include "purchase_ledger.h"
#include "ship_run.h"
#include "sqlite_base.h"
#include "test_util.h"

#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString KShop = QStringLiteral("店铺A");
const QString KRef = QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长甲 13700000001");
const QString KYt1 = QStringLiteral("圆通快递/YT1");
const QString KZt2 = QStringLiteral("中通快递/ZT2");

// What the file holds of the order listed under Number alone: the parcel as
// "courier/number", "?" for an unknown purchase, empty for nothing.
QString Held(const TPurchaseLedger& L, const QString& Number) {
    const TPurchaseLedger::TEntry e = L.Lookup(KShop, {Number});
    switch (e.State) {
    case TPurchaseLedger::TState::Bought:
        return e.Courier + u'/' + e.Number;
    case TPurchaseLedger::TState::None:
        return {};
    default:
        return QStringLiteral("?");
    }
}

// A run's claim of the order listed under Numbers (its own number first),
// granted.
void Claim(TPurchaseLedger& L, const QStringList& Numbers) {
    QString c, n;
    ASSERT_EQ(L.Claim(KShop, Numbers, false, c, n), TPurchaseLedger::TClaim::Granted);
}

// The numbers of the row of the package of trades TA and TB (orders A1 and
// B1).
const QStringList KPackageAB = {QStringLiteral("A1"), QStringLiteral("TA"), QStringLiteral("TB"),
                                QStringLiteral("B1")};

// The package A1/B1 bought with YT1, as a run claims and records it under
// the row's numbers.
void BuyPackageAB(TPurchaseLedger& L) {
    ASSERT_NO_FATAL_FAILURE(Claim(L, KPackageAB));
    L.Record(KShop, QStringLiteral("A1"), QStringLiteral("圆通快递"), QStringLiteral("YT1"));
}

// The package A1/B1 whose purchase's outcome is unknown: a claim of the
// row's numbers, its answer lost.
void LoseThePurchaseOfPackageAB(TPurchaseLedger& L) {
    ASSERT_NO_FATAL_FAILURE(Claim(L, KPackageAB));
    L.Unresolved(KShop, QStringLiteral("A1"));
}

// C1 claimed alone, its answer lost: C's own purchase is unknown.
void LoseThePurchaseOfC(TPurchaseLedger& L) {
    ASSERT_NO_FATAL_FAILURE(Claim(L, {QStringLiteral("C1")}));
    L.Unresolved(KShop, QStringLiteral("C1"));
}

// X1 bought alone, with a parcel of its own (ZT2).
void BuyXWithZt2(TPurchaseLedger& L) {
    ASSERT_NO_FATAL_FAILURE(Claim(L, {QStringLiteral("X1")}));
    L.Record(KShop, QStringLiteral("X1"), QStringLiteral("中通快递"), QStringLiteral("ZT2"));
}

// Tie called with every change of File refused and another copy holding the
// file for writing: a row tied already asks nothing more of the file, so
// the call neither writes nor waits, and raises nothing.
void ExpectNothingLeftToTie(const QString& File, const std::function<void()>& Tie) {
    FailLedgerChanges(File);
    TOstrelSqlite other;
    other.SetDBFileName(File);
    other.DoInTransaction([&] {
        other.DoSql(QStringLiteral("update ledger_days set count = count"));
        EXPECT_NO_THROW(Tie());
    });
}

class LedgerJoinedTrades : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Ledger.Open(File()));
        ASSERT_NO_FATAL_FAILURE(BuyPackageAB(Ledger));
    }
    QString File() const { return Dir.filePath(TPurchaseLedger::FileName()); }
    static TPurchaseLedger::THeldParcel Yt1(const QStringList& Numbers) {
        return {KShop, Numbers, QStringLiteral("圆通快递"), QStringLiteral("YT1")};
    }

    QTemporaryDir Dir;
    TPurchaseLedger Ledger;
};

// Each number of a row read bought with YT1 leads to YT1 once tied, but
// one bought with another parcel; tied, the row asks nothing more of the
// file: with every change refused and another copy holding the file for
// writing, tying it again neither writes nor waits.
TEST_F(LedgerJoinedTrades, NumbersOfARowReadBoughtAreTiedToItsParcel) {
    const struct {
        const char* Name;
        std::function<void(TPurchaseLedger&)> Before;
        QStringList Numbers;  // as the row lists them, held with YT1
        QStringList Expected; // what each of Numbers leads to afterwards
        int Parcels;          // the file's purchases afterwards
    } cases[] = {
        {"trade C merged into the waiting package",
         {},
         {QStringLiteral("B1"), QStringLiteral("TB"), QStringLiteral("TC"), QStringLiteral("C1")},
         {KYt1, KYt1, KYt1, KYt1},
         1},
        {"C's own purchase was unknown",
         LoseThePurchaseOfC,
         {QStringLiteral("B1"), QStringLiteral("C1")},
         {KYt1, KYt1},
         1},
        {"X bought with a parcel of its own stays with it",
         BuyXWithZt2,
         {QStringLiteral("B1"), QStringLiteral("X1"), QStringLiteral("C1")},
         {KYt1, KZt2, KYt1},
         2},
        {"no number leads to YT1: kept again under the loose ones",
         BuyXWithZt2,
         {QStringLiteral("X1"), QStringLiteral("N1")},
         {KZt2, KYt1},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(QFile::remove(File()));
        ASSERT_TRUE(Ledger.Open(File()));
        ASSERT_NO_FATAL_FAILURE(BuyPackageAB(Ledger));
        if (c.Before) {
            ASSERT_NO_FATAL_FAILURE(c.Before(Ledger));
        }
        const QList<TPurchaseLedger::THeldParcel> rows = {Yt1(c.Numbers)};
        ASSERT_FALSE(Ledger.Untied(rows).value(0).isEmpty());

        Ledger.TieHeld(rows);
        for (qsizetype i = 0; i < c.Numbers.size(); ++i) {
            EXPECT_EQ(Held(Ledger, c.Numbers[i]), c.Expected[i]) << c.Numbers[i].toStdString();
        }
        EXPECT_EQ(Ledger.Count(), c.Parcels);
        EXPECT_TRUE(Ledger.Unknowns().isEmpty());
        EXPECT_EQ(Ledger.Untied(rows), QList<QStringList>{QStringList()});
        // The package's first trade still leads to YT1.
        EXPECT_EQ(Held(Ledger, QStringLiteral("A1")), KYt1);

        ExpectNothingLeftToTie(File(), [&] { Ledger.TieHeld(rows); });
        LiftLedgerFaults(File());
    }
}

// A file that refuses the change raises in the seller's words and is left
// as it was; once it takes changes again, the same call ties.
TEST_F(LedgerJoinedTrades, RefusedTieRisesAndWritesNothing) {
    const QList<TPurchaseLedger::THeldParcel> rows = {
        Yt1({QStringLiteral("B1"), QStringLiteral("C1")}),
        Yt1({QStringLiteral("TB"), QStringLiteral("TD")})};
    FailLedgerChanges(File());
    try {
        Ledger.TieHeld(rows);
        ADD_FAILURE() << "tied in a file that refuses every change";
    } catch (const EPurchaseLedgerError& e) {
        EXPECT_TRUE(e.Text().startsWith(QStringLiteral("购买记录文件无法使用（")))
            << e.Text().toStdString();
    }
    EXPECT_EQ(Ledger.Untied(rows),
              (QList<QStringList>{{QStringLiteral("C1")}, {QStringLiteral("TD")}}));
    EXPECT_EQ(Held(Ledger, QStringLiteral("C1")), QString());

    LiftLedgerFaults(File());
    Ledger.TieHeld(rows);
    EXPECT_EQ(Held(Ledger, QStringLiteral("C1")), KYt1);
    EXPECT_EQ(Held(Ledger, QStringLiteral("TD")), KYt1);
}

// A row read unknown (the package's purchase answer was lost) that lists
// numbers the order came to be known by since: those that lead nowhere are
// tied to the unknown purchase, so that the trade, once listed alone, reads
// unknown and is not free to buy; numbers that lead to another entry stay
// with it, and a row one of whose numbers leads to a parcel is TieHeld's.
// Tied, the row asks nothing more of the file.
TEST(LedgerJoinedTradesUnknown, NumbersOfARowReadUnknownAreTiedToThatPurchase) {
    const struct {
        const char* Name;
        std::function<void(TPurchaseLedger&)> Before;
        QStringList Numbers;  // as the row lists them
        QStringList Expected; // what each of Numbers leads to afterwards
        int Unknowns;         // unknown purchases in the file afterwards
    } cases[] = {
        {"trade C merged into the package",
         {},
         {QStringLiteral("B1"), QStringLiteral("TB"), QStringLiteral("TC"), QStringLiteral("C1")},
         {QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")},
         1},
        {"C's own purchase was unknown as well: C stays with it",
         LoseThePurchaseOfC,
         {QStringLiteral("B1"), QStringLiteral("C1"), QStringLiteral("D1")},
         {QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")},
         2},
        {"X bought with a parcel of its own: the row is not unknown",
         BuyXWithZt2,
         {QStringLiteral("B1"), QStringLiteral("X1"), QStringLiteral("C1")},
         {QStringLiteral("?"), KZt2, QString()},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString file = dir.filePath(TPurchaseLedger::FileName());
        TPurchaseLedger ledger;
        ASSERT_TRUE(ledger.Open(file));
        ASSERT_NO_FATAL_FAILURE(LoseThePurchaseOfPackageAB(ledger));
        if (c.Before) {
            ASSERT_NO_FATAL_FAILURE(c.Before(ledger));
        }
        const QList<TPurchaseLedger::TOrderNumbers> rows = {{KShop, c.Numbers}};
        ledger.TieUnknown(rows);
        for (qsizetype i = 0; i < c.Numbers.size(); ++i) {
            EXPECT_EQ(Held(ledger, c.Numbers[i]), c.Expected[i]) << c.Numbers[i].toStdString();
        }
        EXPECT_EQ(ledger.UntiedUnknown(rows), QList<QStringList>{QStringList()});
        EXPECT_EQ(ledger.Unknowns().size(), c.Unknowns);

        ExpectNothingLeftToTie(file, [&] { ledger.TieUnknown(rows); });
    }
}

// A file that refuses the tie raises in the seller's words and is left as
// it was; once it takes changes again, the same call ties.
TEST(LedgerJoinedTradesUnknown, RefusedTieRisesAndWritesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(TPurchaseLedger::FileName());
    TPurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(file));
    ASSERT_NO_FATAL_FAILURE(LoseThePurchaseOfPackageAB(ledger));
    const QList<TPurchaseLedger::TOrderNumbers> rows = {
        {KShop, {QStringLiteral("B1"), QStringLiteral("C1")}}};
    FailLedgerChanges(file);
    EXPECT_THROW(ledger.TieUnknown(rows), EPurchaseLedgerError);
    EXPECT_EQ(ledger.UntiedUnknown(rows), QList<QStringList>{{QStringLiteral("C1")}});
    EXPECT_EQ(Held(ledger, QStringLiteral("C1")), QString());

    LiftLedgerFaults(file);
    ledger.TieUnknown(rows);
    EXPECT_EQ(Held(ledger, QStringLiteral("C1")), QStringLiteral("?"));
}

// The run and the rows: the package A1/B1 bought with YT1, listed again as
// the row of B1 with the trade C merged in.
class ShipRunJoinedTrades : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Ledger.Open(File()));
        SetupOrderList(&List);
        Shops.Add(TFakeShops::Shop(KShop, KRef));
        ASSERT_NO_FATAL_FAILURE(Purchase(Ledger));
    }
    // What became of the package's purchase.
    virtual void Purchase(TPurchaseLedger& L) { BuyPackageAB(L); }
    QString File() const { return Gift.Dir.filePath(TPurchaseLedger::FileName()); }
    // The rows a fetch lists: the orders Numbers, the first standing for a
    // package of the trades and orders FirstPackage, none ticked; Restore:
    // what the ledger holds is written into the rows, as the window's fetch
    // does (a list fetched while the file could not be read is not).
    void FillRows(const QStringList& Numbers, const QStringList& FirstPackage, bool Restore) {
        List.clear();
        Shops.Packages.clear();
        QList<TOrderInfo> orders;
        for (const QString& n : Numbers)
            orders << TFakeShops::Order(n);
        Shops.Packages[orders[0].shipment_id] = FirstPackage;
        FillOrderList(KShop, orders, &List);
        if (Restore)
            TShipRun::RestorePurchases(&List, Ledger, Shops);
    }
    // The fetch: the row of B1 (package B and C) and the row of D1, both
    // ticked; Restore as for FillRows.
    void Fetch(bool Restore) {
        FillRows({QStringLiteral("B1"), QStringLiteral("D1")},
                 {QStringLiteral("TB"), QStringLiteral("B1"), QStringLiteral("TC"),
                  QStringLiteral("C1")},
                 Restore);
        for (int i = 0; i < List.topLevelItemCount(); ++i)
            List.topLevelItem(i)->setCheckState(ordcol::Caption, Qt::Checked);
    }
    // The fetched row of B1 counts as not written (Loose), also after a
    // WriteHeld the file refused, until WriteHeld ties C's numbers; then
    // each of them leads to TiedTo (as Held gives it).
    void ExpectWriteHeldTies(const QString& Loose, const QString& TiedTo) {
        const QStringList loose = {Loose};
        EXPECT_EQ(TShipRun::Unwritten(&List, Ledger, Shops), loose);

        FailLedgerChanges(File());
        EXPECT_THROW(TShipRun::WriteHeld(&List, Ledger, Shops), EPurchaseLedgerError);
        EXPECT_EQ(TShipRun::Unwritten(&List, Ledger, Shops), loose);
        EXPECT_EQ(Held(Ledger, QStringLiteral("C1")), QString());

        LiftLedgerFaults(File());
        TShipRun::WriteHeld(&List, Ledger, Shops);
        EXPECT_TRUE(TShipRun::Unwritten(&List, Ledger, Shops).isEmpty());
        for (const char* n : {"TC", "C1"}) {
            EXPECT_EQ(Held(Ledger, QString::fromLatin1(n)), TiedTo) << n;
        }
    }
    // One press of 一键发货; the ledger's failure, if any.
    QString Run() {
        TShipRun run(&List, *Gift.Lipin, Shops);
        SetUpPlainRun(run, &Ledger);
        QString error;
        EXPECT_TRUE(run.Run(error)) << error.toStdString();
        return run.LedgerFailure();
    }
    QString Text(int Row, int Col) const { return List.topLevelItem(Row)->text(Col); }

    TGiftSiteFixture Gift;
    TFakeShops Shops;
    TPurchaseLedger Ledger;
    QTreeWidget List;
};

// A row read bought at the fetch lists C's numbers, which lead nowhere yet:
// it counts as not written (a fetch, a filter or closing would name it when
// the file refuses), until WriteHeld ties them.
TEST_F(ShipRunJoinedTrades, WriteHeldTiesTheNumbersOfARowReadBought) {
    Fetch(true);
    ASSERT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
    ASSERT_EQ(Text(0, ordcol::TrackingNo), QStringLiteral("YT1"));
    ExpectWriteHeldTies(QStringLiteral("店铺“店铺A” 订单 B1：圆通快递，单号 YT1"), KYt1);
    // Tied: nothing is left to write.
    FailLedgerChanges(File());
    EXPECT_NO_THROW(TShipRun::WriteHeld(&List, Ledger, Shops));
    LiftLedgerFaults(File());
    EXPECT_TRUE(Gift.Site.Purchases().isEmpty());
}

// A row the run itself finds bought (the fetch did not mark it): C's
// numbers lead to the parcel by the time the row is delivered.
TEST_F(ShipRunJoinedTrades, RowTheRunFindsBoughtIsTiedBeforeItsDelivery) {
    Fetch(false);
    QStringList atDelivery;
    Shops.Meanwhile = [&](int) { atDelivery << Held(Ledger, QStringLiteral("C1")); };
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(atDelivery, (QStringList{KYt1, KYt1}));
    ASSERT_EQ(Shops.Deliveries.size(), 2);
    EXPECT_EQ(Shops.Deliveries[0].Info.ordersn, QStringLiteral("B1"));
    EXPECT_EQ(Shops.Deliveries[0].Info.expnum, QStringLiteral("YT1"));
    EXPECT_EQ(Gift.Site.Purchases().size(), 1); // D1's
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("B1")), 0);
}

// The file refuses the tie: the run stops after the row, which keeps its
// parcel and is not delivered; nothing later is bought. Once the file takes
// changes again, the next press ties and delivers it.
TEST_F(ShipRunJoinedTrades, RefusedTieStopsTheRunWithTheParcelOnItsRow) {
    Fetch(false);
    FailLedgerChanges(File());
    EXPECT_TRUE(Run().startsWith(QStringLiteral("购买记录文件无法使用（")));
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Text(0, ordcol::Courier), QStringLiteral("圆通快递"));
    EXPECT_EQ(Text(0, ordcol::TrackingNo), QStringLiteral("YT1"));
    EXPECT_TRUE(TShipRun::HoldsPurchase(List.topLevelItem(0)));
    EXPECT_TRUE(Text(1, ordcol::Status).isEmpty());
    EXPECT_TRUE(Shops.Deliveries.isEmpty());
    EXPECT_TRUE(Gift.Site.Purchases().isEmpty());
    EXPECT_EQ(TShipRun::Unwritten(&List, Ledger, Shops).size(), 1);

    LiftLedgerFaults(File());
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(Held(Ledger, QStringLiteral("C1")), KYt1);
    ASSERT_EQ(Shops.Deliveries.size(), 2);
    EXPECT_EQ(Shops.Deliveries[0].Info.expnum, QStringLiteral("YT1"));
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("B1")), 0);
    EXPECT_EQ(Gift.Site.Purchases().size(), 1);
}

// The package A1/B1 whose purchase's outcome is unknown, listed again as the
// row of B1 with the trade C merged in.
class ShipRunJoinedUnknown : public ShipRunJoinedTrades {
  protected:
    void Purchase(TPurchaseLedger& L) override { LoseThePurchaseOfPackageAB(L); }
};

// The row reads unknown at the fetch and lists C's numbers, which lead
// nowhere yet: it counts as not written (a fetch, a filter or closing
// would name it when the file refuses) until WriteHeld ties them to the
// unknown purchase. C listed alone then reads unknown too.
TEST_F(ShipRunJoinedUnknown, WriteHeldTiesTheNumbersOfARowReadUnknown) {
    Fetch(true);
    ASSERT_EQ(Text(0, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
    ExpectWriteHeldTies(QStringLiteral("店铺“店铺A” 订单 B1：购买结果未知"), QStringLiteral("?"));
    EXPECT_EQ(Ledger.Unknowns().size(), 1);
}

// The seller leaves the row unticked and ships the other: the run writes
// what the rows hold before it buys, C's numbers included; the package
// then split apart, C's row reads unknown and the seller's "no" keeps it
// from being bought.
TEST_F(ShipRunJoinedUnknown, TradeMergedIntoAnUnknownPackageIsNotBoughtAlone) {
    Fetch(true);
    List.topLevelItem(0)->setCheckState(ordcol::Caption, Qt::Unchecked);
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(Gift.Site.Purchases().size(), 1); // D1's

    FillRows({QStringLiteral("C1")}, {QStringLiteral("TC"), QStringLiteral("C1")}, true);
    EXPECT_EQ(Text(0, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
    List.topLevelItem(0)->setCheckState(ordcol::Caption, Qt::Checked);
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("C1")), 0);
    EXPECT_EQ(Gift.Site.Purchases().size(), 1);
}

} // namespace
