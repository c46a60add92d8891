// What a seller reads of an error that ends a command.
#include "error_texts.h"
#include "http_client.h"
#include "json.h"

#include <gtest/gtest.h>

// Each case raises one kind of error through the real code path (a client exception, a JSON parse
// of non-JSON, a lookup of a member missing from an empty object, a plain runtime_error) and
// checks the text SellerErrorText makes of it.
TEST(SellerErrorText, SaysEachKindOfErrorInTheSellersWords) {
    const struct {
        const char* Name;
        std::function<void()> Raise;
        QString Text;
    } cases[] = {
        {"transport failure with its detail",
         [] { throw ENetHTTPClientException(QStringLiteral("Empty reply from server")); },
         QStringLiteral("网络故障（Empty reply from server）")},
        // A platform that raised the seller's text already is not said twice.
        {"transport failure said already",
         [] { throw ENetHTTPClientException(QStringLiteral("网络故障")); },
         QStringLiteral("网络故障")},
        {"unreadable answer", [] { JsonParse(QStringLiteral("<html>")); },
         QStringLiteral("服务应答无法读取（应答不是JSON）")},
        {"missing member",
         [] { JsonObject(JsonParseObject(QStringLiteral("{}")), QStringLiteral("data")); },
         QStringLiteral("服务应答无法读取（缺少JSON对象：data）")},
        {"the program's own error", [] { throw std::runtime_error("请先登录店铺"); },
         QStringLiteral("请先登录店铺")},
    };
    for (const auto& c : cases) {
        try {
            c.Raise();
            // A case whose Raise returns normally is reported as a failure here instead of passing
            // silently.
            ADD_FAILURE() << c.Name << ": nothing raised";
        } catch (const std::exception& e) {
            // Catching std::exception means each raised type must derive from it; any other type
            // escapes the loop and fails the whole test.
            EXPECT_EQ(SellerErrorText(e), c.Text) << c.Name;
        }
    }
}
