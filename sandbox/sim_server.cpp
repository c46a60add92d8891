#include "sim_server.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <httplib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QList<QPair<QString, QString>> ParsePairs(const QByteArray& Text) {
    QList<QPair<QString, QString>> out;
    for (const QByteArray& pair : Text.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QByteArray name = eq >= 0 ? pair.left(eq) : pair;
        QByteArray value = eq >= 0 ? pair.mid(eq + 1) : QByteArray();
        name.replace('+', ' ');
        value.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

// The mark of an answer that is to be lost (see simulated::LoseAnswer).
const char* const KLoseAnswer = "X-Sim-Lose-Answer";
// The marks of an answer a gateway gives in place of the service's (see
// TSimFault::ActThenAnswer): its status, and its body in Base64.
const char* const KGatewayStatus = "X-Sim-Gateway-Status";
const char* const KGatewayBody = "X-Sim-Gateway-Body";

// The server's end of the connection Req came on, found among the process's
// descriptors by its two ports; -1 when there is none.
int ServerSocketOf(const httplib::Request& Req) {
    const long limit = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 0; fd < limit; ++fd) {
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            local.sin_family != AF_INET ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (ntohs(local.sin_port) == Req.local_port && ntohs(peer.sin_port) == Req.remote_port)
            return fd;
    }
    return -1;
}

// Ends the process with Why on stderr: a lost answer that went out after
// all would let a test pass for the wrong reason, or fail far from here.
[[noreturn]] void CannotLoseAnswer(const char* Why) {
    std::fprintf(stderr, "simulated service: cannot lose the answer: %s\n", Why);
    std::abort();
}

// Closes the connection of Req before its answer is written: the socket's
// descriptor is replaced by one of /dev/null, which closes the connection
// (the client reads its end) and leaves httplib a descriptor it fails to
// write the answer to and then closes as its own.
void CloseBeforeAnswer(const httplib::Request& Req) {
    const int fd = ServerSocketOf(Req);
    if (fd < 0)
        CannotLoseAnswer("the request's connection is not among the descriptors");
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        CannotLoseAnswer(std::strerror(errno));
    if (dup2(null, fd) < 0)
        CannotLoseAnswer(std::strerror(errno));
    close(null);
}

// Runs Handler, then loses the answer, or gives a gateway's in its place,
// when the handler marked it so.
void Serve(const TSimServer::THandler& Handler, const httplib::Request& Req,
           httplib::Response& Res) {
    Handler(Req, Res);
    if (Res.has_header(KLoseAnswer))
        CloseBeforeAnswer(Req);
    if (Res.has_header(KGatewayStatus)) {
        const int status = std::stoi(Res.get_header_value(KGatewayStatus));
        const QByteArray body =
            QByteArray::fromBase64(QByteArray::fromStdString(Res.get_header_value(KGatewayBody)));
        Res.headers.clear();
        Res.body.clear();
        Res.status = status;
        if (!body.isEmpty())
            Res.set_content(body.toStdString(), "application/json; charset=utf-8");
    }
}

} // namespace

