// A simulated HTTP service on 127.0.0.1 with an ephemeral port. It records
// every request it receives (method, path, query, headers, body) so tests can
// assert on what was sent. Routes are registered on Http() before Start().
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

struct TRecordedRequest {
    QString Method;
    QString Path;
    QString Query; // raw query text, without "?"
    QList<QPair<QString, QString>> Headers;
    QByteArray Body;
    // The parts of a multipart/form-data body.
    struct TFilePart {
        QString Name;
        QString FileName;
        QString ContentType;
        QByteArray Content;
    };
    QList<TFilePart> Files;

    QString Header(const QString& Name) const;
    // A parameter of the query or of a URL-encoded form body ("+" read as a
    // blank); empty when absent.
    QString Param(const QString& Name) const;
    bool HasParam(const QString& Name) const;
    // All "name=value" pairs of the form body, in order, decoded.
    QList<QPair<QString, QString>> FormFields() const;
    // The names of FormFields, in order.
    QStringList FormFieldNames() const;
    // The cookie value of Name in the "Cookie" header.
    QString Cookie(const QString& Name) const;
};

class TSimServer {
  public:
    TSimServer();
    virtual ~TSimServer();
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Registers a route whose requests are recorded before the handler runs.
    // Pattern is a regular expression over the path, as httplib takes it.
    void Get(const std::string& Pattern, THandler Handler);
    void Post(const std::string& Pattern, THandler Handler);
    // A POST route that reads its body whole whatever its size: httplib
    // refuses URL-encoded forms above 8 KB before a plain route sees them,
    // where a real service takes the trade details of thousands of parcels.
    // Not for multipart bodies.
    void PostAnySize(const std::string& Pattern, THandler Handler);
    // The server itself, for what the two above do not cover.
    httplib::Server& Http();
    // Binds 127.0.0.1 on a free port (or Port when not 0) and serves on a
    // thread of its own until Stop() or destruction.
    void Start(int Port = 0);
    void Stop();
    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>"
    QString Origin() const;

    // Delays of a distant service, for benchmarks: each new connection waits
    // ConnectionMs before its first answer (what a TCP and TLS handshake
    // costs), each answer AnswerMs. Both 0 unless set; set before Start().
    void SetDelays(int ConnectionMs, int AnswerMs);
    // Connections that have sent a request since the start or the last
    // ClearRequests().
    int ConnectionCount() const;

    QList<TRecordedRequest> Requests() const;
    QList<TRecordedRequest> RequestsTo(const QString& Path) const;
    void ClearRequests();

    // Reads the parameters of a request the same way TRecordedRequest does.
    static TRecordedRequest Record(const httplib::Request& Req);
    static void ReplyJson(httplib::Response& Res, const QByteArray& Json, int Status = 200);

  private:
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    void DelayAnswer(const httplib::Request& Req);

    mutable std::mutex FMutex;
    QList<TRecordedRequest> FRequests;
    std::set<std::string> FConnections;
    std::atomic<int> FConnectionDelayMs = 0;
    std::atomic<int> FAnswerDelayMs = 0;
};

// ---- what the simulated shop services share

// A failure a simulated service shows instead of its normal answer.
struct TSimFault {
    int Status = 500;
    QByteArray Body;   // the answer's body (JSON content type); may be empty
    bool Drop = false; // close the connection in the middle of the answer
    int Times = 1;     // how many matching requests get it; -1: all of them
    // The service does what the request asks, as without a fault, and then
    // closes the connection before a byte of its answer has left (Status,
    // Body and Drop do not count then).
    bool LoseAnswer = false;
    // A gateway in front of the service: the service does what the request
    // asks, as without a fault, and the gateway answers Status and Body in
    // place of the service's answer (a 502 or 504 after the request got
    // through).
    bool ActThenAnswer = false;
    // Which requests of the path match; all when empty.
    std::function<bool(const TRecordedRequest&)> When;
    // When not empty, the answer's "Location" header (with a redirect
    // Status such as 307).
    QString Location;
};

namespace simulated {

// The browser user agent of the shop platforms' pages, leading blank
// included, as the clients send it.
inline constexpr const char* KUserAgent =
    " Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
    "(KHTML, like Gecko) Chrome/86.0.4240.111 Safari/537.36 "
    "Edg/86.0.622.56";

// Bytes random bytes as lower-case hexadecimal text.
QString RandomHex(int Bytes);
// Obj as a compact JSON answer.
void Reply(httplib::Response& Res, const QJsonObject& Obj, int Status = 200);
// A redirect (302) to Location.
void Redirect(httplib::Response& Res, const QString& Location);
// Text with every character after the first Keep replaced by "*".
QString Mask(const QString& Text, int Keep);

// The answer of an injected fault: with Drop an answer that promises a body
// and gives up on it, so the client sees the connection end in the middle of
// the answer; else Status, with Body as JSON when it is not empty and
// Location when that is not empty. True when
// the fault took the normal answer's place; false for LoseAnswer and
// ActThenAnswer, which mark Res and leave the request to the service.
bool AnswerFault(httplib::Response& Res, const TSimFault& Fault);

// Marks Res so that the route, once its handler has done its work, closes
// the connection without sending a byte of the answer: what a client sees
// when a service acts and then loses the connection (or its process) before
// answering. Honoured by the routes registered through TSimServer.
void LoseAnswer(httplib::Response& Res);

// Takes the first pending fault that Matches from Faults (a list of entries
// with a member Fault that has a member Times): Out gets a copy, the entry's
// Times counts down (a negative value never does) and the entry goes when
// it reaches 0. False when no entry matches. The caller holds the lock that
// guards Faults.
template <class TPendingList, class TMatch, class TFault>
bool TakeFault(TPendingList& Faults, const TMatch& Matches, TFault& Out) {
    for (qsizetype i = 0; i < Faults.size(); ++i) {
        if (!Matches(Faults[i]))
            continue;
        Out = Faults[i].Fault;
        if (Faults[i].Fault.Times > 0 && --Faults[i].Fault.Times == 0)
            Faults.removeAt(i);
        return true;
    }
    return false;
}

// Takes the first pending fault for a request to Path (as TakeFault does):
// an entry of that Path whose fault has no When or one that takes the
// request. Recorded() gives the request as recorded; it is asked only when
// a When needs it.
template <class TPendingList, class TRecorded, class TFault>
bool TakeFaultFor(TPendingList& Faults, const QString& Path, const TRecorded& Recorded,
                  TFault& Out) {
    const auto matches = [&](const auto& Pending) {
        return Pending.Path == Path && (!Pending.Fault.When || Pending.Fault.When(Recorded()));
    };
    return TakeFault(Faults, matches, Out);
}

// Req's path as a text.
QString PathOf(const httplib::Request& Req);

// The same for a request as it came: it is recorded only when a When needs
// it, and then once (a large upload is not copied for every request).
template <class TPendingList, class TFault>
bool TakeFaultFor(TPendingList& Faults, const httplib::Request& Req, TFault& Out) {
    std::optional<TRecordedRequest> recorded;
    const auto record = [&]() -> const TRecordedRequest& {
        if (!recorded)
            recorded = TSimServer::Record(Req);
        return *recorded;
    };
    return TakeFaultFor(Faults, PathOf(Req), record, Out);
}

} // namespace simulated
