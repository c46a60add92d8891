/*
 * Holds the simulated merchant back office's state and serves its HTML sign-in pages, session and
 * token checks, seeding, fault injection and Date header. A client signs in at /login/ and gets a
 * PASS_ID cookie whose value is kept in FSessions. /login/ and /home/ also hand out _nano_fp and
 * api_uid cookies, which TokenOk hashes with the request URL to get the Anti-Content value it
 * expects. The constructor registers the pages, then the API, then catch-all routes answering
 * 40400, and last a post-routing hook that sets Date. Shared state sits behind FMutex, so the
 * setters and test hooks may be called while the server runs.
 */
#include "merchant_backoffice_sim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <array>
#include <httplib.h>

namespace {

using simulated::KUserAgent;
using simulated::Mask;
using simulated::RandomHex;
using simulated::Redirect;
using simulated::Reply;

// Set by a fault that wants its answer without a "Date" header, or with a
// "Date" of its own; read by the post-routing handler on the same worker
// thread.
thread_local bool tNoDate = false;
// Empty means the Date is taken from ServerTime(); both values are reset after each response, so a
// fault changes only one answer.
thread_local std::string tDate;

// toStdString produces UTF-8, which the headers and bodies here are sent as.
std::string Utf8(const QString& Text) {
    return Text.toStdString();
}

// The C locale gives English day and month names whatever the system locale is.
QString HttpDate(const QDateTime& Utc) {
    return QLocale::c().toString(Utc.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" GMT");
}

// ---- the token

std::array<quint32, 4096> KeyTable(quint32 Seed) {
    // Each word comes from adding a fixed step to a running state and mixing the result with
    // shifts and multiplies, so a given seed always yields the same table and TokenOk can
    // recompute the client's token.
    std::array<quint32, 4096> k{};
    quint32 s = Seed;
    for (quint32& v : k) {
        s += 0x9E3779B9u;
        quint32 z = s;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        v = z ^ (z >> 16);
    }
    return k;
}

// UTF-8 of Text read as UTF-16 units (a lone surrogate as U+FFFD), then 0x1F.
void AppendUtf8(const QString& Text, QByteArray& Out) {
    const auto* u = Text.utf16();
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        quint32 c = u[i];
        // A high surrogate followed by a low one is joined into one code point, e.g. D83D DE00
        // gives 1F600, which then takes four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        // A surrogate still left here is unpaired and is written as U+FFFD, that is EF BF BD.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            Out += static_cast<char>(c);
        } else if (c < 0x800) {
            Out += static_cast<char>(0xC0 | (c >> 6));
            Out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            Out += static_cast<char>(0xE0 | (c >> 12));
            Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            Out += static_cast<char>(0xF0 | (c >> 18));
            Out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The separator after each field keeps the fields apart in the hash input, so "ab" then "c"
    // differs from "a" then "bc".
    Out += '\x1f';
}

// Token passes R from 1 to 29, never 0 or 32, where one of the shifts would be undefined.
quint32 Rotl(quint32 X, int R) {
    return (X << R) | (X >> (32 - R));
}

// Mixing step applied to every lane in each of Token's four final rounds.
quint32 Finish(quint32 X) {
    X ^= X >> 16;
    X *= 0x85EBCA6Bu;
    X ^= X >> 13;
    X *= 0xC2B2AE35u;
    return X ^ (X >> 16);
}

} // namespace

