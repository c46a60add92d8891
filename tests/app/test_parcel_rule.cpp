// The gift-site client and the purchase ledger read a purchase's courier and
// tracking number by one rule: a purchase the client takes for a parcel is
// one in the ledger's file too, with the same courier and number, and one it
// takes for no parcel (an unknown outcome) reads as unknown from the file.
#include "giftsite_client.h"
#include "giftsite_sim.h"
#include "purchase_ledger.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ParcelRule, ClientAndLedgerAgreeOnWhatIsAParcel) {
    TSimGiftSite site;
    site.AddAccount(QStringLiteral("seller"), QStringLiteral("pw123"), 100000);
    site.Start();
    QTemporaryDir dir;
    TLipinWeb_Q42 client(dir.filePath(QStringLiteral("Appset.ini")));
    client.SetDomain(site.Domain());
    client.Login(QStringLiteral("seller"), QStringLiteral("pw123"), {});
    ASSERT_TRUE(client.Logined());
    TPurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(dir.filePath(TPurchaseLedger::FileName())));

    const struct {
        const char* Name;
        QString Courier, Number;
        bool Parcel; // the courier and number trimmed below, when true
    } cases[] = {
        {"ideographic space as courier", QStringLiteral("\u3000"), QStringLiteral("YT1"), false},
        {"no-break space as courier", QStringLiteral("\u00a0"), QStringLiteral("YT1"), false},
        {"em space as courier", QStringLiteral("\u2003"), QStringLiteral("YT1"), false},
        {"line separator as courier", QStringLiteral("\u2028"), QStringLiteral("YT1"), false},
        {"paragraph separator and tab as courier", QStringLiteral("\u2029\t"),
         QStringLiteral("YT1"), false},
        {"em space as tracking number", QStringLiteral("圆通快递"), QStringLiteral("\u2003"),
         false},
        {"zeros between separators", QStringLiteral("圆通快递"), QStringLiteral("\u2028 00\u3000"),
         false},
        {"a courier between em spaces", QStringLiteral("\u2003圆通快递\u2028"),
         QStringLiteral("\u00a0YT880051\u2003"), true},
        {"plain", QStringLiteral("圆通快递"), QStringLiteral("YT880052"), true},
    };
    const QString shop = QStringLiteral("店");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The client, reading the site's answer.
        const QJsonObject data{{QStringLiteral("kuaidi_name"), c.Courier},
                               {QStringLiteral("kuaidi_sn"), c.Number}};
        const QJsonObject answer{{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}};
        site.ClearFaults();
        site.SetAnswer(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::BuyThenAnswer,
                       200, QString::fromUtf8(QJsonDocument(answer).toJson()), 1);
        TBuyInfo bi;
        bi.ordersn = QStringLiteral("P%1").arg(++n);
        bi.name = QStringLiteral("李四");
        bi.mobile = QStringLiteral("13900000002");
        bi.Address = QStringLiteral("广东省 深圳市 南山区 科技园");
        bi.goodsid = 11;
        TAddrInfo sender;
        sender.Name = QStringLiteral("王小二");
        TResultInfo res;
        const TBuyOutcome outcome = client.ApiBuy(bi, sender, res);
        EXPECT_EQ(outcome == TBuyOutcome::Bought, c.Parcel);
        EXPECT_EQ(outcome == TBuyOutcome::Unknown, !c.Parcel);

        // The ledger, reading what was written as it came.
        const int before = ledger.Count();
        ledger.Record(shop, bi.ordersn, c.Courier, c.Number);
        const TPurchaseLedger::TEntry e = ledger.Lookup(shop, {bi.ordersn});
        EXPECT_EQ(e.State,
                  c.Parcel ? TPurchaseLedger::TState::Bought : TPurchaseLedger::TState::Unknown);
        EXPECT_EQ(ledger.Count(), before + (c.Parcel ? 1 : 0));
        if (c.Parcel) {
            EXPECT_EQ(e.Courier, res.msg);
            EXPECT_EQ(e.Number, res.strcode);
            EXPECT_EQ(e.Courier, QStringLiteral("圆通快递"));
            EXPECT_FALSE(e.Number.contains(QChar(0x2003)));
        }
    }
}

} // namespace
