// The purchase ledger and its file.
#include "clock.h"
#include "earlier_ledger.h"
#include "http_client.h"
#include "ledger_faults.h"
#include "purchase_ledger.h"
#include "sqlite_base.h"
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <limits>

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

    // A file as the program wrote it before entries had days, numbers and
    // claims a state, with these purchases of shop "店" (order number,
    // courier, tracking number).
    void EarlierLayout(const QList<QStringList>& Purchases) {
        WriteEarlierLedger(File(), QStringLiteral("店"), Purchases, KNow.toSecsSinceEpoch() - 3600);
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
// order-printing service lists the orders of the last 95 days. Days are
// counted as the ledger is used, each date once.
TEST_F(PurchaseLedger, PurchasesAreKeptForAHundredDaysOfUse) {
    {
        auto l = Ledger();
        l->Record(QStringLiteral("店"), QStringLiteral("old"), QStringLiteral("中通"),
                  QStringLiteral("1"));
        QString c, n;
        ASSERT_EQ(l->Claim(QStringLiteral("店"), QStringLiteral("lost"), false, c, n),
                  TPurchaseLedger::TClaim::Granted);
        l->Unresolved(QStringLiteral("店"), QStringLiteral("lost"));
    }
    // Used every day (twice on some), for a hundred days.
    for (int day = 1; day <= TPurchaseLedger::KKeepDays; ++day) {
        Clock.Set(KNow.addDays(day));
        auto l = Ledger();
        if (day == 5)
            l->Record(QStringLiteral("店"), QStringLiteral("newer"), QStringLiteral("中通"),
                      QStringLiteral("2"));
        if (day == 31 || day == 96 || day == TPurchaseLedger::KKeepDays) {
            SCOPED_TRACE(day);
            Ledger();
            EXPECT_EQ(Number(*l, QStringLiteral("店"), QStringLiteral("old")),
                      QStringLiteral("中通/1"));
            EXPECT_TRUE(l->IsUnknown(QStringLiteral("店"), QStringLiteral("lost")));
            QString c, n;
            EXPECT_EQ(l->Claim(QStringLiteral("店"), QStringLiteral("old"), false, c, n),
                      TPurchaseLedger::TClaim::Bought);
            EXPECT_EQ(n, QStringLiteral("1"));
        }
    }
    Clock.Set(KNow.addDays(TPurchaseLedger::KKeepDays + 1));
    auto l = Ledger();
    EXPECT_TRUE(Number(*l, QStringLiteral("店"), QStringLiteral("old")).isEmpty());
    EXPECT_FALSE(l->IsUnknown(QStringLiteral("店"), QStringLiteral("lost")));
    EXPECT_EQ(Number(*l, QStringLiteral("店"), QStringLiteral("newer")), QStringLiteral("中通/2"));
    // Dropped from the file too, not only skipped.
    EXPECT_EQ(l->Count(), 1);
    EXPECT_TRUE(l->Unknowns().isEmpty());
}

// An order kept in both tables: a purchase without a parcel (as an earlier
// program wrote it) that the seller confirmed buying again, and whose new
// purchase's outcome is unknown. Once the old half is too old, the young
// half still holds every number of the order: a row under the merged
// package's other number is asked about, not bought.
TEST_F(PurchaseLedger, YoungerHalfOfAnOrderKeepsItsNumbersWhenTheOlderGoes) {
    const QString shop = QStringLiteral("店");
    const QStringList numbers = {QStringLiteral("A"), QStringLiteral("B")};
    Ledger()->Record(shop, numbers, QStringLiteral("中通"), QString());
    for (int day = 1; day <= TPurchaseLedger::KKeepDays + 10; ++day) {
        Clock.Set(KNow.addDays(day));
        auto l = Ledger();
        if (day == 50) {
            QString c, n;
            ASSERT_EQ(l->Claim(shop, numbers, true, c, n), TPurchaseLedger::TClaim::Granted);
            l->Unresolved(shop, numbers[0]);
        }
    }
    auto l = Ledger();
    for (const QString& n : numbers) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_EQ(l->Lookup(shop, {n}).State, TPurchaseLedger::TState::Unknown);
    }
}