// Always 35 characters: "0aq" followed by four lanes of 8 hex digits each.
QString TSimMms::Token(const QString& Url, const QString& NanoFp, const QString& ApiUid,
                       quint32 Seed) {
    const std::array<quint32, 4096> k = KeyTable(Seed);
    QByteArray data;
    AppendUtf8(Url, data);
    AppendUtf8(NanoFp, data);
    AppendUtf8(ApiUid, data);
    // The input length seeds the first lane, so inputs of different lengths start apart.
    quint32 h[4] = {k[0] ^ static_cast<quint32>(data.size()), k[1], k[2], k[3]};
    // Byte i goes to lane i mod 4; it picks a table word from its value and position, rotates by 1
    // to 29 bits, multiplies, and folds in the next lane shifted right by 7.
    for (qsizetype i = 0; i < data.size(); ++i) {
        const quint32 b = static_cast<quint8>(data[i]);
        const quint32 ui = static_cast<quint32>(i);
        const int lane = static_cast<int>(i & 3);
        // Masking keeps the index within 0..4095; e.g. byte 0x41 at i=17 reads k[1040+1+7] =
        // k[1048].
        const quint32 key = k[(b * 16 + (ui & 15) + (ui >> 4) * 7) & 4095];
        quint32 x = h[lane] ^ key ^ ((b + 1) * 0x01000193u);
        x = Rotl(x, static_cast<int>(i % 29) + 1);
        x *= 0x5BD1E995u;
        h[lane] = x ^ (h[(lane + 1) & 3] >> 7);
    }
    // Uses the last 16 table words, four per round; each lane also adds the lane before it, and
    // for lane 0 that is lane 3 from the previous round.
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j)
            h[j] = Finish(h[j] + k[4095 - r * 4 - j] + h[(j + 3) & 3]);
    // Each lane is zero-padded to exactly 8 hex digits.
    QString out = QStringLiteral("0aq");
    for (const quint32 v : h)
        out += QStringLiteral("%1").arg(v, 8, 16, QChar(u'0'));
    return out;
}

// Pages first, then the API, then the catch-alls, because the first matching pattern wins.
TSimMms::TSimMms() {
    Routes();
    ApiRoutes();
    // Anything no route takes is an error of the back office's own.
    const auto unknown = [this](const httplib::Request& req, httplib::Response& res) {
        Q_UNUSED(req);
        Refuse(res, 40400, QStringLiteral("接口不存在"), 404);
    };
    // Registered after every real route, so any unknown GET, POST, PUT or DELETE gets 40400 with
    // HTTP 404.
    FServer.Get(".*", unknown);
    FServer.Post(".*", unknown);
    FServer.Http().Put(".*", unknown);
    FServer.Http().Delete(".*", unknown);
    // Runs after every handler, refusals and faults included, on the worker thread that set
    // tNoDate and tDate, and clears them so the next request on that thread starts clean.
    FServer.Http().set_post_routing_handler(
        [this](const httplib::Request&, httplib::Response& res) {
            if (!tNoDate)
                res.set_header("Date", tDate.empty() ? Utf8(HttpDate(ServerTime())) : tDate);
            tNoDate = false;
            tDate.clear();
        });
}

// Stops the server before the members its handlers use are destroyed.
TSimMms::~TSimMms() {
    Stop();
}

void TSimMms::Start(int Port) {
    FServer.Start(Port);
}

void TSimMms::Stop() {
    FServer.Stop();
}

// One host key pointing dravik at this server's Origin().
QList<QPair<QString, QString>> TSimMms::HostKeys() const {
    return {{QStringLiteral("pdd_mms"), Origin()}};
}

// TokenOk reads the seed on each request, so a change applies from the next token check, and
// clients must hash with the same seed.
void TSimMms::SetTokenSeed(quint32 Seed) {
    std::lock_guard<std::mutex> lock(FMutex);
    FSeed = Seed;
}

// ------------------------------------------------------------------ seeding

void TSimMms::SetAccount(const QString& User, const QString& Password, const QString& MallName) {
    std::lock_guard<std::mutex> lock(FMutex);
    FUser = User;
    FPassword = Password;
    FMallName = MallName;
}

QString TSimMms::User() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FUser;
}

QString TSimMms::Password() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FPassword;
}

QString TSimMms::MallName() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FMallName;
}

void TSimMms::SetRefundAddresses(const QList<TMmsRefundAddress>& List) {
    std::lock_guard<std::mutex> lock(FMutex);
    FRefund = List;
}

void TSimMms::AddOrder(const TMmsOrder& Order) {
    AddOrders({Order});
}

void TSimMms::AddOrders(const QList<TMmsOrder>& Orders) {
    std::lock_guard<std::mutex> lock(FMutex);
    FOrders.append(Orders);
}

void TSimMms::ClearOrders() {
    std::lock_guard<std::mutex> lock(FMutex);
    FOrders.clear();
}

