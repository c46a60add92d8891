#include "http_client.h"
#include "text_codec.h"
#include "text_helpers.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <curl/curl.h>
#include <mutex>

ENetHTTPClientException::ENetHTTPClientException(const QString& reason, TNetFailure failure,
                                                 bool RequestSent)
    : std::runtime_error(reason.toStdString()), FReason(reason), FFailure(failure),
      FRequestSent(RequestSent) {}

QString FaultText(const std::exception& E, const QString& Unknown) {
    const auto* net = dynamic_cast<const ENetHTTPClientException*>(&E);
    if (net && !net->RequestSent())
        return QStringLiteral("网络故障");
    return Unknown;
}

// ---------------------------------------------------------------- cookies

namespace {

QString HeaderIn(const QList<THttpHeader>& Headers, const QString& Name) {
    for (const THttpHeader& h : Headers)
        if (h.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return h.Value;
    return {};
}

QDateTime ParseCookieDate(const QString& Text) {
    // "Wdy, DD Mon YYYY HH:MM:SS GMT" and its dash variants.
    QString t = Text.trimmed();
    const int comma = t.indexOf(u',');
    if (comma >= 0)
        t = t.mid(comma + 1).trimmed();
    t.replace(u'-', u' ');
    if (t.endsWith(QLatin1String(" GMT"), Qt::CaseInsensitive) ||
        t.endsWith(QLatin1String(" UTC"), Qt::CaseInsensitive))
        t.chop(4);
    QDateTime d = QLocale::c().toDateTime(t, QStringLiteral("dd MMM yyyy HH:mm:ss"));
    if (!d.isValid())
        d = QLocale::c().toDateTime(t, QStringLiteral("d MMM yyyy HH:mm:ss"));
    if (!d.isValid())
        d = QLocale::c().toDateTime(t, QStringLiteral("dd MMM yy HH:mm:ss"));
    if (d.isValid())
        d.setTimeSpec(Qt::UTC);
    return d;
}

} // namespace

void TCookieManager::AddServerCookie(const QString& SetCookieText, const QUrl& Url) {
    const QStringList parts = SetCookieText.split(u';');
    TCookie c;
    const QString first = parts.value(0);
    const int eq = first.indexOf(u'=');
    if (eq >= 0) {
        c.Name = first.left(eq).trimmed();
        c.Value = first.mid(eq + 1).trimmed();
    } else {
        c.Value = first.trimmed();
    }
    c.Domain = Url.host().isEmpty() ? QString() : QStringLiteral(".") + Url.host();
    c.Path = QStringLiteral("/");
    bool expired = false;
    for (int i = 1; i < parts.size(); ++i) {
        const QString attr = parts[i].trimmed();
        const int aeq = attr.indexOf(u'=');
        const QString key = (aeq >= 0 ? attr.left(aeq) : attr).trimmed().toLower();
        const QString val = aeq >= 0 ? attr.mid(aeq + 1).trimmed() : QString();
        if (key == u"path" && !val.isEmpty()) {
            c.Path = val;
        } else if (key == u"domain" && !val.isEmpty()) {
            c.Domain = val.startsWith(u'.') ? val : QStringLiteral(".") + val;
        } else if (key == u"secure") {
            c.Secure = true;
        } else if (key == u"httponly") {
            c.HttpOnly = true;
        } else if (key == u"max-age") {
            bool ok = false;
            const qint64 secs = val.toLongLong(&ok);
            if (ok) {
                c.Expires = QDateTime::currentDateTimeUtc().addSecs(secs);
                expired = secs <= 0;
            }
        } else if (key == u"expires" && !c.Expires.isValid()) {
            const QDateTime d = ParseCookieDate(val);
            if (d.isValid()) {
                c.Expires = d;
                expired = d <= QDateTime::currentDateTimeUtc();
            }
        }
    }
    if (expired) {
        FCookies.removeIf([&](const TCookie& h) {
            return h.Name.compare(c.Name, Qt::CaseInsensitive) == 0 &&
                   h.Domain.compare(c.Domain, Qt::CaseInsensitive) == 0 &&
                   h.Path.compare(c.Path, Qt::CaseInsensitive) == 0;
        });
        return;
    }
    AddCookie(c);
}

void TCookieManager::AddCookie(const TCookie& Cookie) {
    for (TCookie& h : FCookies) {
        if (h.Name.compare(Cookie.Name, Qt::CaseInsensitive) == 0 &&
            h.Domain.compare(Cookie.Domain, Qt::CaseInsensitive) == 0 &&
            h.Path.compare(Cookie.Path, Qt::CaseInsensitive) == 0) {
            h = Cookie;
            return;
        }
    }
    FCookies.append(Cookie);
}

QString TCookieManager::CookieHeader(const QUrl& Url) const {
    const bool https = Url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList pairs;
    for (const TCookie& c : FCookies) {
        if (c.Name.isEmpty())
            continue; // a piece without a name is kept but never sent
        if (c.Secure && !https)
            continue;
        if (c.Expires.isValid() && c.Expires <= now)
            continue;
        pairs << c.Name + u'=' + c.Value;
    }
    return pairs.join(QStringLiteral("; "));
}

// ---------------------------------------------------------------- forms

void TMultipartFormData::AddField(const QString& Name, const QString& Value) {
    FParts.append({Name, Value.toUtf8(), {}, {}});
}

void TMultipartFormData::AddFile(const QString& Name, const QString& FilePath,
                                 const QString& ContentType) {
    FParts.append({Name, {}, FilePath, ContentType});
}

QString THttpResponse::HeaderValue(const QString& Name) const {
    return HeaderIn(Headers, Name);
}

QString THttpResponse::ContentAsString() const {
    return DecodeText(Body, Charset);
}

// ---------------------------------------------------------------- client

namespace {

std::once_flag GCurlInit;

bool IsRedirectStatus(int Status) {
    return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

// Whether Client goes on from an answer (Status, Location) to the address
// it names. Reposts: the request has a body, which a 307 or 308 sends there
// again; a request that must reach its service once is not posted again,
// and that answer is its last. Asked while the body arrives (a followed
// redirect keeps its body to itself) and once it is in, with the same answer.
bool FollowsRedirect(const TNetHTTPClient& Client, int Status, const QString& Location,
                     bool Reposts) {
    if (!Client.HandleRedirects || !IsRedirectStatus(Status) || Location.isEmpty())
        return false;
    return !(Client.SendOnce && Reposts && (Status == 307 || Status == 308));
}

struct TTransfer {
    TNetHTTPClient* Client = nullptr;
    bool Reposts = false; // see FollowsRedirect
    qint64 MaxBody = 0;
    bool TooLarge = false;
    qint64 BodyBytes = 0;
    bool SinkRefused = false;
    // Bytes moved either way and when that count last changed: libcurl's
    // low-speed check averages over several seconds, so a pause right after
    // a burst would run on for that long past ResponseTimeout.
    qint64 Moved = 0;
    QElapsedTimer SinceMoved;
    bool Stalled = false;
    QByteArray Body;
    QList<THttpHeader> Headers;
    int Status = 0;
    QString StatusText;
    bool Aborted = false;
};

size_t WriteBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* t = static_cast<TTransfer*>(userdata);
    // The data arrive unpacked: the bound holds for compressed answers too.
    const auto n = static_cast<qsizetype>(size * nmemb);
    if (t->BodyBytes + n > t->MaxBody) {
        t->TooLarge = true;
        return 0; // ends the transfer with a write error
    }
    t->BodyBytes += n;
    // The headers are complete before the body: a redirect that will be
    // followed keeps its body to itself.
    const bool followed = FollowsRedirect(
        *t->Client, t->Status, HeaderIn(t->Headers, QStringLiteral("Location")), t->Reposts);
    if (t->Client->OnReceiveBody && !followed) {
        if (!t->Client->OnReceiveBody(t->Client, ptr, n)) {
            t->SinkRefused = true;
            return 0;
        }
        return size * nmemb;
    }
    t->Body.append(ptr, n);
    return size * nmemb;
}

size_t WriteHeader(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* t = static_cast<TTransfer*>(userdata);
    const QByteArray line = QByteArray(ptr, static_cast<qsizetype>(size * nmemb)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (a 100 Continue or the real one): start over.
        t->Headers.clear();
        const QList<QByteArray> bits = line.split(' ');
        t->Status = bits.value(1).toInt();
        t->StatusText = QString::fromLatin1(bits.mid(2).join(' '));
    } else if (!line.isEmpty()) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            t->Headers.append({QString::fromLatin1(line.left(colon).trimmed()),
                               QString::fromUtf8(line.mid(colon + 1).trimmed())});
    }
    return size * nmemb;
}

int Progress(void* clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<TTransfer*>(clientp);
    // libcurl calls in at least once a second while nothing moves.
    const qint64 moved = static_cast<qint64>(dlnow) + static_cast<qint64>(ulnow);
    if (moved != t->Moved) {
        t->Moved = moved;
        t->SinceMoved.restart();
    } else if (t->SinceMoved.elapsed() >= qMax(1000, t->Client->ResponseTimeout)) {
        t->Stalled = true;
        return 1;
    }
    if (!t->Client->OnReceiveData)
        return 0;
    bool abort = false;
    t->Client->OnReceiveData(t->Client, dltotal > 0 ? static_cast<qint64>(dltotal) : -1,
                             static_cast<qint64>(dlnow), abort);
    if (abort)
        t->Aborted = true;
    return abort ? 1 : 0;
}

QString CharsetOf(const QString& ContentType) {
    for (const QString& p : ContentType.split(u';')) {
        const QString s = p.trimmed();
        if (s.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            QString v = s.mid(8).trimmed();
            if (v.startsWith(u'"') && v.endsWith(u'"') && v.size() >= 2)
                v = v.mid(1, v.size() - 2);
            return v.toLower();
        }
    }
    return {};
}

bool IsWebScheme(const QUrl& Url) {
    const QString scheme = Url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// Hosts a proxy must never see: this machine's loopback.
bool IsLoopbackHost(const QString& Host) {
    const QString h = Host.toLower();
    if (h == u"localhost" || h.endsWith(QLatin1String(".localhost")) || h == u"::1")
        return true;
    const QStringList bits = h.split(u'.');
    if (bits.size() != 4 || bits[0] != u"127")
        return false;
    for (const QString& b : bits) {
        bool ok = false;
        const int v = b.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return false;
    }
    return true;
}

// Failures of libcurl before the request can have left this machine.
bool FailedBeforeSending(CURLcode Code) {
    switch (Code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return true;
    default:
        return false;
    }
}

QString MegabytesText(qint64 Bytes) {
    return Bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(Bytes / (1024 * 1024))
                                      : QStringLiteral("%1 bytes").arg(Bytes);
}

bool IsUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '*';
}

QByteArray FormEncodeUtf8(QByteArrayView Utf8) {
    // Written through a pointer: a form can carry a large JSON text.
    QByteArray out(Utf8.size() * 3, Qt::Uninitialized);
    char* w = out.data();
    static const char hex[] = "0123456789ABCDEF";
    for (char c : Utf8) {
        if (IsUnreserved(c)) {
            *w++ = c;
        } else if (c == ' ') {
            *w++ = '+';
        } else {
            const auto u = static_cast<unsigned char>(c);
            *w++ = '%';
            *w++ = hex[u >> 4];
            *w++ = hex[u & 15];
        }
    }
    out.truncate(w - out.constData());
    return out;
}

QByteArray FormEncode(const QString& Text) {
    return FormEncodeUtf8(Text.toUtf8());
}

} // namespace

