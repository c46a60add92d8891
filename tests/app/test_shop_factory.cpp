// The login window's platform choice makes the manager of that platform.
#include "engine_test_util.h"
#include "merchant_backoffice.h"
#include "shop_factory.h"

#include <gtest/gtest.h>

TEST(ShopFactory, OfficialPinduoduoMakesTheMerchantBackOffice) {
    UseExtractedEngine();
    QString error;
    std::unique_ptr<TShopManagerBase> mgr = CreateShopManager(spf_PDD_MAIN, error);
    ASSERT_NE(mgr, nullptr) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_NE(dynamic_cast<TPDDShop_MAIN*>(mgr.get()), nullptr);
    EXPECT_EQ(mgr->Shoptype(), spf_PDD_MAIN);
    EXPECT_TRUE(mgr->OrderDecode());
    mgr.reset();
    FlushClosedViews();
}

// The platforms that decrypt the street address apart from the name and the
// phone say so, so that the run buys nothing for a receiver without it; the
// shipping assistant decrypts only the name and the phone.
TEST(ShopFactory, PlatformsSayWhetherTheyDecryptTheAddress) {
    UseExtractedEngine();
    const struct {
        TShopPlatform Platform;
        bool DecodesAddress;
    } cases[] = {{spf_PDD_DDDD, true}, {spf_TB_KDZS, false}, {spf_PDD_MAIN, true}};
    for (const auto& c : cases) {
        QString error;
        std::unique_ptr<TShopManagerBase> mgr = CreateShopManager(c.Platform, error);
        ASSERT_NE(mgr, nullptr) << error.toStdString();
        EXPECT_EQ(mgr->DecodesAddress(), c.DecodesAddress) << int(c.Platform);
    }
    FlushClosedViews();
}