// Derived only from N. Example: N=7 gives Id 5200000007, OrderSn 261210-000000000000007, goods
// number 1, TotalPrice 3690 and OrderAmount 3490, with names[1] and region index 3.
TMmsOrder TSimMms::MakeOrder(int N, qint64 ConfirmMs) {
    static const char* const names[] = {"张三", "李四", "王五", "赵六", "孙七", "周八"};
    static const char* const provinces[] = {"浙江省", "广东省", "江苏省", "四川省"};
    static const char* const cities[] = {"杭州市", "广州市", "南京市", "成都市"};
    static const char* const districts[] = {"西湖区", "天河区", "鼓楼区", "武侯区"};
    TMmsOrder o;
    o.Id = QString::number(5200000000LL + N);
    o.OrderSn = QStringLiteral("261210-%1").arg(N, 15, 10, QChar(u'0'));
    o.GoodsName = QStringLiteral("陶瓷马克杯 %1 号").arg(N % 7 + 1);
    o.GoodsId = 600000000000LL + N % 7;
    o.ConfirmMs = ConfirmMs;
    o.Remark = N % 5 == 0 ? QStringLiteral("请尽快发货") : QString();
    o.TotalPrice = 2990 + (N % 30) * 100;
    o.OrderAmount = o.TotalPrice - 200;
    const int k = N % 4;
    o.RealName = QString::fromUtf8(names[N % 6]);
    o.RealMobile = QStringLiteral("139%1").arg(N % 100000000, 8, 10, QChar(u'0'));
    o.RealAddress = QStringLiteral("学院路%1号 %2单元").arg(N % 500 + 1).arg(N % 9 + 1);
    o.Province = QString::fromUtf8(provinces[k]);
    o.City = QString::fromUtf8(cities[k]);
    o.District = QString::fromUtf8(districts[k]);
    // The masked copies fill the list fields; the Real fields go out only through the receiver
    // route.
    o.ReceiverName = Mask(o.RealName, 1);
    o.Phone = Mask(o.RealMobile, 3);
    o.Address = Mask(o.RealAddress, 2);
    return o;
}

void TSimMms::SetCourierList(const QList<QPair<QString, int>>& Couriers) {
    std::lock_guard<std::mutex> lock(FMutex);
    FCouriers = Couriers;
}

void TSimMms::SetServerTime(const QDateTime& Utc) {
    std::lock_guard<std::mutex> lock(FMutex);
    FServerTime = Utc;
}

QDateTime TSimMms::ServerTime() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FServerTime.isValid() ? FServerTime.toUTC() : QDateTime::currentDateTimeUtc();
}

void TSimMms::SeedDemo(int Count) {
    SetRefundAddresses({{7001, QStringLiteral("浙江省"), QStringLiteral("金华市"),
                         QStringLiteral("义乌市"), QStringLiteral("国际商贸城一区88号"),
                         QStringLiteral("陈店长"), QStringLiteral("13957900088")}});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<TMmsOrder> list;
    for (int i = 0; i < Count; ++i)
        list << MakeOrder(i + 1, now - 3600000LL * (i * 4 + 1));
    AddOrders(list);
    // Replaces any earlier courier list; shipping checks id and name together against it.
    SetCourierList({{QStringLiteral("中通快递"), 115},
                    {QStringLiteral("圆通快递"), 85},
                    {QStringLiteral("韵达快递"), 121},
                    {QStringLiteral("申通快递"), 1},
                    {QStringLiteral("顺丰快递"), 44},
                    {QStringLiteral("邮政快递包裹"), 132}});
}

// Registers a PASS_ID without a sign-in and returns a cookie string that also carries fresh
// api_uid and _nano_fp values.
QString TSimMms::IssueSession() {
    std::lock_guard<std::mutex> lock(FMutex);
    const QString pass = RandomHex(16);
    FSessions.append(pass);
    return QStringLiteral("api_uid=%1; _nano_fp=%2; PASS_ID=%3")
        .arg(RandomHex(10), RandomHex(12), pass);
}

// Forgets every PASS_ID, so later session-bound requests get 43001 until someone signs in again.
void TSimMms::RevokeSessions() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSessions.clear();
}

