// How the shipping-assistant manager reads the service's answers: a JSON
// root object whose "result" is 100 on success.
#pragma once

#include "http_client.h"
#include "json.h"

#include <QString>

namespace kdzs {

// "host[:port]" of an origin setting.
QString AuthorityOf(const QString& Origin);
// The service's API origin ("kdzs_api").
QString ApiOrigin();
// The answer's JSON root; an answer that is no JSON object raises the
// seller's text "快递助手返回的数据无法识别".
TJsonObject ReadRoot(const THttpResponse& r);
// The same, or an empty object when the answer is not JSON.
TJsonObject TryRoot(const THttpResponse& r);
// "result" is 100 (and "data" is present when NeedData).
bool Succeeded(const TJsonObject& Root, bool NeedData);

// Runs Operation; a transport failure rises with the seller's text
// "网络故障" instead of the transfer library's own.
template <typename F> void WithNetworkText(F&& Operation) {
    try {
        Operation();
    } catch (const ENetHTTPClientException&) {
        throw ENetHTTPClientException(QStringLiteral("网络故障"));
    }
}

} // namespace kdzs
