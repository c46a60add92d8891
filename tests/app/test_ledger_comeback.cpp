// What the window knows of a purchase and the ledger's file does not: a
// parcel the file could not record (it failed right after the site bought),
// or a whole file that went away while the window was open. The rows still
// hold their parcels and unknown outcomes; once the file works (again, or
// anew), the ledger must learn them, or after a restart the order reads
// "unknown" or nothing at all and is bought a second time.
#include "fake_shops.h"
#include "giftsite_fixture.h"
#include "ledger_faults.h"
#include "list_views.h"
#include "plain_run.h"
#include "purchase_ledger.h"
#include "ship_run.h"
#include "test_util.h"

#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString KShop = QStringLiteral("店铺A");
const QString KRef = QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长甲 13700000001");
const QString KExpired = QStringLiteral("店铺登录已失效");

class LedgerComeback : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Ledger.Open(File()));
        SetupOrderList(&List);
        Shops.Add(TFakeShops::Shop(KShop, KRef));
        Fetch();
    }
    QString File() const { return Gift.Dir.filePath(TPurchaseLedger::FileName()); }
    // The shop's one waiting order A1, ticked, as a fetch lists it.
    void Fetch() {
        List.clear();
        FillOrderList(KShop, {TFakeShops::Order(QStringLiteral("A1"))}, &List);
        TShipRun::RestorePurchases(&List, Ledger, Shops);
        List.topLevelItem(0)->setCheckState(ordcol::Caption, Qt::Checked);
    }
    // One press of the button: a ledger that failed the last run is opened
    // again first, as the window does.
    void Press() {
        if (Failed) {
            ASSERT_TRUE(Ledger.Open(Ledger.File()));
        }
        TShipRun run(&List, *Gift.Lipin, Shops);
        SetUpPlainRun(run, &Ledger);
        run.ConfirmAgain = [this](const QString&) { return Again; };
        Finished = run.Run(Error);
        Failed = !run.LedgerFailure().isEmpty();
    }
    QString Text(int Col) const { return List.topLevelItem(0)->text(Col); }

    TGiftSiteFixture Gift;
    TFakeShops Shops;
    TPurchaseLedger Ledger;
    QTreeWidget List;
    bool Failed = false;
    bool Finished = false;
    QString Error;
    bool Again = false;
};

} // namespace

TEST_F(LedgerComeback, PurchaseHeldOnItsRowIsRecordedOnceTheFileWorksAgain) {
    // The site buys, the file takes no purchase, the shop's sign-in ran out.
    FailLedgerInserts(File(), QStringLiteral("purchases"));
    Shops.DeliverAnswer[QStringLiteral("A1")] = KExpired;
    Press();
    ASSERT_TRUE(Finished) << Error.toStdString();
    ASSERT_TRUE(Failed);
    ASSERT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    const QString number = Gift.Site.Purchases()[0].TrackingNo;
    ASSERT_EQ(Text(ordcol::TrackingNo), number);

    // The seller mends the file and presses again: the row is delivered with
    // its parcel (the shop still refuses).
    {
        TOstrelSqlite db;
        db.SetDBFileName(File());
        db.DoSql(QStringLiteral("drop trigger full_purchases"));
    }
    Press();
    ASSERT_TRUE(Finished) << Error.toStdString();
    ASSERT_FALSE(Failed);
    ASSERT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    ASSERT_EQ(Text(ordcol::TrackingNo), number);

    // A restart, the shop signed in again, a fetch.
    ASSERT_TRUE(Ledger.Open(Ledger.File()));
    Shops.DeliverAnswer.clear();
    Fetch();
    EXPECT_EQ(Text(ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Text(ordcol::TrackingNo), number);
    // The seller, asked whether to buy an order "whose outcome is unknown"
    // again, says yes: the parcel already bought must be the one delivered.
    Again = true;
    Press();
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    EXPECT_EQ(Shops.Deliveries.last().Info.expnum, number);
}

// The ledger's file goes away while the window is open (a clean-up tool, the
// seller tidying the data folder). The next press stops, the one after makes
// the file anew, empty. An order whose purchase answer was lost in this very
// window (its row says the outcome is unknown) is then bought again without
// the seller being asked.
TEST_F(LedgerComeback, FileMadeAnewDoesNotFreeAnOrderWhoseOutcomeTheWindowShowsUnknown) {
    Gift.Site.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::LoseAnswer, {},
                       1);
    Press();
    ASSERT_TRUE(Finished) << Error.toStdString();
    ASSERT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    ASSERT_EQ(Text(ordcol::Status), QStringLiteral("网络故障（购买结果未知，请到礼品网站核对）"));

    ASSERT_TRUE(QFile::remove(File()));
    Press();
    ASSERT_TRUE(Failed);
    ASSERT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);

    // The seller is asked nothing (or says no): the order is not bought.
    Press();
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1)
        << Text(ordcol::Status).toStdString();
}

// The same for a parcel bought in this window whose delivery failed: the row
// keeps it and is delivered with it, and no run touches the file that went
// away (a row holding a parcel is not looked up). At the restart the file is
// made anew without the parcel, and the order is bought a second time
// without a question.
TEST_F(LedgerComeback, FileMadeAnewLearnsTheParcelsItsRowsHold) {
    Shops.DeliverAnswer[QStringLiteral("A1")] = KExpired;
    Press();
    ASSERT_TRUE(Finished) << Error.toStdString();
    ASSERT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    const QString number = Gift.Site.Purchases()[0].TrackingNo;

    // The file goes away; the seller presses twice more (the shop still
    // refuses): the row is delivered with its parcel each time.
    ASSERT_TRUE(QFile::remove(File()));
    Press();
    Press();
    ASSERT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    ASSERT_EQ(Shops.Deliveries.last().Info.expnum, number);

    // A restart, the shop signed in again, a fetch, a press.
    ASSERT_TRUE(Ledger.Open(Ledger.File()));
    Shops.DeliverAnswer.clear();
    Fetch();
    EXPECT_EQ(Text(ordcol::TrackingNo), number);
    Press();
    EXPECT_EQ(Gift.Site.PurchaseCount(QStringLiteral("A1")), 1);
    EXPECT_EQ(Shops.Deliveries.last().Info.expnum, number);
}