// Appended, so several faults may wait on the same path.
void TSimMms::InjectFault(const QString& Path, const TMmsFault& Fault) {
    std::lock_guard<std::mutex> lock(FMutex);
    FFaults.append({Path, Fault});
}

void TSimMms::ClearFaults() {
    std::lock_guard<std::mutex> lock(FMutex);
    FFaults.clear();
}

TMmsOrder TSimMms::Order(const QString& Id) const {
    std::lock_guard<std::mutex> lock(FMutex);
    for (const TMmsOrder& o : FOrders)
        if (o.Id == Id)
            return o;
    return {};
}

int TSimMms::WaitingCount() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return static_cast<int>(std::count_if(FOrders.begin(), FOrders.end(),
                                          [](const TMmsOrder& o) { return !o.Shipped; }));
}

// ------------------------------------------------------------------ checks

void TSimMms::Refuse(httplib::Response& Res, int Code, const QString& Msg, int Status) {
    Reply(Res,
          {{QStringLiteral("success"), false},
           {QStringLiteral("error_code"), Code},
           {QStringLiteral("error_msg"), Msg}},
          Status);
}

bool TSimMms::Fault(const TRecordedRequest& R, httplib::Response& Res) {
    TMmsFault f;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto recorded = [&R]() -> const TRecordedRequest& { return R; };
        // The fault is searched and taken under the lock; the answer is written after the lock is
        // released.
        if (!simulated::TakeFaultFor(FFaults, R.Path, recorded, f))
            return false;
    }
    // A Date fault writes no answer: it only sets the thread-locals the post-routing hook reads,
    // and the route goes on normally.
    if (f.NoDate || !f.Date.isEmpty()) {
        tNoDate = f.NoDate;
        tDate = f.Date.toStdString();
        return false; // the normal answer, without its Date or with that one
    }
    return simulated::AnswerFault(Res, f);
}

bool TSimMms::SignedIn(const TRecordedRequest& R) const {
    const QString pass = R.Cookie(QStringLiteral("PASS_ID"));
    std::lock_guard<std::mutex> lock(FMutex);
    // An empty PASS_ID never counts, even if an empty value were stored.
    return !pass.isEmpty() && FSessions.contains(pass);
}

bool TSimMms::Admit(const TRecordedRequest& R, httplib::Response& Res,
                    const QList<QPair<QString, QString>>& Headers, bool NeedSession) const {
    // The agent's leading blank is optional white space on the wire.
    if (R.Header(QStringLiteral("User-Agent")) != QString::fromLatin1(KUserAgent).trimmed()) {
        Refuse(Res, 40001, QStringLiteral("请求头不符：User-Agent"), 400);
        return false;
    }
    // Headers are checked in list order and the first mismatch is named in the error; headers
    // missing from the list are not checked.
    for (const auto& h : Headers) {
        if (R.Header(h.first) != h.second) {
            Refuse(Res, 40001, QStringLiteral("请求头不符：") + h.first, 400);
            return false;
        }
    }
    // The session is checked last, so a bad header is reported before an expired session.
    if (NeedSession && !SignedIn(R)) {
        Refuse(Res, 43001, QStringLiteral("会话已过期，请重新登录"));
        return false;
    }
    return true;
}

bool TSimMms::TokenOk(const TRecordedRequest& R, httplib::Response& Res) const {
    quint32 seed = 0;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        seed = FSeed;
    }
    // The expected token covers Origin() followed by the request path, plus the _nano_fp and
    // api_uid cookies, hashed with the current seed.
    const QString expected = Token(Origin() + R.Path, R.Cookie(QStringLiteral("_nano_fp")),
                                   R.Cookie(QStringLiteral("api_uid")), seed);
    if (R.Header(QStringLiteral("Anti-Content")) == expected)
        return true;
    // Any token mismatch gets 54001 with HTTP 403.
    Refuse(Res, 54001, QStringLiteral("请求异常，请刷新页面后重试"), 403);
    return false;
}

// ------------------------------------------------------------------ pages

