#include "net_helpers.h"
#include "http_client.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

const QString KDefaultAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.0)");

} // namespace

QString GetMacAddress() {
    // Linux lists every adapter under /sys/class/net with its address.
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name == QLatin1String("lo"))
            continue;
        QFile f(net.filePath(name + QStringLiteral("/address")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(f.readAll()).trimmed();
        const QStringList bytes = text.split(u':');
        if (bytes.size() != 6 || text == QLatin1String("00:00:00:00:00:00"))
            continue;
        return bytes.join(u'-').toUpper();
    }
    return {};
}

QString HttpGetText(const QString& Url, const QString& UserAgent, int Mode) {
    if (Mode < 0 || Mode > 2)
        return {};
    const QUrl url(Url);
    if (Mode == 0 && (!url.isValid() || url.scheme().isEmpty()))
        throw ENetHTTPClientException(QStringLiteral("Invalid URL: ") + Url);
    TNetHTTPClient http;
    if (Mode != 0)
        http.UserAgent = UserAgent.isEmpty() ? KDefaultAgent : UserAgent;
    if (Mode == 1)
        http.ResponseTimeout = 5000;
    if (Mode == 2)
        http.SetCustomHeader(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
    if (Mode == 1)
        return http.Get(Url).ContentAsString();
    try {
        const THttpResponse r = http.Get(Url);
        return Mode == 2 ? QString::fromUtf8(r.Body) : r.ContentAsString();
    } catch (const std::exception&) {
        return {};
    }
}
