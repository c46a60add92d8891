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