void TSimMms::Routes() {
    const auto page = [](const QString& Title, const QString& Body) {
        return Utf8(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1"
                                   "</title></head><body>%2</body></html>")
                        .arg(Title, Body));
    };
    // The tip and the redirect are both HTML-escaped before they go into the page.
    const auto loginForm = [page](const QString& Redirect, const QString& Tip) {
        return page(QStringLiteral("拼多多商家后台"),
                    QStringLiteral("<h3>商家登录</h3><p id=\"tip\">%1</p>"
                                   "<form id=\"loginForm\" method=\"post\" action=\"/login/\">"
                                   "<input type=\"hidden\" name=\"redirectUrl\" value=\"%2\">"
                                   "<input id=\"username\" name=\"username\">"
                                   "<input id=\"password\" name=\"password\" type=\"password\">"
                                   "<button id=\"loginBtn\" type=\"submit\">登录</button></form>")
                        .arg(Tip.toHtmlEscaped(), Redirect.toHtmlEscaped()));
    };

    // The site's root sends the browser on to the home page.
    FServer.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(TSimServer::Record(req), res))
            return;
        // Sent on to /home/, which itself checks the session.
        Redirect(res, Origin() + QStringLiteral("/home/"));
    });

    FServer.Get("/login/", [this, loginForm](const httplib::Request& req, httplib::Response& res) {
        const TRecordedRequest r = TSimServer::Record(req);
        if (Fault(r, res))
            return;
        // Set only when missing, so a client keeps one value across visits and its expected tokens
        // stay the same.
        if (r.Cookie(QStringLiteral("_nano_fp")).isEmpty())
            res.set_header(
                "Set-Cookie",
                Utf8(QStringLiteral("_nano_fp=Xp%1; Path=/; Max-Age=31536000").arg(RandomHex(12))));
        res.set_content(loginForm(r.Param(QStringLiteral("redirectUrl")), QString()),
                        "text/html; charset=utf-8");
    });

    FServer.Post("/login/", [this, loginForm](const httplib::Request& req, httplib::Response& res) {
        const TRecordedRequest r = TSimServer::Record(req);
        if (Fault(r, res))
            return;
        const QString redirect = r.Param(QStringLiteral("redirectUrl"));
        QString pass;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Compared under the lock because SetAccount may change the account at the same time.
            if (r.Param(QStringLiteral("username")) == FUser &&
                r.Param(QStringLiteral("password")) == FPassword) {
                pass = RandomHex(16);
                FSessions.append(pass);
            }
        }
        // A failed sign-in returns the form again, with a normal status and an error tip.
        if (pass.isEmpty()) {
            res.set_content(loginForm(redirect, QStringLiteral("账号或密码错误")),
                            "text/html; charset=utf-8");
            return;
        }
        res.set_header("Set-Cookie",
                       Utf8(QStringLiteral("PASS_ID=%1; Path=/; HttpOnly").arg(pass)));
        // Only addresses of this host are followed after the sign-in.
        Redirect(res, redirect.startsWith(Origin() + u'/') ? redirect
                                                           : Origin() + QStringLiteral("/home/"));
    });

    FServer.Get("/home/", [this, page](const httplib::Request& req, httplib::Response& res) {
        const TRecordedRequest r = TSimServer::Record(req);
        if (Fault(r, res))
            return;
        // A signed-out visitor goes to the form with this page as redirectUrl, percent-encoded so
        // the colon and slashes survive as one query value.
        if (!SignedIn(r)) {
            Redirect(res, Origin() + QStringLiteral("/login/?redirectUrl=") +
                              QString::fromLatin1(
                                  QUrl::toPercentEncoding(Origin() + QStringLiteral("/home/"))));
            return;
        }
        // api_uid is handed out only after sign-in and only if missing; the token check needs it
        // along with _nano_fp from the login page.
        if (r.Cookie(QStringLiteral("api_uid")).isEmpty())
            res.set_header(
                "Set-Cookie",
                Utf8(QStringLiteral("api_uid=rB%1; Path=/; Max-Age=31536000").arg(RandomHex(10))));
        res.set_content(page(QStringLiteral("商家后台首页"),
                             QStringLiteral("<h3>%1</h3>").arg(MallName().toHtmlEscaped())),
                        "text/html; charset=utf-8");
    });
}
