// The purchase ledger and its file.
#include "clock.h"
#include "fake_shops.h"
#include "list_views.h"
#include "purchase_ledger.h"
#include "sqlite_base.h"
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QDateTime KNow(QDate(2026, 12, 12), QTime(10, 0));

class PurchaseLedger : public ::testing::Test {
  protected:
    void SetUp() override { TClock::SetInstance(&Clock); }
    void TearDown() override { TClock::SetInstance(nullptr); }

    QString File() const { return Dir.filePath(QStringLiteral("data/Purchases.db")); }
    // A ledger on File that collects what it reports.
    std::unique_ptr<TPurchaseLedger> Ledger(bool* Opened = nullptr) {
        auto l = std::make_unique<TPurchaseLedger>();
        l->OnError = [this, p = l.get()](TObject* Sender, const QString& Text) {
            EXPECT_EQ(Sender, p);
            Reports << Text;
        };
        const bool ok = l->Open(File());
        if (Opened)
            *Opened = ok;
        return l;
    }
    static QString Number(const TPurchaseLedger& L, const QString& Shop, const QString& Sn) {
        QString courier, number;
        return L.Find(Shop, Sn, courier, number) ? courier + u'/' + number : QString();
    }
    // The file's bytes (empty when it is no file).
    QByteArray Bytes() const {
        QFile f(File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Damage() {
        QFile f(File());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(File()).absolutePath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xA5'));
    }

    QTemporaryDir Dir;
    TFixedClock Clock{KNow};
    QStringList Reports;
};

TEST_F(PurchaseLedger, PurchasesSurviveANewLedgerOnTheSameFile) {
    bool opened = false;
    {
        auto l = Ledger(&opened);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(l->Persistent());
        l->Record(QStringLiteral("好物小店"), QStringLiteral("201212-01"),
                  QStringLiteral("圆通快递"), QStringLiteral("YT1001"));
        // Texts that would break a statement pasted together.
        l->Record(QStringLiteral("O'Brien's \"店\""), QStringLiteral("1'); drop table x;--"),
                  QStringLiteral("中通"), QStringLiteral("ZT'9"));
        // A later purchase of the same order replaces the earlier one.
        l->Record(QStringLiteral("好物小店"), QStringLiteral("201212-02"), QStringLiteral("中通"),
                  QStringLiteral("ZT1"));
        l->Record(QStringLiteral("好物小店"), QStringLiteral("201212-02"),
                  QStringLiteral("韵达快递"), QStringLiteral("YD2"));
    }
    auto again = Ledger(&opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(again->Count(), 3);
    EXPECT_EQ(Number(*again, QStringLiteral("好物小店"), QStringLiteral("201212-01")),
              QStringLiteral("圆通快递/YT1001"));
    EXPECT_EQ(
        Number(*again, QStringLiteral("O'Brien's \"店\""), QStringLiteral("1'); drop table x;--")),
        QStringLiteral("中通/ZT'9"));
    EXPECT_EQ(Number(*again, QStringLiteral("好物小店"), QStringLiteral("201212-02")),
              QStringLiteral("韵达快递/YD2"));
    // Shop and order number together name a purchase.
    EXPECT_TRUE(Number(*again, QStringLiteral("别的店"), QStringLiteral("201212-01")).isEmpty());
    EXPECT_TRUE(Reports.isEmpty());
}

// A purchase is known as long as its order can be listed again: the
// order-printing service lists the orders of the last 95 days.
TEST_F(PurchaseLedger, PurchasesAreKeptAsLongAsTheLongestFetchWindow) {
    {
        auto l = Ledger();
        l->Record(QStringLiteral("店"), QStringLiteral("old"), QStringLiteral("中通"),
                  QStringLiteral("1"));
        QString c, n;
        ASSERT_EQ(l->Claim(QStringLiteral("店"), QStringLiteral("lost"), false, c, n),
                  TPurchaseLedger::TClaim::Granted);
        Clock.Set(KNow.addDays(5));
        l->Record(QStringLiteral("店"), QStringLiteral("newer"), QStringLiteral("中通"),
                  QStringLiteral("2"));
    }
    for (int days : {31, 95, 96}) {
        SCOPED_TRACE(days);
        Clock.Set(KNow.addDays(days));
        auto l = Ledger();
        EXPECT_EQ(Number(*l, QStringLiteral("店"), QStringLiteral("old")),
                  QStringLiteral("中通/1"));
        EXPECT_TRUE(l->IsUnknown(QStringLiteral("店"), QStringLiteral("lost")));
        QString c, n;
        EXPECT_EQ(l->Claim(QStringLiteral("店"), QStringLiteral("old"), false, c, n),
                  TPurchaseLedger::TClaim::Bought);
        EXPECT_EQ(n, QStringLiteral("1"));
    }
    Clock.Set(KNow.addDays(TPurchaseLedger::KKeepDays + 1));
    auto l = Ledger();
    EXPECT_TRUE(Number(*l, QStringLiteral("店"), QStringLiteral("old")).isEmpty());
    EXPECT_FALSE(l->IsUnknown(QStringLiteral("店"), QStringLiteral("lost")));
    EXPECT_EQ(Number(*l, QStringLiteral("店"), QStringLiteral("newer")), QStringLiteral("中通/2"));
    // Dropped from the file too, not only skipped.
    Clock.Set(KNow);
    EXPECT_EQ(Ledger()->Count(), 1);
    EXPECT_TRUE(Ledger()->Unknowns().isEmpty());
}

// A purchase's way through the ledger: claimed before it leaves, then
// bought, withdrawn, or left unknown when its answer was lost.
TEST_F(PurchaseLedger, ClaimsLeaveAnUnknownPurchaseUntilItsOutcomeIsKnown) {
    using C = TPurchaseLedger::TClaim;
    const QString shop = QStringLiteral("店铺A");
    QString c, n;
    {
        auto l = Ledger();
        // Refused by the site: the claim is withdrawn, the order may be bought.
        ASSERT_EQ(l->Claim(shop, QStringLiteral("refused"), false, c, n), C::Granted);
        l->Release(shop, QStringLiteral("refused"));
        EXPECT_FALSE(l->IsUnknown(shop, QStringLiteral("refused")));
        // Bought: the claim becomes the purchase.
        ASSERT_EQ(l->Claim(shop, QStringLiteral("bought"), false, c, n), C::Granted);
        l->Record(shop, QStringLiteral("bought"), QStringLiteral("圆通快递"),
                  QStringLiteral("YT9"));
        EXPECT_FALSE(l->IsUnknown(shop, QStringLiteral("bought")));
        // The answer was lost: the claim stays, also for this ledger.
        ASSERT_EQ(l->Claim(shop, QStringLiteral("lost"), false, c, n), C::Granted);
        EXPECT_TRUE(l->IsUnknown(shop, QStringLiteral("lost")));
        EXPECT_EQ(l->Claim(shop, QStringLiteral("lost"), false, c, n), C::Unknown);
    }
    // After a restart.
    auto l = Ledger();
    EXPECT_EQ(l->Unknowns(), (QList<QPair<QString, QString>>{{shop, QStringLiteral("lost")}}));
    EXPECT_EQ(l->Claim(shop, QStringLiteral("refused"), false, c, n), C::Granted);
    EXPECT_EQ(l->Claim(shop, QStringLiteral("bought"), false, c, n), C::Bought);
    EXPECT_EQ(c + u'/' + n, QStringLiteral("圆通快递/YT9"));
    EXPECT_EQ(l->Claim(shop, QStringLiteral("lost"), false, c, n), C::Unknown);
    // Confirmed by the seller, the purchase goes out; refused this time, the
    // earlier one may still have gone through: the order stays unknown.
    ASSERT_EQ(l->Claim(shop, QStringLiteral("lost"), true, c, n), C::Granted);
    l->Release(shop, QStringLiteral("lost"));
    EXPECT_TRUE(l->IsUnknown(shop, QStringLiteral("lost")));
    // A purchase that succeeds replaces the unknown entry.
    ASSERT_EQ(l->Claim(shop, QStringLiteral("lost"), true, c, n), C::Granted);
    l->Record(shop, QStringLiteral("lost"), QStringLiteral("中通"), QStringLiteral("ZT1"));
    EXPECT_FALSE(l->IsUnknown(shop, QStringLiteral("lost")));
    EXPECT_EQ(l->Claim(shop, QStringLiteral("lost"), true, c, n), C::Bought);
    EXPECT_EQ(n, QStringLiteral("ZT1"));
}

// Two running copies of the program on one data folder: what one records
// or claims, the other sees at once.
TEST_F(PurchaseLedger, TwoLedgersOnOneFileSeeEachOthersPurchases) {
    using C = TPurchaseLedger::TClaim;
    auto first = Ledger();
    auto second = Ledger();
    const QString shop = QStringLiteral("店铺A");
    QString c, n;
    // One copy's purchase on its way keeps the other from buying the order.
    ASSERT_EQ(first->Claim(shop, QStringLiteral("A1"), false, c, n), C::Granted);
    EXPECT_EQ(second->Claim(shop, QStringLiteral("A1"), false, c, n), C::Unknown);
    // The other copy's Release does not withdraw a claim it did not make.
    second->Release(shop, QStringLiteral("A1"));
    EXPECT_TRUE(first->IsUnknown(shop, QStringLiteral("A1")));
    first->Record(shop, QStringLiteral("A1"), QStringLiteral("圆通快递"), QStringLiteral("YT1"));
    EXPECT_EQ(Number(*second, shop, QStringLiteral("A1")), QStringLiteral("圆通快递/YT1"));
    EXPECT_EQ(second->Claim(shop, QStringLiteral("A1"), true, c, n), C::Bought);
    EXPECT_EQ(n, QStringLiteral("YT1"));
    // A purchase refused at one copy frees the order for the other.
    ASSERT_EQ(first->Claim(shop, QStringLiteral("A2"), false, c, n), C::Granted);
    first->Release(shop, QStringLiteral("A2"));
    EXPECT_EQ(second->Claim(shop, QStringLiteral("A2"), false, c, n), C::Granted);
    // A lost answer at one copy is unknown at the other.
    EXPECT_TRUE(first->IsUnknown(shop, QStringLiteral("A2")));
    EXPECT_EQ(first->Count(), 1);
    EXPECT_EQ(second->Count(), 1);
}

// A file that cannot be used is reported once, in the seller's words; every
// operation that needs it then raises, so nothing is bought that could not
// be remembered, and the file is left as it was found.
TEST_F(PurchaseLedger, UnusableFileIsReportedOnceAndNothingCanBeClaimed) {
    const struct {
        const char* Name;
        std::function<void()> Make;
        QString Reason;
    } cases[] = {
        {"damaged", [this] { Damage(); }, QStringLiteral("文件已损坏")},
        {"a folder", [this] { QDir().mkpath(File()); }, QStringLiteral("无法打开文件")},
        {"another layout",
         [this] {
             QDir().mkpath(QFileInfo(File()).absolutePath());
             TOstrelSqlite db;
             db.SetDBFileName(File());
             db.DoSql(QStringLiteral("create table purchases(x text)"));
         },
         QStringLiteral("文件内容不是购买记录")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(QFileInfo(File()).absolutePath()).removeRecursively();
        Reports.clear();
        c.Make();
        const QByteArray before = Bytes();
        bool opened = true;
        auto l = Ledger(&opened);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(l->Persistent());
        ASSERT_EQ(Reports.size(), 1);
        EXPECT_TRUE(Reports[0].startsWith(QStringLiteral("购买记录文件无法使用（") +
                                          QDir::toNativeSeparators(File()) + u'：' + c.Reason))
            << Reports[0].toStdString();
        QString courier, number;
        try {
            l->Claim(QStringLiteral("店"), QStringLiteral("1"), false, courier, number);
            ADD_FAILURE() << "claimed without a file";
        } catch (const EPurchaseLedgerError& e) {
            EXPECT_TRUE(Reports[0].startsWith(e.Text())) << e.Text().toStdString();
        }
        EXPECT_THROW(l->Record(QStringLiteral("店"), QStringLiteral("1"), QStringLiteral("中通"),
                               QStringLiteral("Z1")),
                     EPurchaseLedgerError);
        EXPECT_THROW(l->Unknowns(), EPurchaseLedgerError);
        EXPECT_EQ(Reports.size(), 1);
        EXPECT_EQ(Bytes(), before);
    }
}

// The file fails after it was opened (its table gone): the purchase cannot
// be recorded, and the ledger says so by raising.
TEST_F(PurchaseLedger, WriteFailureRaisesTheReason) {
    bool opened = false;
    auto l = Ledger(&opened);
    ASSERT_TRUE(opened);
    {
        TOstrelSqlite db;
        db.SetDBFileName(File());
        db.DoSql(QStringLiteral("drop table purchases"));
    }
    try {
        l->Record(QStringLiteral("店"), QStringLiteral("1"), QStringLiteral("中通"),
                  QStringLiteral("Z1"));
        ADD_FAILURE() << "recorded into a file without its table";
    } catch (const EPurchaseLedgerError& e) {
        EXPECT_TRUE(e.Text().startsWith(QStringLiteral("购买记录文件无法使用（") +
                                        QDir::toNativeSeparators(File())))
            << e.Text().toStdString();
    }
    EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(PurchaseLedger, RestoreMarksHeldOrdersThatAreNotShipped) {
    auto l = Ledger();
    l->Record(QStringLiteral("店铺A"), QStringLiteral("A1"), QStringLiteral("圆通快递"),
              QStringLiteral("YT1"));
    l->Record(QStringLiteral("店铺A"), QStringLiteral("A2"), QStringLiteral("圆通快递"),
              QStringLiteral("YT2"));
    QTreeWidget list;
    SetupOrderList(&list);
    FillOrderList(QStringLiteral("店铺A"),
                  {TFakeShops::Order(QStringLiteral("A1")), TFakeShops::Order(QStringLiteral("A2")),
                   TFakeShops::Order(QStringLiteral("A3"))},
                  &list);
    list.topLevelItem(1)->setText(ordcol::Status, QStringLiteral("发货成功"));
    // A3's purchase lost its answer.
    QString c, n;
    ASSERT_EQ(l->Claim(QStringLiteral("店铺A"), QStringLiteral("A3"), false, c, n),
              TPurchaseLedger::TClaim::Granted);
    l->Restore(&list);
    EXPECT_EQ(list.topLevelItem(0)->text(ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(list.topLevelItem(0)->text(ordcol::Courier), QStringLiteral("圆通快递"));
    EXPECT_EQ(list.topLevelItem(0)->text(ordcol::TrackingNo), QStringLiteral("YT1"));
    EXPECT_EQ(list.topLevelItem(1)->text(ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_TRUE(list.topLevelItem(1)->text(ordcol::TrackingNo).isEmpty());
    EXPECT_EQ(list.topLevelItem(2)->text(ordcol::Status),
              QStringLiteral("上次购买结果未知，请到礼品网站核对"));
    EXPECT_TRUE(list.topLevelItem(2)->text(ordcol::TrackingNo).isEmpty());
}

} // namespace