// A clock that is or was wrong drops nothing: a year (or decades) ahead at
// one start, or months behind when the purchase was made and put right
// afterwards. Each road ends with ninety-six days of daily use after the
// purchase, the longest an order can be listed again.
TEST_F(PurchaseLedger, ClockThatIsOrWasWrongDropsNothing) {
    const QDateTime bought = KNow;
    const struct {
        const char* Name;
        QList<QDateTime> Before; // the ledger opened at these times first
        QDateTime At;            // the purchase recorded then
        QList<QDateTime> After;  // then opened at these
    } roads[] = {
        {"a year ahead at one start", {}, bought, {bought.addYears(1), bought.addDays(1)}},
        {"decades ahead, then put right",
         {},
         bought,
         {bought.addYears(40), bought.addYears(40), bought.addDays(2)}},
        {"months behind at the purchase",
         {bought.addDays(-1)},
         bought.addMonths(-6),
         {bought, bought.addDays(1)}},
        {"months behind since before the first use", {}, bought.addMonths(-6), {bought}},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.Name);
        QDir(QFileInfo(File()).absolutePath()).removeRecursively();
        for (const QDateTime& t : r.Before) {
            Clock.Set(t);
            Ledger();
        }
        Clock.Set(r.At);
        Ledger()->Record(QStringLiteral("店"), QStringLiteral("A1"), QStringLiteral("中通"),
                         QStringLiteral("Z1"));
        for (const QDateTime& t : r.After) {
            Clock.Set(t);
            EXPECT_EQ(Number(*Ledger(), QStringLiteral("店"), QStringLiteral("A1")),
                      QStringLiteral("中通/Z1"))
                << t.toString(Qt::ISODate).toStdString();
        }
        const QDateTime last = r.After.last() > bought ? r.After.last() : bought;
        for (int day = 1; day <= 96; ++day) {
            Clock.Set(last.addDays(day));
            Ledger();
        }
        EXPECT_EQ(Number(*Ledger(), QStringLiteral("店"), QStringLiteral("A1")),
                  QStringLiteral("中通/Z1"));
    }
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
        l->Unresolved(shop, QStringLiteral("lost"));
        // The program ends while a purchase is on its way.
        ASSERT_EQ(l->Claim(shop, QStringLiteral("crashed"), false, c, n), C::Granted);
    }
    // After a restart, a claim no outcome settled is a purchase on its way
    // for as long as one can take; then it is unknown.
    auto l = Ledger();
    EXPECT_EQ(l->Unknowns(), (QList<QPair<QString, QString>>{{shop, QStringLiteral("lost")},
                                                             {shop, QStringLiteral("crashed")}}));
    EXPECT_EQ(l->Claim(shop, QStringLiteral("crashed"), true, c, n), C::Buying);
    Clock.Set(KNow.addSecs(l->InProgressSeconds));
    EXPECT_EQ(l->Claim(shop, QStringLiteral("crashed"), false, c, n), C::Unknown);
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
    using S = TPurchaseLedger::TState;
    auto first = Ledger();
    auto second = Ledger();
    const QString shop = QStringLiteral("店铺A");
    QString c, n;
    // One copy's purchase on its way is neither bought nor offered as
    // unknown by the other, not even when the seller confirmed.
    ASSERT_EQ(first->Claim(shop, QStringLiteral("A1"), false, c, n), C::Granted);
    EXPECT_EQ(second->Claim(shop, QStringLiteral("A1"), false, c, n), C::Buying);
    EXPECT_EQ(second->Claim(shop, QStringLiteral("A1"), true, c, n), C::Buying);
    EXPECT_EQ(second->Lookup(shop, {QStringLiteral("A1")}).State, S::Buying);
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
    // A lost answer at one copy is unknown at the other, which may then
    // buy it once more when the seller confirms.
    second->Unresolved(shop, QStringLiteral("A2"));
    EXPECT_EQ(first->Lookup(shop, {QStringLiteral("A2")}).State, S::Unknown);
    EXPECT_EQ(first->Claim(shop, QStringLiteral("A2"), false, c, n), C::Unknown);
    EXPECT_EQ(first->Claim(shop, QStringLiteral("A2"), true, c, n), C::Granted);
    EXPECT_EQ(second->Claim(shop, QStringLiteral("A2"), true, c, n), C::Buying);
    EXPECT_EQ(first->Count(), 1);
    EXPECT_EQ(second->Count(), 1);
}

