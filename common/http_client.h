// The HTTP layer: a small synchronous client over libcurl, one client object
// per operation. A client may be created and used on any thread, but one
// client belongs to one thread at a time. A client keeps its connections for
// its life: the requests of one operation (and their redirect hops) share
// them instead of paying a handshake each.
//
// Only http and https are spoken, for the first address and every redirect.
// Proxies come from the environment as other programs on the desktop take
// them (http_proxy, https_proxy, no_proxy); the loopback is never proxied.
#pragma once

#include "shared_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <stdexcept>

// Which of the client's bounds ended a request, for callers that explain
// it in their own words; nf_Other for every other transport failure.
enum TNetFailure {
    nf_Other,
    nf_TooLarge,  // the answer went past MaxContentLength
    nf_TotalTime, // no complete answer within TotalTimeout
    nf_Stalled,   // no data within ResponseTimeout (or no connection within ConnectionTimeout)
};

// A transport failure (refused connection, time-out, TLS, too many
// redirects, a scheme other than http or https, an answer beyond the
// client's bounds): the reason is the text the seller or the log can read.
// RequestSent is false only when the request certainly never reached the
// server (the address could not be resolved or connected to, the scheme or
// the address was refused here, the transfer ended before a byte of the
// request was written); a request that buys or ships whose failure
// has it true may have been carried out.
class ENetHTTPClientException : public std::runtime_error {
  public:
    explicit ENetHTTPClientException(const QString& reason, TNetFailure failure = nf_Other,
                                     bool RequestSent = true);
    QString Reason() const { return FReason; }
    TNetFailure Failure() const { return FFailure; }
    bool RequestSent() const { return FRequestSent; }

  private:
    QString FReason;
    TNetFailure FFailure;
    bool FRequestSent = true;
};

// The seller's text for a request that buys or ships and ended in E without
// a usable answer: "网络故障" when it certainly never reached the service,
// else Unknown, which says that its outcome is unknown.
QString FaultText(const std::exception& E, const QString& Unknown);

struct TCookie {
    QString Name;
    QString Value;
    QString Domain;
    QString Path = QStringLiteral("/");
    bool Secure = false;
    bool HttpOnly = false;
    QDateTime Expires; // invalid: a session cookie
};

// The cookies one client holds. Cookies that servers set arrive through
// AddServerCookie; the shop requests replay a stored cookie text through the
// same door. Every cookie held is sent to every host the client talks to
// (secure ones over https only): the shop services spread one sign-in over
// several hosts.
class TCookieManager {
  public:
    virtual ~TCookieManager() = default;

    // One "Set-Cookie" value (name=value followed by attributes) as the server
    // at Url set it. A cookie of the same name, domain and path (without
    // regard to case) replaces the one held; an expired one removes it.
    void AddServerCookie(const QString& SetCookieText, const QUrl& Url);
    void AddCookie(const TCookie& Cookie);
    void Clear() { FCookies.clear(); }
    const QList<TCookie>& Cookies() const { return FCookies; }

    // The "Cookie" header for a request to Url; empty when nothing is sent.
    virtual QString CookieHeader(const QUrl& Url) const;

  private:
    QList<TCookie> FCookies;
};

struct THttpHeader {
    QString Name;
    QString Value;
};

// A multipart/form-data body.
class TMultipartFormData {
  public:
    struct TPart {
        QString Name;
        QByteArray Value;    // a field's value
        QString FileName;    // a file part: path on disk
        QString ContentType; // a file part's content type (may be empty)
    };
    void AddField(const QString& Name, const QString& Value);
    void AddFile(const QString& Name, const QString& FilePath, const QString& ContentType = {});
    const QList<TPart>& Parts() const { return FParts; }

  private:
    QList<TPart> FParts;
};

struct THttpResponse {
    int StatusCode = 0;
    QString StatusText;
    QByteArray Body;            // unpacked (gzip, deflate and br are decoded)
    QList<THttpHeader> Headers; // of the last answer of a redirect chain
    QUrl Url;                   // the address that gave this answer
    QString Charset;            // from the Content-Type header, lower case

    QString HeaderValue(const QString& Name) const;
    // The body decoded by the answer's character set (UTF-8 when none is
    // named; GBK, GB2312, GB18030, Big5 and the others iconv knows).
    QString ContentAsString() const;
};

