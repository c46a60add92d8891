// The gift-site client and the purchase ledger read a purchase's courier and
// tracking number by one rule: a purchase the client takes for a parcel is
// one in the ledger's file too, with the same courier and number, and one it
// takes for no parcel (an unknown outcome) reads as unknown from the file.
#include "giftsite_client.h"
#include "giftsite_sim.h"
#include "json.h"
#include "purchase_ledger.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The client signed in to the simulated gift site, and a ledger in the same
// program folder.
class ParcelRule : public ::testing::Test {
  protected:
    void SetUp() override {
        Site.AddAccount(QStringLiteral("seller"), QStringLiteral("pw123"), 100000);
        Site.Start();
        Client = std::make_unique<TLipinWeb_Q42>(Dir.filePath(QStringLiteral("Appset.ini")));
        Client->SetDomain(Site.Domain());
        Client->Login(QStringLiteral("seller"), QStringLiteral("pw123"), {});
        ASSERT_TRUE(Client->Logined());
        ASSERT_TRUE(Ledger.Open(Dir.filePath(TPurchaseLedger::FileName())));
    }
    // The client buys for order OrderSn, the site buying and answering
    // Answer; the outcome the client reads, Res as it fills it.
    TBuyOutcome Buy(const QString& OrderSn, const QString& Answer, TResultInfo& Res) {
        Site.ClearFaults();
        Site.SetAnswer(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::BuyThenAnswer,
                       200, Answer, 1);
        TBuyInfo bi;
        bi.ordersn = OrderSn;
        bi.name = QStringLiteral("李四");
        bi.mobile = QStringLiteral("13900000002");
        bi.Address = QStringLiteral("广东省 深圳市 南山区 科技园");
        bi.goodsid = 11;
        TAddrInfo sender;
        sender.Name = QStringLiteral("王小二");
        return Client->ApiBuy(bi, sender, Res);
    }

    TSimGiftSite Site;
    QTemporaryDir Dir;
    std::unique_ptr<TLipinWeb_Q42> Client;
    TPurchaseLedger Ledger;
};

TEST_F(ParcelRule, ClientAndLedgerAgreeOnWhatIsAParcel) {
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
        // Characters that show nothing are blanks too: a zero-width space, a
        // byte-order mark, a word joiner, a control character.
        {"zero-width space as tracking number", QStringLiteral("圆通快递"),
         QStringLiteral("\u200b"), false},
        {"byte-order mark as courier", QStringLiteral("\ufeff"), QStringLiteral("YT1"), false},
        {"a control character as tracking number", QStringLiteral("圆通快递"),
         QStringLiteral("\u0000\u001c"), false},
        {"zeros between zero-width spaces", QStringLiteral("圆通快递"),
         QStringLiteral("\u200b00\u2060"), false},
        {"a parcel between invisible characters", QStringLiteral("\u2060圆通快递\u200b"),
         QStringLiteral("\ufeffYT880053\u200d"), true},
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
        const QString order = QStringLiteral("P%1").arg(++n);
        TResultInfo res;
        const TBuyOutcome outcome =
            Buy(order, QString::fromUtf8(QJsonDocument(answer).toJson()), res);
        EXPECT_EQ(outcome == TBuyOutcome::Bought, c.Parcel);
        EXPECT_EQ(outcome == TBuyOutcome::Unknown, !c.Parcel);

        // The ledger, reading what was written as it came.
        const int before = Ledger.Count();
        Ledger.Record(shop, order, c.Courier, c.Number);
        const TPurchaseLedger::TEntry e = Ledger.Lookup(shop, {order});
        EXPECT_EQ(e.State,
                  c.Parcel ? TPurchaseLedger::TState::Bought : TPurchaseLedger::TState::Unknown);
        EXPECT_EQ(Ledger.Count(), before + (c.Parcel ? 1 : 0));
        if (c.Parcel) {
            EXPECT_EQ(e.Courier, res.msg);
            EXPECT_EQ(e.Number, res.strcode);
            EXPECT_EQ(e.Courier, QStringLiteral("圆通快递"));
            EXPECT_FALSE(e.Number.contains(QChar(0x2003)));
            // Trimmed at both ends, whatever showed nothing there.
            EXPECT_TRUE(e.Number.startsWith(QStringLiteral("YT")));
            EXPECT_TRUE(e.Number.back().isDigit());
        }
    }
}

// What the program wrote into the ledger before it read a purchase's answer
// by this rule was the courier and tracking number as text, whatever their
// kind (false as "false", [] as "[]", 880000000777.0 as written). Such an
// entry reads from the file as the client now reads the answer it came
// from: a courier or number that was no text (or no whole number) is no
// parcel, and the order is never delivered with "false" as its number.
TEST_F(ParcelRule, WhatTheProgramOnceWroteForAnAnswerReadsAsTheClientReadsTheAnswer) {
    // The courier and the tracking number as JSON, and whether the client
    // reads them as a parcel.
    const struct {
        const char* Courier;
        const char* Number;
        bool Parcel;
    } cases[] = {
        {R"("圆通快递")", R"("YT880081")", true},
        {R"("圆通快递")", "880000000781", true},
        {R"("圆通快递")", "false", false},
        {R"("圆通快递")", "true", false},
        {R"("圆通快递")", "null", false},
        {R"("圆通快递")", "[]", false},
        {R"("圆通快递")", "{}", false},
        {R"("圆通快递")", R"(["YT880082"])", false},
        {R"("圆通快递")", R"({"sn":"YT880083"})", false},
        {R"("圆通快递")", "880000000784.0", false},
        {R"("圆通快递")", "8.80000000785e11", false},
        {R"("圆通快递")", "-880000000786", false},
        {R"("圆通快递")", "0", false},
        {R"("圆通快递")", R"("false")", false},
        {"false", R"("YT880087")", false},
        {"true", R"("YT880088")", false},
        {"0", R"("YT880089")", false},
        {"12", R"("YT880090")", false},
        {"{}", R"("YT880091")", false},
        {R"(["圆通快递"])", R"("YT880092")", false},
    };
    const QString shop = QStringLiteral("店");
    int n = 0;
    for (const auto& c : cases) {
        const QString answer =
            QStringLiteral(
                R"({"code":0,"msg":"购买成功","data":{"kuaidi_name":%1,"kuaidi_sn":%2}})")
                .arg(QString::fromUtf8(c.Courier), QString::fromUtf8(c.Number));
        SCOPED_TRACE(answer.toStdString());
        const QString order = QStringLiteral("W%1").arg(++n);
        TResultInfo res;
        const TBuyOutcome outcome = Buy(order, answer, res);
        EXPECT_EQ(outcome == TBuyOutcome::Bought, c.Parcel);
        EXPECT_EQ(outcome == TBuyOutcome::Unknown, !c.Parcel);

        // The entry as the earlier program wrote it: each member as text.
        const TJsonObject data = JsonParseObject(answer).value(QStringLiteral("data")).toObject();
        Ledger.Record(shop, order, JsonText(data, QStringLiteral("kuaidi_name")),
                      JsonText(data, QStringLiteral("kuaidi_sn")));
        const TPurchaseLedger::TEntry e = Ledger.Lookup(shop, {order});
        EXPECT_EQ(e.State,
                  c.Parcel ? TPurchaseLedger::TState::Bought : TPurchaseLedger::TState::Unknown);
        if (c.Parcel) {
            EXPECT_EQ(e.Courier, res.msg);
            EXPECT_EQ(e.Number, res.strcode);
        }
    }
}

} // namespace