// A merged parcel comes back under another number once part of it shipped:
// its purchase and its unknown outcome are found under any of the numbers
// it was claimed with, and it stays one purchase.
TEST_F(PurchaseLedger, OrderIsFoundUnderEveryNumberItWasClaimedWith) {
    using C = TPurchaseLedger::TClaim;
    using S = TPurchaseLedger::TState;
    const QString shop = QStringLiteral("淘宝店");
    const QStringList parcel = {QStringLiteral("O1"), QStringLiteral("T1"), QStringLiteral("T2"),
                                QStringLiteral("O2")};
    QString c, n;
    {
        auto l = Ledger();
        ASSERT_EQ(l->Claim(shop, parcel, false, c, n), C::Granted);
        l->Record(shop, QStringLiteral("O1"), QStringLiteral("圆通快递"), QStringLiteral("YT7"));
        ASSERT_EQ(l->Claim(shop, {QStringLiteral("P1"), QStringLiteral("U1"), QStringLiteral("U2")},
                           false, c, n),
                  C::Granted);
        l->Unresolved(shop, QStringLiteral("P1"));
    }
    auto l = Ledger();
    const QList<TPurchaseLedger::TEntry> held =
        l->Lookup({{shop, {QStringLiteral("O2"), QStringLiteral("T2")}},
                   {shop, {QStringLiteral("U2")}},
                   {QStringLiteral("别的店"), {QStringLiteral("O2")}},
                   {shop, {QStringLiteral("O3")}}});
    ASSERT_EQ(held.size(), 4);
    EXPECT_EQ(held[0].State, S::Bought);
    EXPECT_EQ(held[0].Courier + u'/' + held[0].Number, QStringLiteral("圆通快递/YT7"));
    EXPECT_EQ(held[1].State, S::Unknown);
    EXPECT_EQ(held[2].State, S::None);
    EXPECT_EQ(held[3].State, S::None);
    // What is left of the parcel, listed under its own numbers and one new.
    EXPECT_EQ(l->Claim(shop, {QStringLiteral("O2"), QStringLiteral("T2"), QStringLiteral("O9")},
                       false, c, n),
              C::Bought);
    EXPECT_EQ(n, QStringLiteral("YT7"));
    EXPECT_EQ(l->Claim(shop, {QStringLiteral("U1")}, false, c, n), C::Unknown);
    // Confirmed again under another of its numbers, it is the same entry.
    ASSERT_EQ(l->Claim(shop, {QStringLiteral("U2")}, true, c, n), C::Granted);
    l->Record(shop, QStringLiteral("U2"), QStringLiteral("中通"), QStringLiteral("ZT2"));
    EXPECT_EQ(Number(*l, shop, QStringLiteral("P1")), QStringLiteral("中通/ZT2"));
    EXPECT_EQ(l->Count(), 2);
    EXPECT_TRUE(l->Unknowns().isEmpty());
}

// A row whose numbers reach two parcels (two orders bought apart, then
// listed as one package) reads the parcel of its own number, whichever
// number comes first in the file, as a claim of the row decides.
TEST_F(PurchaseLedger, RowReachingTwoParcelsReadsItsOwnNumbersParcel) {
    using C = TPurchaseLedger::TClaim;
    const QString shop = QStringLiteral("淘宝店");
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    auto l = Ledger();
    l->Record(shop, a, QStringLiteral("圆通快递"), QStringLiteral("YT1"));
    l->Record(shop, b, QStringLiteral("中通快递"), QStringLiteral("ZT2"));
    EXPECT_EQ(l->Lookup(shop, {a, b}).Number, QStringLiteral("YT1"));
    EXPECT_EQ(l->Lookup(shop, {b, a}).Number, QStringLiteral("ZT2"));
    QString c, n;
    EXPECT_EQ(l->Claim(shop, {a, b}, false, c, n), C::Bought);
    EXPECT_EQ(n, QStringLiteral("YT1"));
}

