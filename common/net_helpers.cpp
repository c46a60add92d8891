/*
 * Fetches text over HTTP, reads a web server's time and finds this machine's hardware address.
 * HttpGetText picks one of four ways to fetch by Mode; mode 3 goes through the loader that
 * SetHttpGetTextDocumentLoader must have installed first. GetWebServerTime sends a HEAD request
 * and hands the Date header to ParseHttpDate, which gives the time in UTC+8. GetNetDateTime uses
 * the local clock when no usable date comes back. MacAddressOf does the adapter choice on plain
 * data, and GetMacAddress feeds it this machine's interfaces.
 */
#include "net_helpers.h"

#include "clock.h"
#include "format_settings.h"
#include "http_client.h"

#include <QAtomicPointer>
#include <QNetworkInterface>
#include <QStringList>
#include <QUrl>
#include <stdexcept>

namespace {

// Sent whenever a caller passes an empty agent, and always by GetWebServerTime.
const char* const KDefaultAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.0)";

// Null until a loader is installed; storeRelease in the setter pairs with loadAcquire in mode 3,
// so another thread sees the loader fully set.
QAtomicPointer<std::remove_pointer_t<THttpDocumentLoader>> GDocumentLoader;

bool IsHttpUrl(const QString& URL) {
    const QUrl u(URL, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

QString AgentOr(const QString& UserAgent) {
    return UserAgent.isEmpty() ? DefaultNetUserAgent() : UserAgent;
}

// A number made of digits only.
std::optional<int> Number(const QString& Piece) {
    // At most nine digits, so toInt cannot overflow: 999999999 still fits in an int.
    if (Piece.isEmpty() || Piece.size() > 9)
        return std::nullopt;
    for (const QChar c : Piece)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return Piece.toInt();
}

} // namespace

QString DefaultNetUserAgent() {
    return QString::fromLatin1(KDefaultAgent);
}

// Gives the first adapter that is not loopback and has six colon-separated bytes, each exactly two
// hex digits and not all zero, for example "00:1a:2b:3c:4d:5e" gives "00-1A-2B-3C-4D-5E"; gives
// empty text when no adapter qualifies.
QString MacAddressOf(const QList<TNetAdapter>& Adapters) {
    for (const TNetAdapter& a : Adapters) {
        if (a.Loopback)
            continue;
        const QStringList bytes = a.HardwareAddress.split(u':');
        if (bytes.size() != 6)
            continue;
        bool valid = true;
        bool zero = true;
        QStringList out;
        for (const QString& b : bytes) {
            bool ok = false;
            const int v = b.toInt(&ok, 16);
            valid = valid && ok && b.size() == 2;
            zero = zero && v == 0;
            out << b.toUpper();
        }
        if (valid && !zero)
            return out.join(u'-');
    }
    return {};
}

QString GetMacAddress() {
    QList<TNetAdapter> adapters;
    // An interface counts as loopback when either its type or its flag says so.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        adapters.append(
            {i.hardwareAddress(), i.type() == QNetworkInterface::Loopback ||
                                      i.flags().testFlag(QNetworkInterface::IsLoopBack)});
    return MacAddressOf(adapters);
}

void SetHttpGetTextDocumentLoader(THttpDocumentLoader Loader) {
    GDocumentLoader.storeRelease(Loader);
}

