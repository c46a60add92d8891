// Purchase answers of the gift site that are well-formed JSON but odd: a
// tracking number that is no text or whole number (what a PHP site writes
// for "nothing": false, [], {}, 0; a number kept as a float), and a refusal
// code beside a courier and tracking number. The site bought in each case.
// None of them gives a number a parcel can be delivered with, and none
// surely says that nothing was bought.
#include "giftsite_client.h"
#include "giftsite_sim.h"
#include "test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

[[maybe_unused]] static void PrintTo(TBuyOutcome O, std::ostream* Os) {
    *Os << (O == TBuyOutcome::Bought      ? "Bought"
            : O == TBuyOutcome::NotBought ? "NotBought"
                                          : "Unknown");
}

namespace {

class GiftSiteOddAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        Site.AddAccount(QStringLiteral("seller"), QStringLiteral("pw123"), 100000);
        Site.AddProduct({11,
                         QStringLiteral("圆通快递(通用)"),
                         QStringLiteral("圆通快递"),
                         250,
                         {},
                         true,
                         true});
        Site.Start();
        Client = std::make_unique<TLipinWeb_Q42>(Dir.filePath(QStringLiteral("Appset.ini")));
        Client->SetDomain(Site.Domain());
        Client->Login(QStringLiteral("seller"), QStringLiteral("pw123"), {});
        ASSERT_TRUE(Client->Logined());
    }
    // One purchase whose answer, after the site bought, is Body.
    TBuyOutcome Buy(const QString& Body, const QString& OrderSn, TResultInfo& Res) {
        Site.SetAnswer(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::BuyThenAnswer,
                       200, Body, 1);
        TBuyInfo b;
        b.ordersn = OrderSn;
        b.name = QStringLiteral("李四");
        b.mobile = QStringLiteral("13900000002");
        b.Address = QStringLiteral("广东省 深圳市 南山区 科技园");
        b.goodsid = 11;
        TAddrInfo s;
        s.Name = QStringLiteral("王小二");
        s.Tel = QStringLiteral("13800000001");
        s.Province = QStringLiteral("浙江省");
        s.city = QStringLiteral("杭州市");
        s.area = QStringLiteral("西湖区");
        s.Addrs = QStringLiteral("文三路88号");
        return Client->ApiBuy(b, s, Res);
    }

    QTemporaryDir Dir;
    TSimGiftSite Site;
    std::unique_ptr<TLipinWeb_Q42> Client;
};

// A "success" whose tracking number (or courier) is no text: the row would
// read "购买成功" and the shop be told that the parcel's number is "false"
// or "[]"; the parcel really bought would be lost behind it.
TEST_F(GiftSiteOddAnswers, TrackingNumberThatIsNoTextIsNoPurchaseToDeliver) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"number false", R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":false}})"},
        {"number true", R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":true}})"},
        {"number []", R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":[]}})"},
        {"number {}", R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":{}}})"},
        {"number as float",
         R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":880000000777.0}})"},
        {"number in exponent form",
         R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":8.80000000777e11}})"},
        {"courier false", R"({"code":0,"data":{"kuaidi_name":false,"kuaidi_sn":"YT1"}})"},
        // 0 is what a site writes for a number column not filled yet.
        {"number 0", R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":0}})"},
        {"number \"0\"", R"({"code":0,"data":{"kuaidi_name":"圆通快递","kuaidi_sn":"0"}})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TResultInfo res;
        const QString sn = QStringLiteral("odd-%1").arg(++n);
        const TBuyOutcome outcome = Buy(QString::fromUtf8(c.body), sn, res);
        ASSERT_EQ(Site.PurchaseCount(sn), 1);
        EXPECT_EQ(outcome, TBuyOutcome::Unknown)
            << "courier \"" << res.msg.toStdString() << "\", number \"" << res.strcode.toStdString()
            << '"';
        EXPECT_FALSE(res.success);
    }
}

// A refusal code beside the courier and tracking number of a parcel (in
// "data", in a list there, or beside it): the answer names a parcel, so it does not surely say that
// nothing was bought; freeing the order lets the next run buy it a second time.
TEST_F(GiftSiteOddAnswers, RefusalCodeBesideATrackingNumberDoesNotFreeTheOrder) {
    const char* const bodies[] = {
        R"({"code":1,"msg":"余额不足提醒","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880001"}})",
        R"({"code":200,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880002"}})",
        // A parcel named in a list, or beside "data".
        R"({"code":1,"msg":"重复提交","data":[{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880011"}]})",
        R"({"code":1,"msg":"重复提交","kuaidi_name":"圆通快递","kuaidi_sn":"YT880012"})",
    };
    int n = 0;
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        TResultInfo res;
        const QString sn = QStringLiteral("coded-%1").arg(++n);
        const TBuyOutcome outcome = Buy(QString::fromUtf8(body), sn, res);
        ASSERT_EQ(Site.PurchaseCount(sn), 1);
        EXPECT_NE(outcome, TBuyOutcome::NotBought) << res.msg.toStdString();
    }
}

} // namespace