// A file written before purchases knew their days, numbers and whether a
// claim is on its way: its purchases are found, its claims are unknown.
TEST_F(PurchaseLedger, FileOfTheEarlierLayoutIsReadAndKept) {
    EarlierLayout({{QStringLiteral("A1"), QStringLiteral("中通"), QStringLiteral("Z1")}});
    {
        TOstrelSqlite db;
        db.SetDBFileName(File());
        db.DoSql(QStringLiteral("insert into unknown_purchases values('店', 'A2', ?, 'x/new')"),
                 {KNow.toSecsSinceEpoch()});
    }
    bool opened = false;
    auto l = Ledger(&opened);
    ASSERT_TRUE(opened) << Reports.join(u'\n').toStdString();
    EXPECT_EQ(Number(*l, QStringLiteral("店"), QStringLiteral("A1")), QStringLiteral("中通/Z1"));
    QString c, n;
    EXPECT_EQ(l->Claim(QStringLiteral("店"), QStringLiteral("A2"), false, c, n),
              TPurchaseLedger::TClaim::Unknown);
    EXPECT_EQ(l->Claim(QStringLiteral("店"), QStringLiteral("A3"), false, c, n),
              TPurchaseLedger::TClaim::Granted);
}

// The program once recorded a success without a parcel as bought. Such an
// entry is a purchase whose outcome is unknown: never delivered without a
// number, asked about before it is bought again.
TEST_F(PurchaseLedger, PurchaseWithoutAParcelIsUnknown) {
    using C = TPurchaseLedger::TClaim;
    using S = TPurchaseLedger::TState;
    const struct {
        const char* Name;
        QString Courier, Number;
    } cases[] = {
        {"no tracking number", QStringLiteral("中通"), QString()},
        {"a blank tracking number", QStringLiteral("中通"), QStringLiteral(" \t ")},
        {"tracking number 0", QStringLiteral("中通"), QStringLiteral("0")},
        {"tracking number 000", QStringLiteral("中通"), QStringLiteral("000")},
        {"no courier", QString(), QStringLiteral("ZT1")},
        {"a blank courier", QStringLiteral("\u3000 "), QStringLiteral("ZT1")},
        // What it wrote for a courier or number that was no text.
        {"tracking number false", QStringLiteral("中通"), QStringLiteral("false")},
        {"tracking number []", QStringLiteral("中通"), QStringLiteral("[]")},
        {"tracking number with a fraction", QStringLiteral("中通"),
         QStringLiteral("880000000777.0")},
        {"courier 0", QStringLiteral("0"), QStringLiteral("ZT1")},
        {"courier {}", QStringLiteral("{}"), QStringLiteral("ZT1")},
        {"a zero-width space as tracking number", QStringLiteral("中通"), QStringLiteral("\u200b")},
    };
    const qsizetype count = std::size(cases);
    QList<QStringList> purchases = {
        {QStringLiteral("A1"), QStringLiteral("中通"), QStringLiteral("Z1")}};
    for (qsizetype i = 0; i < count; ++i)
        purchases << QStringList{QStringLiteral("E%1").arg(i), cases[i].Courier, cases[i].Number};
    EarlierLayout(purchases);
    bool opened = false;
    auto l = Ledger(&opened);
    ASSERT_TRUE(opened) << Reports.join(u'\n').toStdString();
    auto other = Ledger();
    EXPECT_EQ(l->Count(), 1);
    const QString shop = QStringLiteral("店");
    for (qsizetype i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].Name);
        const QString sn = QStringLiteral("E%1").arg(i);
        EXPECT_EQ(l->Lookup(shop, {sn}).State, S::Unknown);
        EXPECT_TRUE(Number(*l, shop, sn).isEmpty());
        QString c, n;
        EXPECT_EQ(l->Claim(shop, sn, false, c, n), C::Unknown);
        // Confirmed, it is bought once more: on its way for the other copy,
        // then bought with its parcel.
        ASSERT_EQ(l->Claim(shop, sn, true, c, n), C::Granted);
        EXPECT_EQ(other->Claim(shop, sn, true, c, n), C::Buying);
        l->Record(shop, sn, QStringLiteral("圆通快递"), QStringLiteral("YT%1").arg(i));
        EXPECT_EQ(Number(*other, shop, sn), QStringLiteral("圆通快递/YT%1").arg(i));
    }
    EXPECT_EQ(Number(*l, shop, QStringLiteral("A1")), QStringLiteral("中通/Z1"));
    EXPECT_EQ(l->Count(), 1 + count);
    EXPECT_TRUE(l->Unknowns().isEmpty());
}