TNetHTTPClient::TNetHTTPClient() : FCookieManager(std::make_shared<TCookieManager>()) {
    std::call_once(GCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TNetHTTPClient::~TNetHTTPClient() {
    if (FHandle)
        curl_easy_cleanup(static_cast<CURL*>(FHandle));
}

void TNetHTTPClient::SetCustomHeader(const QString& Name, const QString& Value) {
    for (THttpHeader& h : FCustomHeaders) {
        if (h.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            h.Value = Value;
            return;
        }
    }
    FCustomHeaders.append({Name, Value});
}

void TNetHTTPClient::SetCookieManager(std::shared_ptr<TCookieManager> Manager) {
    FCookieManager = Manager ? std::move(Manager) : std::make_shared<TCookieManager>();
}

QString TNetHTTPClient::TimeoutText() const {
    return QStringLiteral("No complete answer within %1 s").arg(TotalTimeout / 1000.0);
}

QByteArray TNetHTTPClient::EncodeForm(const QStringList& FormLines) {
    QList<QByteArray> pairs;
    for (const QString& line : FormLines) {
        // A line is a name, "=" and a value: one without a name before its
        // "=" (or without any "=") is no field and is left out.
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        pairs << FormEncode(line.left(eq)) + '=' + FormEncode(line.mid(eq + 1));
    }
    return pairs.join('&');
}

QByteArray TNetHTTPClient::EncodeFormField(const QString& Name, QByteArrayView Utf8Value) {
    // Bytes that are not UTF-8 (and a leading byte-order mark) go as the
    // text they decode to, as when the value is handed over as a text; a
    // line without a name is left out as EncodeForm leaves it.
    if (Name.isEmpty() || !Utf8Value.isValidUtf8() || Utf8Value.startsWith("\xEF\xBB\xBF"))
        return EncodeForm({Name + u'=' + QString::fromUtf8(Utf8Value)});
    return EncodeForm({Name + u'='}) + FormEncodeUtf8(Utf8Value);
}

THttpResponse TNetHTTPClient::Get(const QString& Url) {
    return Perform(QStringLiteral("GET"), Url, nullptr, {}, nullptr);
}

THttpResponse TNetHTTPClient::Post(const QString& Url, const QStringList& FormLines) {
    const QByteArray body = EncodeForm(FormLines);
    return Perform(QStringLiteral("POST"), Url, &body,
                   QStringLiteral("application/x-www-form-urlencoded"), nullptr);
}

THttpResponse TNetHTTPClient::PostJson(const QString& Url, const QString& Json) {
    const QByteArray body = Json.toUtf8();
    return Perform(QStringLiteral("POST"), Url, &body,
                   ContentType.isEmpty() ? QStringLiteral("application/json") : ContentType,
                   nullptr);
}

THttpResponse TNetHTTPClient::Post(const QString& Url, const TMultipartFormData& Form) {
    return Perform(QStringLiteral("POST"), Url, nullptr, {}, &Form);
}

THttpResponse TNetHTTPClient::Head(const QString& Url) {
    return Perform(QStringLiteral("HEAD"), Url, nullptr, QString(), nullptr);
}

THttpResponse TNetHTTPClient::Execute(const QString& Method, const QString& Url,
                                      const QByteArray& Body, const QString& BodyContentType) {
    return Perform(Method, Url, &Body, BodyContentType, nullptr);
}

THttpResponse TNetHTTPClient::Perform(const QString& Method, const QString& Url,
                                      const QByteArray* Body, const QString& BodyContentType,
                                      const TMultipartFormData* Form) {
    QString method = Method.toUpper();
    QUrl url(Url);
    const QByteArray* body = Body;
    const TMultipartFormData* form = Form;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int hop = 0;; ++hop) {
        // After the first hop the request itself has been answered.
        const bool firstHop = hop == 0;
        if (!url.isValid() || url.scheme().isEmpty())
            throw ENetHTTPClientException(QStringLiteral("Invalid URL: ") +
                                              EscapeControlChars(url.toString()),
                                          nf_Other, !firstHop);
        // Only the web's own schemes, for the first address and every hop:
        // a redirect must not reach local files or other protocols.
        if (!IsWebScheme(url))
            throw ENetHTTPClientException(
                (hop == 0 ? QStringLiteral("Unsupported scheme \"%1\" in %2")
                          : QStringLiteral("Redirect to unsupported scheme \"%1\": %2"))
                    .arg(EscapeControlChars(url.scheme()), EscapeControlChars(url.toString())),
                nf_Other, !firstHop);
        // 0 tells libcurl: no bound on the whole.
        const qint64 remaining = TotalTimeout > 0 ? TotalTimeout - elapsed.elapsed() : 0;
        if (TotalTimeout > 0 && remaining <= 0)
            throw ENetHTTPClientException(TimeoutText(), nf_TotalTime, !firstHop);

        if (!FHandle) {
            FHandle = curl_easy_init();
            if (!FHandle)
                throw ENetHTTPClientException(QStringLiteral("Cannot create an HTTP session"),
                                              nf_Other, !firstHop);
        } else {
            // Options go back to their defaults; the open connections stay.
            curl_easy_reset(static_cast<CURL*>(FHandle));
        }
        CURL* h = static_cast<CURL*>(FHandle);
        TTransfer t;
        t.Client = this;
        t.Reposts = (body || form) && method != u"GET" && method != u"HEAD";
        t.MaxBody = MaxContentLength;
        t.SinceMoved.start();
        char errbuf[CURL_ERROR_SIZE] = {};
        const QByteArray urlBytes = url.toEncoded();
        curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &WriteHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectionTimeout));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(qMax(1, ResponseTimeout / 1000)));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
        // Unpack whatever the server compressed, whatever the request advertised.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        // Proxies as the environment names them (libcurl reads http_proxy,
        // https_proxy and no_proxy); this machine is always reached directly.
        if (IsLoopbackHost(url.host()))
            curl_easy_setopt(h, CURLOPT_PROXY, "");
        if (SendOnce) {
            // libcurl sends a request again by itself when a kept connection
            // turns out dead before any answer, or when an HTTP/2 stream is
            // refused; a connection of its own, closed after it, over
            // HTTP/1.1 leaves it no reason to.
            curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        }

        const QByteArray ua = UserAgent.toUtf8();
        if (!UserAgent.isEmpty())
            curl_easy_setopt(h, CURLOPT_USERAGENT, ua.constData());

        curl_slist* headers = nullptr;
        QList<QByteArray> keep;
        auto add = [&](const QString& name, const QString& value) {
            keep.append((name + QStringLiteral(": ") + value).toUtf8());
            headers = curl_slist_append(headers, keep.last().constData());
        };
        if (!Accept.isEmpty())
            add(QStringLiteral("Accept"), Accept);
        if (!AcceptEncoding.isEmpty())
            add(QStringLiteral("Accept-Encoding"), AcceptEncoding);
        if (!AcceptLanguage.isEmpty())
            add(QStringLiteral("Accept-Language"), AcceptLanguage);
        if (body) {
            const QString ct =
                !ContentType.isEmpty() && method != u"GET" ? ContentType : BodyContentType;
            if (!ct.isEmpty())
                add(QStringLiteral("Content-Type"), ct);
        }
        for (const THttpHeader& ch : FCustomHeaders) {
            if (ch.Value.isEmpty()) {
                // "Name;" is how libcurl sends a header with an empty value
                // ("Name:" alone would drop it).
                keep.append((ch.Name + u';').toUtf8());
                headers = curl_slist_append(headers, keep.last().constData());
            } else {
                add(ch.Name, ch.Value);
            }
        }
        // A header named without a value takes libcurl's own away.
        auto drop = [&](const char* name) {
            keep.append(QByteArray(name) + ':');
            headers = curl_slist_append(headers, keep.last().constData());
        };
        if (!AutomaticHeaders && Accept.isEmpty())
            drop("Accept");
        if (!AutomaticHeaders && AcceptEncoding.isEmpty())
            drop("Accept-Encoding");
        if (AllowCookies && FCookieManager) {
            const QString cookie = FCookieManager->CookieHeader(url);
            if (!cookie.isEmpty())
                add(QStringLiteral("Cookie"), cookie);
        }
        drop("Expect");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

        curl_mime* mime = nullptr;
        if (form) {
            mime = curl_mime_init(h);
            for (const TMultipartFormData::TPart& p : form->Parts()) {
                curl_mimepart* part = curl_mime_addpart(mime);
                const QByteArray name = p.Name.toUtf8();
                curl_mime_name(part, name.constData());
                if (!p.FileName.isEmpty()) {
                    const QByteArray path = QFile::encodeName(p.FileName);
                    if (curl_mime_filedata(part, path.constData()) != CURLE_OK) {
                        curl_mime_free(mime);
                        curl_slist_free_all(headers);
                        throw ENetHTTPClientException(
                            QStringLiteral("Cannot read file ") + p.FileName, nf_Other, !firstHop);
                    }
                    const QByteArray fn = QFileInfo(p.FileName).fileName().toUtf8();
                    curl_mime_filename(part, fn.constData());
                    if (!p.ContentType.isEmpty()) {
                        const QByteArray ct = p.ContentType.toUtf8();
                        curl_mime_type(part, ct.constData());
                    }
                } else {
                    curl_mime_data(part, p.Value.constData(), static_cast<size_t>(p.Value.size()));
                }
            }
            curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
            if (method != u"POST") {
                const QByteArray m = method.toLatin1();
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.constData());
            }
        } else if (body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->constData());
            if (method != u"POST") {
                const QByteArray m = method.toLatin1();
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.constData());
            }
        } else if (method == u"GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else if (method == u"HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else {
            const QByteArray m = method.toLatin1();
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.constData());
        }

        const CURLcode rc = curl_easy_perform(h);
        curl_slist_free_all(headers);
        if (mime)
            curl_mime_free(mime);
        if (rc != CURLE_OK) {
            // Nothing of the request left when the connection was never
            // made, or when the transfer ended (a time-out, the stall bound,
            // the caller) before a byte of it was written.
            long sentBytes = 0;
            curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sentBytes);
            const bool sent = !firstHop || (!FailedBeforeSending(rc) && sentBytes > 0);
            if (t.Aborted)
                throw ENetHTTPClientException(QStringLiteral("Transfer cancelled"), nf_Other, sent);
            if (t.TooLarge)
                throw ENetHTTPClientException(
                    QStringLiteral("Answer larger than %1 from %2")
                        .arg(MegabytesText(MaxContentLength), url.toString(QUrl::RemoveQuery)),
                    nf_TooLarge, sent);
            if (t.SinkRefused)
                throw ENetHTTPClientException(QStringLiteral("Answer not taken by the receiver"),
                                              nf_Other, sent);
            if (t.Stalled)
                throw ENetHTTPClientException(
                    QStringLiteral("No data within %1 s").arg(qMax(1000, ResponseTimeout) / 1000.0),
                    nf_Stalled, sent);
            const bool timedOut = rc == CURLE_OPERATION_TIMEDOUT;
            // libcurl ends the whole by its own clock (not the one
            // QElapsedTimer reads) and may do so a little before ours shows
            // the bound reached. The other bounds that end a transfer this
            // way (connection, stall) lie far from the whole's end, so being
            // near that end is enough to tell which one it was.
            const qint64 margin = qMax<qint64>(50, remaining / 10);
            const bool wholeSpent = TotalTimeout > 0 && elapsed.elapsed() + margin >= TotalTimeout;
            if (timedOut && wholeSpent)
                throw ENetHTTPClientException(TimeoutText(), nf_TotalTime, sent);
            QString reason = QString::fromUtf8(curl_easy_strerror(rc));
            if (errbuf[0])
                reason += QStringLiteral(": ") + QString::fromUtf8(errbuf);
            // Within the total time, only the stall and connection bounds
            // end a transfer this way.
            throw ENetHTTPClientException(reason, timedOut ? nf_Stalled : nf_Other, sent);
        }

        THttpResponse r;
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        r.StatusCode = static_cast<int>(status);
        r.StatusText = t.StatusText;
        r.Headers = t.Headers;
        r.Body = std::move(t.Body);
        r.Url = url;
        r.Charset = CharsetOf(r.HeaderValue(QStringLiteral("Content-Type")));

        if (AllowCookies && FCookieManager)
            for (const THttpHeader& hd : r.Headers)
                if (hd.Name.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0)
                    FCookieManager->AddServerCookie(hd.Value, url);

        const QString location = r.HeaderValue(QStringLiteral("Location"));
        if (!FollowsRedirect(*this, r.StatusCode, location, t.Reposts))
            return r;
        if (hop >= MaxRedirects)
            throw ENetHTTPClientException(QStringLiteral("Too many redirects"));
        url = url.resolved(QUrl(location));
        if (r.StatusCode != 307 && r.StatusCode != 308 && method != u"GET" && method != u"HEAD") {
            // As browsers do: the form is not posted again to the new address.
            method = QStringLiteral("GET");
            body = nullptr;
            form = nullptr;
        }
    }
}