void HttpGetText(const QString& URL, const QString& UserAgent, quint8 Mode, QString& Text) {
    Text.clear();
    switch (Mode) {
    // A bad address raises; any client failure afterwards leaves Text empty.
    case 0: {
        // Opening the request fails on an address it cannot take; sending and
        // reading fail quietly.
        if (!IsHttpUrl(URL))
            throw ENetHTTPClientException(QStringLiteral("Invalid address: ") + URL);
        TNetHTTPClient client;
        try {
            Text = client.Get(URL).ContentAsString();
        } catch (const ENetHTTPClientException&) {
            Text.clear();
        }
        return;
    }
    // Client errors propagate; a status of 400 or more raises with a status line such as "HTTP/1.1
    // 404 Not Found".
    case 1: {
        TNetHTTPClient client;
        client.HandleRedirects = true;
        client.UserAgent = AgentOr(UserAgent);
        client.ResponseTimeout = 5000;
        const THttpResponse r = client.Get(URL);
        if (r.StatusCode >= 400)
            throw ENetHTTPClientException(
                QStringLiteral("HTTP/1.1 %1 %2").arg(r.StatusCode).arg(r.StatusText));
        Text = r.ContentAsString();
        return;
    }
    // A bad address returns empty text without raising; the body is decoded as UTF-8 whatever
    // charset the server names.
    case 2: {
        if (!IsHttpUrl(URL))
            return;
        TNetHTTPClient client;
        client.HandleRedirects = true;
        client.UserAgent = AgentOr(UserAgent);
        client.SetCustomHeader(QStringLiteral("Accept-Charset"),
                               QStringLiteral("ISO-8859-1,utf-8;q=0.7,*;q=0.7"));
        try {
            Text = QString::fromUtf8(client.Get(URL).Body);
        } catch (const ENetHTTPClientException&) {
            Text.clear();
        }
        return;
    }
    // Raises a logic error, not a network error, when no loader was installed.
    case 3: {
        const THttpDocumentLoader loader = GDocumentLoader.loadAcquire();
        if (!loader)
            throw std::logic_error("HttpGetText mode 3 needs the windowless loader installed");
        Text = loader(URL);
        return;
    }
    // Unknown modes leave Text empty.
    default:
        return;
    }
}

std::optional<QDateTime> ParseHttpDate(const QString& Text) {
    static const QStringList months = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    QStringList pieces;
    QString piece;
    // Comma, space and colon all split, so the pieces are weekday, day, month name, year, hour,
    // minute, second and zone; fewer than seven pieces gives no date.
    for (const QChar c : Text) {
        if (c == u',' || c == u' ' || c == u':') {
            if (!piece.isEmpty())
                pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    if (pieces.size() < 7)
        return std::nullopt;
    // indexOf gives -1 for an unknown name, so month becomes 0 and is refused below.
    const int month = static_cast<int>(months.indexOf(pieces[2].toLower())) + 1;
    const auto day = Number(pieces[1]);
    const auto year = Number(pieces[3]);
    const auto hour = Number(pieces[4]);
    const auto minute = Number(pieces[5]);
    const auto second = Number(pieces[6]);
    if (month == 0 || !day || !year || !hour || !minute || !second)
        return std::nullopt;
    // Numbers that name no date or time are the server's error, not a
    // missing header: they must not turn into the local clock unnoticed.
    // Digits only, so no year below 0; QDate knows no year 0.
    const QDate date(*year, month, *day);
    const QTime time(*hour, *minute, *second);
    // An out-of-range day or hour raises rather than giving no date.
    if (*year > 9999 || !date.isValid() || !time.isValid())
        throw EDateTimeError(QStringLiteral("服务器时间"), Text);
    // The server's GMT moved to UTC+8, whatever this machine's zone.
    return QDateTime(date, time, Qt::UTC).addSecs(8 * 3600);
}

QDateTime GetWebServerTime(const QString& URL, const QDateTime& Default) {
    TNetHTTPClient client;
    client.UserAgent = DefaultNetUserAgent();
    client.HandleRedirects = false;
    // Redirects are not followed, so the Date header comes from the server at URL itself.
    const THttpResponse r = client.Head(URL);
    const QString date = r.HeaderValue(QStringLiteral("Date"));
    // A missing or ill-formed header gives Default; only impossible numbers raise.
    if (date.isEmpty())
        return Default;
    return ParseHttpDate(date).value_or(Default);
}

QDateTime GetNetDateTime(const QString& URL) {
    // The local date and time are relabelled as UTC without conversion, so the fallback compares
    // like the server's shifted time.
    const QDateTime now = TClock::Instance().Now();
    return GetWebServerTime(URL, QDateTime(now.date(), now.time(), Qt::UTC));
}