// Two trades, each with a purchase whose outcome is unknown (or bought),
// come back merged into one package. Once the package's purchase is
// decided (bought after a yes, or unknown), every number of the package
// leads to that one purchase: a later row under the other trade's number
// is that purchase and is not bought again.
TEST_F(PurchaseLedger, MergedPackageLeadsEveryNumberToItsDecidedPurchase) {
    using C = TPurchaseLedger::TClaim;
    using S = TPurchaseLedger::TState;
    const QString shop = QStringLiteral("淘宝店");
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    const QStringList package = {a, b};
    const QString yt = QStringLiteral("圆通快递/YT7");
    // Buys the package's own order A once more, confirmed, as the run does
    // (it records a purchase under the row's own number).
    const auto buyA = [&](TPurchaseLedger& L) {
        QString c, n;
        ASSERT_EQ(L.Claim(shop, {a}, true, c, n), C::Granted);
        L.Record(shop, a, QStringLiteral("圆通快递"), QStringLiteral("YT7"));
    };
    const struct {
        const char* Name;
        bool BBought; // B's trade was bought (else its outcome is unknown)
        std::function<void(TPurchaseLedger&)> Decide;
        QString Parcel; // the package's parcel in the end
    } roads[] = {
        {"bought after a yes, recorded under the row's own number", false,
         [&](TPurchaseLedger& L) {
             QString c, n;
             ASSERT_EQ(L.Claim(shop, package, true, c, n), C::Granted);
             L.Record(shop, a, QStringLiteral("圆通快递"), QStringLiteral("YT7"));
         },
         yt},
        {"bought after a yes, recorded under all its numbers", false,
         [&](TPurchaseLedger& L) {
             QString c, n;
             ASSERT_EQ(L.Claim(shop, package, true, c, n), C::Granted);
             L.Record(shop, package, QStringLiteral("圆通快递"), QStringLiteral("YT7"));
         },
         yt},
        {"unknown again after a yes, bought later under A", false,
         [&](TPurchaseLedger& L) {
             QString c, n;
             ASSERT_EQ(L.Claim(shop, package, true, c, n), C::Granted);
             L.Unresolved(shop, a);
             buyA(L);
         },
         yt},
        {"answered unknown, bought later under A", false,
         [&](TPurchaseLedger& L) {
             QString c, n;
             ASSERT_EQ(L.Claim(shop, package, false, c, n), C::Unknown);
             buyA(L);
         },
         yt},
        {"B's trade bought", true,
         [&](TPurchaseLedger& L) {
             QString c, n;
             ASSERT_EQ(L.Claim(shop, package, false, c, n), C::Bought);
             EXPECT_EQ(c + u'/' + n, QStringLiteral("中通/ZT2"));
         },
         QStringLiteral("中通/ZT2")},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.Name);
        QDir(QFileInfo(File()).absolutePath()).removeRecursively();
        {
            auto l = Ledger();
            QString c, n;
            ASSERT_EQ(l->Claim(shop, a, false, c, n), C::Granted);
            l->Unresolved(shop, a);
            ASSERT_EQ(l->Claim(shop, b, false, c, n), C::Granted);
            if (r.BBought)
                l->Record(shop, b, QStringLiteral("中通"), QStringLiteral("ZT2"));
            else
                l->Unresolved(shop, b);
            r.Decide(*l);
        }
        auto l = Ledger();
        for (const QString& sn : package) {
            SCOPED_TRACE(sn.toStdString());
            const TPurchaseLedger::TEntry e = l->Lookup(shop, {sn});
            EXPECT_EQ(e.State, S::Bought);
            EXPECT_EQ(e.Courier + u'/' + e.Number, r.Parcel);
            QString c, n;
            EXPECT_EQ(l->Claim(shop, {sn}, true, c, n), C::Bought);
        }
        EXPECT_EQ(l->Count(), 1);
        // The unknown entry no number leads to any more went.
        EXPECT_TRUE(l->Unknowns().isEmpty());
    }
}

