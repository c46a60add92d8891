// Purchase answers of the gift site, after the site bought, that the client
// still reads as a parcel to deliver with, or as a refusal: a tracking number
// of 0 (what a PHP site writes for an integer column not filled yet), and a
// refusal code beside a parcel given as a list or beside the answer's data.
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

class GiftSiteReviewAnswers : public ::testing::Test {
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
    TBuyOutcome Buy(const char* Body, const QString& OrderSn, TResultInfo& Res) {
        Site.SetAnswer(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::BuyThenAnswer,
                       200, QString::fromUtf8(Body), 1);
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

// A tracking number of 0 is the site's "no number yet", not a parcel: read
// as bought, the shop is told the order shipped under number "0" and the
// parcel the site really bought is never delivered with.
TEST_F(GiftSiteReviewAnswers, DISABLED_TrackingNumberZeroIsNoPurchaseToDeliver) {
    const char* const bodies[] = {
        R"({"code":0,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":0}})",
        R"({"code":0,"msg":"购买成功","data":{"kuaidi_name":"圆通快递","kuaidi_sn":"0"}})",
    };
    int n = 0;
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        TResultInfo res;
        const QString sn = QStringLiteral("zero-%1").arg(++n);
        const TBuyOutcome outcome = Buy(body, sn, res);
        ASSERT_EQ(Site.PurchaseCount(sn), 1);
        EXPECT_EQ(outcome, TBuyOutcome::Unknown)
            << "courier \"" << res.msg.toStdString() << "\", number \"" << res.strcode.toStdString()
            << '"';
    }
}

// A refusal code beside a parcel the site names as a list, or beside a
// tracking number outside "data", names a parcel just as one inside "data"
// does: it does not surely say that nothing was bought.
TEST_F(GiftSiteReviewAnswers, DISABLED_RefusalCodeBesideAParcelElsewhereDoesNotFreeTheOrder) {
    const char* const bodies[] = {
        R"({"code":1,"msg":"重复提交","data":[{"kuaidi_name":"圆通快递","kuaidi_sn":"YT880011"}]})",
        R"({"code":1,"msg":"重复提交","kuaidi_name":"圆通快递","kuaidi_sn":"YT880012"})",
    };
    int n = 0;
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        TResultInfo res;
        const QString sn = QStringLiteral("listed-%1").arg(++n);
        const TBuyOutcome outcome = Buy(body, sn, res);
        ASSERT_EQ(Site.PurchaseCount(sn), 1);
        EXPECT_NE(outcome, TBuyOutcome::NotBought) << res.msg.toStdString();
    }
}

} // namespace