QString TRecordedRequest::Header(const QString& Name) const {
    for (const auto& h : Headers)
        if (h.first.compare(Name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QList<QPair<QString, QString>> TRecordedRequest::FormFields() const {
    if (!Header(QStringLiteral("Content-Type"))
             .startsWith(QLatin1String("application/x-www-form-urlencoded")))
        return {};
    return ParsePairs(Body);
}

QStringList TRecordedRequest::FormFieldNames() const {
    QStringList names;
    for (const auto& f : FormFields())
        names << f.first;
    return names;
}

bool TRecordedRequest::HasParam(const QString& Name) const {
    for (const auto& p : ParsePairs(Query.toUtf8()))
        if (p.first == Name)
            return true;
    for (const auto& p : FormFields())
        if (p.first == Name)
            return true;
    return false;
}

QString TRecordedRequest::Param(const QString& Name) const {
    for (const auto& p : ParsePairs(Query.toUtf8()))
        if (p.first == Name)
            return p.second;
    for (const auto& p : FormFields())
        if (p.first == Name)
            return p.second;
    return {};
}

QString TRecordedRequest::Cookie(const QString& Name) const {
    for (const QString& pair : Header(QStringLiteral("Cookie")).split(u';')) {
        const int eq = pair.indexOf(u'=');
        if (eq > 0 && pair.left(eq).trimmed() == Name)
            return pair.mid(eq + 1).trimmed();
    }
    return {};
}

TSimServer::TSimServer() : FServer(std::make_unique<httplib::Server>()) {
    // SO_REUSEADDR only: a port in use by another listener (a second sandbox)
    // must fail to bind instead of sharing the port and splitting the
    // connections between the two, as SO_REUSEPORT would.
    // Answers leave at once (TCP_NODELAY): a kept-alive connection would
    // otherwise wait for the client's delayed acknowledgement between the
    // head and the body of an answer.
    FServer->set_socket_options([](socket_t Sock) {
        int yes = 1;
        setsockopt(Sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        setsockopt(Sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    });
    // Connections stay open for many requests, as the services' own do.
    FServer->set_keep_alive_max_count(100);
    // The delays a distant service would add (off unless asked for).
    FServer->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        DelayAnswer(req);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Requests no route answers are recorded too (a route's own 404 is
    // recorded by the route: the request matched its pattern).
    FServer->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 404 && req.matches.empty()) {
            TRecordedRequest r = Record(req);
            std::lock_guard<std::mutex> lock(FMutex);
            FRequests.append(std::move(r));
        }
    });
}

void TSimServer::Get(const std::string& Pattern, THandler Handler) {
    FServer->Get(Pattern, [this, Handler](const httplib::Request& req, httplib::Response& res) {
        {
            TRecordedRequest r = Record(req);
            std::lock_guard<std::mutex> lock(FMutex);
            FRequests.append(std::move(r));
        }
        Serve(Handler, req, res);
    });
}

void TSimServer::Post(const std::string& Pattern, THandler Handler) {
    FServer->Post(Pattern, [this, Handler](const httplib::Request& req, httplib::Response& res) {
        {
            TRecordedRequest r = Record(req);
            std::lock_guard<std::mutex> lock(FMutex);
            FRequests.append(std::move(r));
        }
        Serve(Handler, req, res);
    });
}

void TSimServer::PostAnySize(const std::string& Pattern, THandler Handler) {
    FServer->Post(Pattern, [this, Handler](const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& reader) {
        httplib::Request full = req;
        reader([&full](const char* Data, size_t Length) {
            full.body.append(Data, Length);
            return true;
        });
        {
            TRecordedRequest r = Record(full);
            std::lock_guard<std::mutex> lock(FMutex);
            FRequests.append(std::move(r));
        }
        Serve(Handler, full, res);
    });
}

TSimServer::~TSimServer() {
    Stop();
}

httplib::Server& TSimServer::Http() {
    return *FServer;
}

void TSimServer::SetDelays(int ConnectionMs, int AnswerMs) {
    FConnectionDelayMs = ConnectionMs;
    FAnswerDelayMs = AnswerMs;
}

void TSimServer::DelayAnswer(const httplib::Request& Req) {
    int ms = FAnswerDelayMs;
    {
        // A connection is known by its client address and port; the first
        // request on it pays for the handshake.
        const std::string peer = Req.remote_addr + ':' + std::to_string(Req.remote_port);
        std::lock_guard<std::mutex> lock(FMutex);
        if (FConnections.insert(peer).second)
            ms += FConnectionDelayMs;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int TSimServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return static_cast<int>(FConnections.size());
}

void TSimServer::Start(int Port) {
    if (Port > 0) {
        if (!FServer->bind_to_port("127.0.0.1", Port))
            throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(Port) +
                                     ": the port is taken (another dravik-sandbox or "
                                     "another program listens there)");
        FPort = Port;
    } else {
        FPort = FServer->bind_to_any_port("127.0.0.1");
        if (FPort <= 0)
            throw std::runtime_error("simulated service: cannot bind a port");
    }
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    while (!FServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TSimServer::Stop() {
    if (FThread.joinable()) {
        FServer->stop();
        FThread.join();
    }
}

QString TSimServer::Origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}

QList<TRecordedRequest> TSimServer::Requests() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests;
}

QList<TRecordedRequest> TSimServer::RequestsTo(const QString& Path) const {
    std::lock_guard<std::mutex> lock(FMutex);
    QList<TRecordedRequest> out;
    for (const auto& r : FRequests)
        if (r.Path == Path)
            out.append(r);
    return out;
}

void TSimServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(FMutex);
    FRequests.clear();
    FConnections.clear();
}

TRecordedRequest TSimServer::Record(const httplib::Request& Req) {
    TRecordedRequest r;
    r.Method = QString::fromStdString(Req.method);
    r.Path = QString::fromStdString(Req.path);
    const size_t q = Req.target.find('?');
    if (q != std::string::npos)
        r.Query = QString::fromStdString(Req.target.substr(q + 1));
    for (const auto& h : Req.headers) {
        // httplib files the peer's address among the headers; it was not sent.
        if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
            h.first == "LOCAL_PORT")
            continue;
        r.Headers.append({QString::fromStdString(h.first), QString::fromStdString(h.second)});
    }
    r.Body = QByteArray::fromStdString(Req.body);
    for (const auto& f : Req.files)
        r.Files.append({QString::fromStdString(f.second.name),
                        QString::fromStdString(f.second.filename),
                        QString::fromStdString(f.second.content_type),
                        QByteArray::fromStdString(f.second.content)});
    return r;
}

void TSimServer::ReplyJson(httplib::Response& Res, const QByteArray& Json, int Status) {
    Res.status = Status;
    Res.set_content(Json.toStdString(), "application/json; charset=utf-8");
}

namespace simulated {

QString RandomHex(int Bytes) {
    QByteArray b(Bytes, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(b.toHex());
}

void Reply(httplib::Response& Res, const QJsonObject& Obj, int Status) {
    TSimServer::ReplyJson(Res, QJsonDocument(Obj).toJson(QJsonDocument::Compact), Status);
}

void Redirect(httplib::Response& Res, const QString& Location) {
    Res.status = 302;
    Res.set_header("Location", Location.toStdString());
}

QString Mask(const QString& Text, int Keep) {
    if (Text.size() <= Keep)
        return Text;
    return Text.left(Keep) + QString(Text.size() - Keep, u'*');
}

bool AnswerFault(httplib::Response& Res, const TSimFault& Fault) {
    if (Fault.LoseAnswer) {
        LoseAnswer(Res);
        return false;
    }
    if (Fault.ActThenAnswer) {
        // Marked on the answer: the service's handler runs, Serve puts the
        // gateway's answer in place of its own.
        Res.set_header(KGatewayStatus, std::to_string(Fault.Status));
        Res.set_header(KGatewayBody, Fault.Body.toBase64().toStdString());
        return false;
    }
    if (Fault.Drop) {
        Res.status = 200;
        Res.set_content_provider(64, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return true;
    }
    Res.status = Fault.Status;
    if (!Fault.Location.isEmpty())
        Res.set_header("Location", Fault.Location.toStdString());
    if (!Fault.Body.isEmpty())
        Res.set_content(Fault.Body.toStdString(), "application/json; charset=utf-8");
    return true;
}

QString PathOf(const httplib::Request& Req) {
    return QString::fromStdString(Req.path);
}

void LoseAnswer(httplib::Response& Res) {
    Res.set_header(KLoseAnswer, "1");
}

} // namespace simulated
