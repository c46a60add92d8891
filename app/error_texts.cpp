#include "error_texts.h"

#include "http_client.h"
#include "json.h"

namespace {

QString WithDetail(const QString& Text, const QString& Detail) {
    return Detail.isEmpty() ? Text : Text + QStringLiteral("（") + Detail + QStringLiteral("）");
}

} // namespace

QString SellerErrorText(const std::exception& E) {
    if (const auto* net = dynamic_cast<const ENetHTTPClientException*>(&E)) {
        const QString text = QStringLiteral("网络故障");
        // A platform may have put the seller's text in place of the detail.
        return WithDetail(text, net->Reason() == text ? QString() : net->Reason());
    }
    if (dynamic_cast<const EJsonError*>(&E))
        return WithDetail(QStringLiteral("服务应答无法读取"), QString::fromUtf8(E.what()));
    return QString::fromUtf8(E.what());
}
