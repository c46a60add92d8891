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

TEST_F(PurchaseLedger, EntriesOlderThanThirtyDaysAreDropped) {
    {
        auto l = Ledger();
        l->Record(QStringLiteral("店"), QStringLiteral("old"), QStringLiteral("中通"),
                  QStringLiteral("1"));
        Clock.Set(KNow.addDays(2));
        l->Record(QStringLiteral("店"), QStringLiteral("newer"), QStringLiteral("中通"),
                  QStringLiteral("2"));
    }
    Clock.Set(KNow.addDays(29));
    EXPECT_EQ(Ledger()->Count(), 2);
    Clock.Set(KNow.addDays(31));
    auto l = Ledger();
    EXPECT_TRUE(Number(*l, QStringLiteral("店"), QStringLiteral("old")).isEmpty());
    EXPECT_EQ(Number(*l, QStringLiteral("店"), QStringLiteral("newer")), QStringLiteral("中通/2"));
    // Dropped from the file too, not only skipped.
    Clock.Set(KNow);
    EXPECT_EQ(Ledger()->Count(), 1);
}

// A file that cannot be used is reported once; the ledger goes on in memory
// and leaves the file as it found it.
TEST_F(PurchaseLedger, UnusableFileIsReportedOnceAndTheLedgerGoesOnInMemory) {
    const struct {
        const char* Name;
        std::function<void()> Make;
    } cases[] = {
        {"damaged", [this] { Damage(); }},
        {"a folder", [this] { QDir().mkpath(File()); }},
        {"another layout",
         [this] {
             QDir().mkpath(QFileInfo(File()).absolutePath());
             TOstrelSqlite db;
             db.SetDBFileName(File());
             db.DoSql(QStringLiteral("create table purchases(x text)"));
         }},
    };
    for (const auto& c : cases) {
        QDir(QFileInfo(File()).absolutePath()).removeRecursively();
        Reports.clear();
        c.Make();
        const QByteArray before = Bytes();
        bool opened = true;
        auto l = Ledger(&opened);
        EXPECT_FALSE(opened) << c.Name;
        EXPECT_FALSE(l->Persistent()) << c.Name;
        ASSERT_EQ(Reports.size(), 1) << c.Name;
        EXPECT_TRUE(Reports[0].startsWith(QStringLiteral("购买记录文件无法使用"))) << c.Name;
        EXPECT_TRUE(Reports[0].contains(QDir::toNativeSeparators(File()))) << c.Name;
        l->Record(QStringLiteral("店"), QStringLiteral("1"), QStringLiteral("中通"),
                  QStringLiteral("Z1"));
        EXPECT_EQ(Number(*l, QStringLiteral("店"), QStringLiteral("1")), QStringLiteral("中通/Z1"))
            << c.Name;
        EXPECT_EQ(Reports.size(), 1) << c.Name;
        EXPECT_EQ(Bytes(), before) << c.Name;
    }
}

// The file fails after it was opened (its table gone): the purchase stays in
// memory, the failure is reported once and the file is not used again.
TEST_F(PurchaseLedger, WriteFailureIsReportedOnce) {
    bool opened = false;
    auto l = Ledger(&opened);
    ASSERT_TRUE(opened);
    {
        TOstrelSqlite db;
        db.SetDBFileName(File());
        db.DoSql(QStringLiteral("drop table purchases"));
    }
    for (const char* sn : {"1", "2"})
        l->Record(QStringLiteral("店"), QString::fromLatin1(sn), QStringLiteral("中通"),
                  QStringLiteral("Z") + QString::fromLatin1(sn));
    EXPECT_EQ(Reports.size(), 1);
    EXPECT_FALSE(l->Persistent());
    EXPECT_EQ(l->Count(), 2);
    EXPECT_EQ(Number(*l, QStringLiteral("店"), QStringLiteral("2")), QStringLiteral("中通/Z2"));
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
    l->Restore(&list);
    EXPECT_EQ(list.topLevelItem(0)->text(ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(list.topLevelItem(0)->text(ordcol::Courier), QStringLiteral("圆通快递"));
    EXPECT_EQ(list.topLevelItem(0)->text(ordcol::TrackingNo), QStringLiteral("YT1"));
    EXPECT_EQ(list.topLevelItem(1)->text(ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_TRUE(list.topLevelItem(1)->text(ordcol::TrackingNo).isEmpty());
    EXPECT_TRUE(list.topLevelItem(2)->text(ordcol::Status).isEmpty());
}

} // namespace