// A claim stamped far from now (a damaged or hand-edited file) is no
// purchase on its way, whatever the stamp; one stamped now is.
TEST_F(PurchaseLedger, ClaimStampedFarFromNowIsNoPurchaseOnItsWay) {
    using S = TPurchaseLedger::TState;
    const qint64 now = KNow.toUTC().toSecsSinceEpoch();
    const struct {
        const char* Name;
        qint64 Since;
        S State;
    } cases[] = {
        {"the smallest stamp", std::numeric_limits<qint64>::min(), S::Unknown},
        {"the largest stamp", std::numeric_limits<qint64>::max(), S::Unknown},
        {"a year ago", now - 365 * 86400, S::Unknown},
        {"now", now, S::Buying},
    };
    auto l = Ledger();
    {
        TOstrelSqlite db;
        db.SetDBFileName(File());
        for (const auto& c : cases) {
            db.DoSql(QStringLiteral("insert into unknown_purchases(shop, ordersn, since, claim, "
                                    "inflight, day) values('店', ?1, ?2, ?1 || '/new', 1, 0)"),
                     {QString::fromUtf8(c.Name), c.Since});
            db.DoSql(QStringLiteral("insert into order_numbers values('店', ?1, ?1)"),
                     {QString::fromUtf8(c.Name)});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(l->Lookup(QStringLiteral("店"), {QString::fromUtf8(c.Name)}).State, c.State);
        QString courier, number;
        EXPECT_EQ(l->Claim(QStringLiteral("店"), QString::fromUtf8(c.Name), true, courier, number),
                  c.State == S::Buying ? TPurchaseLedger::TClaim::Buying
                                       : TPurchaseLedger::TClaim::Granted);
    }
}

// The file refused to settle this ledger's claims (a disk that filled up);
// the window opens the ledger again once the file takes changes. The claims
// are still this ledger's own: not another copy's purchases on their way,
// and settled as their purchases turn out.
TEST_F(PurchaseLedger, ReopenedLedgerStillKnowsItsOwnClaims) {
    using C = TPurchaseLedger::TClaim;
    using S = TPurchaseLedger::TState;
    const QString shop = QStringLiteral("店");
    const QString bought = QStringLiteral("bought"), lost = QStringLiteral("lost"),
                  refused = QStringLiteral("refused");
    auto l = Ledger();
    QString c, n;
    for (const QString& sn : {bought, lost, refused})
        ASSERT_EQ(l->Claim(shop, {sn, sn + QStringLiteral("-T")}, false, c, n), C::Granted);
    FailLedgerChanges(File());
    EXPECT_THROW(l->Record(shop, bought, QStringLiteral("中通"), QStringLiteral("Z1")),
                 EPurchaseLedgerError);
    for (const QString& sn : {bought, lost})
        EXPECT_THROW(l->Unresolved(shop, sn), EPurchaseLedgerError);
    EXPECT_THROW(l->Release(shop, refused), EPurchaseLedgerError);
    LiftLedgerFaults(File());

    ASSERT_TRUE(l->Open(File()));
    auto other = Ledger();
    for (const QString& sn : {bought, lost, refused}) {
        SCOPED_TRACE(sn.toStdString());
        EXPECT_EQ(l->Lookup(shop, {sn + QStringLiteral("-T")}).State, S::Unknown);
        EXPECT_EQ(l->Claim(shop, {sn}, false, c, n), C::Unknown);
        EXPECT_EQ(other->Lookup(shop, {sn}).State, S::Buying);
    }
    l->Record(shop, bought, QStringLiteral("中通"), QStringLiteral("Z1"));
    l->Unresolved(shop, lost);
    l->Release(shop, refused);
    EXPECT_EQ(Number(*other, shop, bought + QStringLiteral("-T")), QStringLiteral("中通/Z1"));
    EXPECT_EQ(other->Lookup(shop, {lost + QStringLiteral("-T")}).State, S::Unknown);
    EXPECT_EQ(other->Claim(shop, {refused + QStringLiteral("-T")}, false, c, n), C::Granted);
}

// A purchase request ends within the HTTP client's bound on the whole; a
// claim is taken for a purchase on its way at least that long.
TEST_F(PurchaseLedger, ClaimCountsAsOnItsWayLongerThanAPurchaseCanTake) {
    EXPECT_GT(TPurchaseLedger().InProgressSeconds * 1000, TNetHTTPClient().TotalTimeout);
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

// Bit flips in a page of an index of the order numbers leave entries that
// a full scan still reads but look-ups miss, or lead a number to another
// order's entry. Such a file is refused when it is opened, as a file that
// is no database is, and left as it was: a small ledger at every Open, a
// large one at the first Open on each date.
TEST_F(PurchaseLedger, FileWithADamagedIndexIsRefused) {
    const QString shop = QStringLiteral("店");
    {
        auto l = Ledger();
        for (int i = 0; i < 30; ++i) {
            const QString sn = QStringLiteral("O-%1").arg(i, 2, 10, QLatin1Char('0'));
            QString c, n;
            ASSERT_EQ(l->Claim(shop, {sn, QStringLiteral("T-%1").arg(i, 2, 10, QLatin1Char('0'))},
                               false, c, n),
                      TPurchaseLedger::TClaim::Granted);
            if (i % 3 == 0)
                l->Unresolved(shop, sn);
            else
                l->Record(shop, sn, QStringLiteral("中通"), QStringLiteral("ZT%1").arg(i));
        }
    }
    // Where the index's page starts in the file.
    const auto page = [this](const QString& Index) {
        TOstrelSqlite db;
        db.SetDBFileName(File());
        TOstrelSqliteQuery q;
        db.DoQuery(q,
                   QStringLiteral("select rootpage, (select page_size from pragma_page_size) as "
                                  "size from sqlite_master where name = ?"),
                   {Index});
        EXPECT_FALSE(q.Eof()) << Index.toStdString();
        return q.Eof() ? qint64(0)
                       : (q.FieldAsInt64(QStringLiteral("rootpage")) - 1) *
                             q.FieldAsInt64(QStringLiteral("size"));
    };
    const qint64 numbers = page(QStringLiteral("sqlite_autoindex_order_numbers_1"));
    const qint64 entries = page(QStringLiteral("order_numbers_entry"));
    ASSERT_GT(numbers, 0);
    ASSERT_GT(entries, 0);
    const QByteArray sound = Bytes();
    // A byte at Offset from where Text stands in the page at Start flipped by
    // Mask. Each index entry holds the shop, a number, then the row id.
    const struct {
        const char* Name;
        qint64 Start;
        QByteArray Text;
        int Offset;
        char Mask;
    } cases[] = {
        {"a number changed", numbers, "T-07", 2, 0x01},
        {"a number's case changed", numbers, "T-13", 0, 0x20},
        {"the row id beside a number", numbers, "T-20", 4, 0x01},
        {"the row id beside an entry", entries, "O-07", 4, 0x01},
        {"an entry changed", entries, "O-22", 3, 0x02},
    };
    for (const bool large : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(large ? "large ledger, the next date" : "small ledger");
            QByteArray bytes = sound;
            const qsizetype at = bytes.indexOf(c.Text, c.Start);
            ASSERT_GE(at, c.Start);
            ASSERT_LT(at, c.Start + 4096);
            bytes[at + c.Offset] = static_cast<char>(bytes[at + c.Offset] ^ c.Mask);
            {
                QFile f(File());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
            Reports.clear();
            Clock.Set(KNow);
            auto l = std::make_unique<TPurchaseLedger>();
            l->OnError = [this](TObject*, const QString& Text) { Reports << Text; };
            if (large) {
                // Checked today already: the check comes on the next date.
                l->CheckEveryOpenPages = 0;
                Clock.Set(KNow.addDays(1));
            }
            EXPECT_FALSE(l->Open(File()));
            EXPECT_FALSE(l->Persistent());
            ASSERT_EQ(Reports.size(), 1);
            EXPECT_TRUE(Reports[0].startsWith(QStringLiteral("购买记录文件无法使用（") +
                                              QDir::toNativeSeparators(File()) +
                                              QStringLiteral("：文件已损坏")))
                << Reports[0].toStdString();
            EXPECT_EQ(l->OpenFailure() + QStringLiteral("，为免重复购买，一键发货不会购买包裹"),
                      Reports[0]);
            EXPECT_EQ(Bytes(), bytes);
        }
    }
    // The sound file is used.
    QFile f(File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sound);
    f.close();
    bool opened = false;
    auto l = Ledger(&opened);
    EXPECT_TRUE(opened) << Reports.join(u'\n').toStdString();
    EXPECT_EQ(Number(*l, shop, QStringLiteral("T-20")), QStringLiteral("中通/ZT20"));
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

} // namespace
