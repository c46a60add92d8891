#include "shop_factory.h"

#include "printing_service.h"
#include "shipping_assistant.h"

std::unique_ptr<TShopManagerBase> CreateShopManager(TShopPlatform Platform, QString& Error) {
    switch (Platform) {
    case spf_PDD_DDDD:
        return std::make_unique<TPDDShop_DUODUO>();
    case spf_TB_KDZS:
        return std::make_unique<TTBShop_KDZS>();
    case spf_PDD_MAIN:
        Error = QStringLiteral(
            "“拼多多（官方）”平台尚未提供，请选择“拼多多（多多打单）”。程序将退出。");
        return nullptr;
    }
    Error = QStringLiteral("未知平台");
    return nullptr;
}
