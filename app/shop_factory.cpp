/*
 * Turns the platform chosen at login into its manager. Only spf_PDD_MAIN can fail to construct,
 * and its exception becomes a null result with the exit message in Error.
 */
#include "shop_factory.h"

#include "merchant_backoffice.h"
#include "printing_service.h"
#include "shipping_assistant.h"

#include <exception>

std::unique_ptr<TShopManagerBase> CreateShopManager(TShopPlatform Platform, QString& Error) {
    switch (Platform) {
    case spf_PDD_DDDD:
        return std::make_unique<TPDDShop_DUODUO>();
    case spf_TB_KDZS:
        return std::make_unique<TTBShop_KDZS>();
    case spf_PDD_MAIN:
        // Its token page needs the web engine and the token script.
        try {
            return std::make_unique<TPDDShop_MAIN>();
        } catch (const std::exception&) {
            Error = QStringLiteral("“拼多多（官方）”平台启动失败（网页组件或签名脚本无法加载）。"
                                   "程序将退出。");
            return nullptr;
        }
    }
    // Reached only when Platform holds a value that none of the three cases matches.
    Error = QStringLiteral("未知平台");
    return nullptr;
}