class TNetHTTPClient : public TObject {
  public:
    TNetHTTPClient();
    ~TNetHTTPClient() override;
    TNetHTTPClient(const TNetHTTPClient&) = delete;
    TNetHTTPClient& operator=(const TNetHTTPClient&) = delete;

    QString UserAgent;
    QString Accept;
    QString ContentType;
    QString AcceptEncoding;
    QString AcceptLanguage;
    bool HandleRedirects = true;
    int MaxRedirects = 20;
    int ConnectionTimeout = 60000; // milliseconds
    int ResponseTimeout = 60000;   // milliseconds without any data moving (1 s at least)
    bool AllowCookies = true;
    // Bounds of one request, redirect hops included: the unpacked answer
    // body (compressed answers count as unpacked) and the time until the
    // last answer has arrived, whatever trickles in meanwhile (0: no bound
    // on the whole; ResponseTimeout still ends a stalled transfer).
    qint64 MaxContentLength = 64 * 1024 * 1024;
    int TotalTimeout = 120000; // milliseconds
    // False: a request carries only the headers set on this client and those
    // its body needs (Host, Content-Type, Content-Length), none of libcurl's
    // own ("Accept: */*", "Accept-Encoding"). Answers are still unpacked.
    bool AutomaticHeaders = true;
    // For requests that buy or ship, which must reach their service at most
    // once: each goes out over HTTP/1.1 on a new connection that is closed
    // after it, so libcurl never sends it again on another connection when
    // a kept one turns out dead; a 307 or 308 redirect is not followed with
    // the body again (the answer is returned as it is). A connection lost
    // under such a request raises ENetHTTPClientException. Reads leave it
    // false and keep their connections.
    bool SendOnce = false;

    // Receive progress: total length (-1 when unknown) and bytes read so far;
    // set Abort to cancel the transfer (raises ENetHTTPClientException).
    std::function<void(TObject* Sender, qint64 ContentLength, qint64 ReadCount, bool& Abort)>
        OnReceiveData;
    // Where the body goes when set: each piece of the last answer's body
    // (not those of redirects followed) is handed over as it arrives and
    // THttpResponse::Body stays empty, so a large download need not be held
    // in memory; MaxContentLength still bounds it. Returning false ends the
    // transfer (raises ENetHTTPClientException).
    std::function<bool(TObject* Sender, const char* Data, qint64 Size)> OnReceiveBody;

    // Sets (or replaces) a header sent with every request; an empty Value
    // sends the header with an empty value.
    void SetCustomHeader(const QString& Name, const QString& Value);
    const QList<THttpHeader>& CustomHeaders() const { return FCustomHeaders; }

    TCookieManager* CookieManager() const { return FCookieManager.get(); }
    void SetCookieManager(std::shared_ptr<TCookieManager> Manager);

    THttpResponse Get(const QString& Url);
    // A URL-encoded form from "name=value" lines, in list order.
    THttpResponse Post(const QString& Url, const QStringList& FormLines);
    // A JSON text (its UTF-8 bytes); ContentType, when empty, is application/json.
    THttpResponse PostJson(const QString& Url, const QString& Json);
    THttpResponse Post(const QString& Url, const TMultipartFormData& Form);
    // A HEAD request: status and headers, no body.
    THttpResponse Head(const QString& Url);
    // Any method with a raw body.
    THttpResponse Execute(const QString& Method, const QString& Url, const QByteArray& Body,
                          const QString& BodyContentType);

    // The form body the client sends for FormLines: names and values
    // percent-encoded as UTF-8, spaces as "+", pairs joined by "&"; a line
    // without a name before its "=", or without "=", is left out.
    static QByteArray EncodeForm(const QStringList& FormLines);
    // One "name=value" pair of such a body, the value given as UTF-8 bytes
    // (a large JSON text need not become a text first): the bytes
    // EncodeForm writes for Name + "=" + the value's text. Pairs join with
    // "&".
    static QByteArray EncodeFormField(const QString& Name, QByteArrayView Utf8Value);

  private:
    THttpResponse Perform(const QString& Method, const QString& Url, const QByteArray* Body,
                          const QString& BodyContentType, const TMultipartFormData* Form);
    QString TimeoutText() const;

    QList<THttpHeader> FCustomHeaders;
    std::shared_ptr<TCookieManager> FCookieManager;
    // The libcurl handle of this client, made with its first request; its
    // connection cache outlives each request.
    void* FHandle = nullptr;
};
