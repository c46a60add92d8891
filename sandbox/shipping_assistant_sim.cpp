// The simulated shipping-assistant service: hosts, seeding, the checks every
// API request passes, and the sign-in (Taobao's authorisation page, the
// route host and the landing page). Trades: shipping_assistant_trades_sim;
// batch import: shipping_assistant_batch_sim.
#include "shipping_assistant_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <httplib.h>

namespace {

using simulated::KUserAgent;
using simulated::RandomHex;
using simulated::Redirect;
// The client id must appear verbatim in the "/authorize" query that expectedQuery builds, and the
// app key must come back as "appkey" on the landing page; nothing else reads either constant.
const char* const KClientId = "80285135";
const char* const KAppKey = "12161223";

// Tip and Query are HTML-escaped before they go into the page. The hidden "q" field carries the
// original "/authorize" query, so "/login" can compare it again and redirect back with it.
QString AuthorizePage(const QString& Query, const QString& Tip) {
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>淘宝网 - 授权登录</title>"
               "</head><body><h3>快递助手 申请使用你的淘宝账号</h3><p id=\"tip\">%1</p>"
               "<form id=\"loginForm\" method=\"post\" action=\"/login\">"
               "<input type=\"hidden\" name=\"q\" value=\"%2\">"
               "<input id=\"username\" name=\"username\" placeholder=\"会员名/手机号\">"
               "<input id=\"password\" name=\"password\" type=\"password\" placeholder=\"密码\">"
               "<button id=\"loginBtn\" type=\"submit\">授权并登录</button></form></body></html>")
        .arg(Tip.toHtmlEscaped(), Query.toHtmlEscaped());
}

// "name=value" pairs of a Cookie header, in order.
QList<QPair<QString, QString>> CookiePairs(const QString& Header) {
    // Empty parts and parts without a name before '=' are dropped, and duplicate names are kept in
    // order; for example "a=1; b; =2; a=3" gives ("a","1") and ("a","3").
    QList<QPair<QString, QString>> out;
    for (const QString& pair : Header.split(u';')) {
        const int eq = pair.indexOf(u'=');
        if (eq > 0)
            out.append({pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed()});
    }
    return out;
}

} // namespace

// Routes are registered here, before Start binds any port, so each host answers its paths from the
// first request on.
TSimKdzs::TSimKdzs() {
    SignInRoutes();
    TradeRoutes();
    BatchRoutes();
}

TSimKdzs::~TSimKdzs() {
    Stop();
}

void TSimKdzs::Start(int AuthPort, int RoutePort, int WebPort, int ApiPort) {
    // Hosts start in the order auth, route, web, API; a port of 0 lets each one pick its own.
    FAuth.Start(AuthPort);
    FRoute.Start(RoutePort);
    FWeb.Start(WebPort);
    FApi.Start(ApiPort);
}

// Also run by the destructor, so the hosts stop before the state their handlers use is destroyed.
void TSimKdzs::Stop() {
    FAuth.Stop();
    FRoute.Stop();
    FWeb.Stop();
    FApi.Stop();
}

// The API host's address by IP. Check accepts requests only under this name or a session's landing
// host, not under DomainAuthority's bare "localhost".
QString TSimKdzs::ApiAuthority() const {
    return QStringLiteral("127.0.0.1:%1").arg(FApi.Port());
}

QString TSimKdzs::DomainAuthority() const {
    return QStringLiteral("localhost:%1").arg(FApi.Port());
}

QList<QPair<QString, QString>> TSimKdzs::HostKeys() const {
    // Four keys take each host's own origin; "kdzs_domain" is built from DomainAuthority, so it
    // names the API port under "localhost".
    return {{QStringLiteral("taobao_auth"), FAuth.Origin()},
            {QStringLiteral("kdzs_route"), FRoute.Origin()},
            {QStringLiteral("kdzs_web"), FWeb.Origin()},
            {QStringLiteral("kdzs_api"), FApi.Origin()},
            {QStringLiteral("kdzs_domain"), QStringLiteral("http://") + DomainAuthority()}};
}

// ------------------------------------------------------------------ seeding

void TSimKdzs::SetAccount(const QString& User, const QString& Password) {
    std::lock_guard<std::mutex> lock(FMutex);
    FUser = User;
    FPassword = Password;
}

// A shop whose TaobaoId is already known replaces the earlier entry in its position; only new ids
// are appended.
void TSimKdzs::AddShop(const TKdzsShop& Shop) {
    std::lock_guard<std::mutex> lock(FMutex);
    for (TKdzsShop& s : FShops) {
        if (s.TaobaoId == Shop.TaobaoId) {
            s = Shop;
            return;
        }
    }
    FShops.append(Shop);
}

// A trade whose Tid is already indexed overwrites its slot, so positions in FTrades never move.
// The tid and every oid then map to that position, and both secrets map to their clear text for
// Decrypt.
void TSimKdzs::AddTrades(const QList<TKdzsTrade>& Trades) {
    std::lock_guard<std::mutex> lock(FMutex);
    for (const TKdzsTrade& t : Trades) {
        const auto it = FTradeIndex.constFind(t.Tid);
        int index = 0;
        if (it != FTradeIndex.constEnd()) {
            index = it.value();
            FTrades[index] = t;
        } else {
            index = static_cast<int>(FTrades.size());
            FTrades.append(t);
        }
        FTradeIndex.insert(t.Tid, index);
        for (const TKdzsOrder& o : t.Orders)
            FTradeIndex.insert(o.Oid, index);
        FSecrets.insert(t.ReceiverSecret, t.RealName);
        FSecrets.insert(t.MobileSecret, t.RealPhone);
    }
}

// Each trade has exactly one order, and that order's oid is the tid. The shop's id modulo 100000,
// times a million, plus N makes the serial. For TaobaoId 2200001 and N 7: 1 * 1000000 + 7 =
// 1000007, so the tid is 3100000000001000007 and the TogetherId is 5000001000007.
TKdzsTrade TSimKdzs::MakeTrade(qint64 TaobaoId, int N, const QDateTime& PayTime) {
    static const char* const names[] = {"张三", "李四", "王五", "赵六", "孙七", "周八"};
    static const char* const provinces[] = {"浙江省", "广东省", "江苏省", "四川省"};
    static const char* const cities[] = {"杭州市", "广州市", "南京市", "成都市"};
    static const char* const districts[] = {"西湖区", "天河区", "鼓楼区", "武侯区"};
    TKdzsTrade t;
    t.TaobaoId = TaobaoId;
    const qint64 serial = TaobaoId % 100000 * 1000000 + N;
    t.Tid = QString::number(3100000000000000000LL + serial);
    // The title number is N % 7 + 1, the price is 30 + N % 40 with ".90", and the total is 28 + N
    // % 40 with ".90"; for N 7 that gives 8, "37.90" and "35.90".
    t.Orders.append({t.Tid, QStringLiteral("纯棉短袖T恤 %1 号").arg(N % 7 + 1),
                     QStringLiteral("%1.90").arg(30 + N % 40),
                     QStringLiteral("%1.90").arg(28 + N % 40)});
    // Because the TogetherId comes from the serial, no two trades share one, so each made trade is
    // its own parcel.
    t.TogetherId = 5000000000000LL + serial;
    t.PayTime = PayTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // One index k picks province, city and district together, so the three always belong to the
    // same row of the tables.
    const int k = N % 4;
    t.RealName = QString::fromUtf8(names[N % 6]);
    // The phone is 139 followed by N padded to eight digits; N 7 gives "13900000007".
    t.RealPhone = QStringLiteral("139%1").arg(N % 100000000, 8, 10, QChar(u'0'));
    t.Province = QString::fromUtf8(provinces[k]);
    t.City = QString::fromUtf8(cities[k]);
    t.District = QString::fromUtf8(districts[k]);
    t.Address = QStringLiteral("学院路%1号").arg(N % 500 + 1);
    // Both secrets contain the serial, so they are distinct per trade, and AddTrades registers
    // what each decrypts to.
    t.ReceiverSecret = QStringLiteral("~rs~%1~").arg(serial);
    t.MobileSecret = QStringLiteral("~ms~%1~").arg(serial);
    return t;
}

// Shops 2200001 and 2200002 give serial prefixes 1 and 2, so their trades never collide. Trade i
// was paid i*5+1 hours ago, so i 0 is one hour back and i 2 is eleven hours back.
void TSimKdzs::SeedDemo(int Count) {
    TKdzsShop a;
    a.TaobaoId = 2200001;
    a.Nick = QStringLiteral("淘宝演示店一");
    a.Senders.append({301, QStringLiteral("浙江省"), QStringLiteral("金华市"),
                      QStringLiteral("义乌市"), QStringLiteral("福田街道商城大道1号"),
                      QStringLiteral("周掌柜"), QStringLiteral("13957900011")});
    TKdzsShop b;
    b.TaobaoId = 2200002;
    b.Nick = QStringLiteral("淘宝演示店二");
    b.Senders.append({302, QStringLiteral("广东省"), QStringLiteral("广州市"),
                      QStringLiteral("白云区"), QStringLiteral("机场路88号"),
                      QStringLiteral("吴掌柜"), QStringLiteral("13957900012")});
    AddShop(a);
    AddShop(b);
    const QDateTime now = QDateTime::currentDateTime();
    QList<TKdzsTrade> list;
    for (const TKdzsShop& shop : {a, b})
        for (int i = 0; i < Count; ++i)
            list << MakeTrade(shop.TaobaoId, i, now.addSecs(-3600LL * (i * 5 + 1)));
    AddTrades(list);
}

// The session gets no LandingHost and no Ticket. Check therefore accepts it only on the API
// authority, and it can never pass the landing page. FSerial is shared with "/forward.jsp", so
// rsid names stay unique across both paths.
QString TSimKdzs::IssueSession() {
    std::lock_guard<std::mutex> lock(FMutex);
    auto s = std::make_unique<TSession>();
    s->Token = RandomHex(16);
    s->RsidName = QStringLiteral("rsid_%1").arg(700000 + ++FSerial);
    s->JSession = RandomHex(12).toUpper();
    // The "_tb_token_" value is random and kept nowhere; Check never looks at it.
    const QString text = QStringLiteral("JSESSIONID=%1; %2=%3; _tb_token_=%4")
                             .arg(s->JSession, s->RsidName, s->Token, RandomHex(4));
    FSessions.push_back(std::move(s));
    return text;
}

void TSimKdzs::RevokeSessions() {
    std::lock_guard<std::mutex> lock(FMutex);
    // Kept alive (handlers may hold one), but no longer signed in.
    for (auto& s : FSessions)
        s->Token = QStringLiteral("revoked-") + RandomHex(8);
}

// Faults are appended, so several faults for one path queue up in order.
void TSimKdzs::InjectFault(const QString& Path, const TKdzsFault& Fault) {
    std::lock_guard<std::mutex> lock(FMutex);
    FFaults.append({Path, Fault});
}

// A second call for the same tid replaces the earlier message.
void TSimKdzs::FailDelivery(const QString& Tid, const QString& Message) {
    std::lock_guard<std::mutex> lock(FMutex);
    FFailDelivery.insert(Tid, Message);
}

void TSimKdzs::RejectImport(const QString& Tid, const QString& Message) {
    std::lock_guard<std::mutex> lock(FMutex);
    FRejectImport.insert(Tid, Message);
}

void TSimKdzs::ListImportLastFirst(bool On) {
    std::lock_guard<std::mutex> lock(FMutex);
    FListLastFirst = On;
}

void TSimKdzs::ListResultsLastFirst(bool On) {
    std::lock_guard<std::mutex> lock(FMutex);
    FResultsLastFirst = On;
}

void TSimKdzs::ImportWholeParcels(bool On) {
    std::lock_guard<std::mutex> lock(FMutex);
    FWholeParcels = On;
}

// Only injected faults and per-trade failures are cleared; the three ordering and parcel flags
// keep their values.
void TSimKdzs::ClearFaults() {
    std::lock_guard<std::mutex> lock(FMutex);
    FFaults.clear();
    FFailDelivery.clear();
    FRejectImport.clear();
}

// ------------------------------------------------------------------ state

TKdzsTrade TSimKdzs::Trade(const QString& Tid) const {
    // The index holds oids too, so an oid finds its trade. An unknown number gives a
    // default-constructed trade with an empty Tid.
    std::lock_guard<std::mutex> lock(FMutex);
    const auto it = FTradeIndex.constFind(Tid);
    return it == FTradeIndex.constEnd() ? TKdzsTrade() : FTrades[it.value()];
}

bool TSimKdzs::IsWaiting(const QString& Tid) const {
    std::lock_guard<std::mutex> lock(FMutex);
    const auto it = FTradeIndex.constFind(Tid);
    // An unknown tid counts as not waiting.
    return it != FTradeIndex.constEnd() && !FTrades[it.value()].Shipped;
}

int TSimKdzs::WaitingCount(qint64 TaobaoId) const {
    std::lock_guard<std::mutex> lock(FMutex);
    int n = 0;
    for (const TKdzsTrade& t : FTrades)
        n += t.TaobaoId == TaobaoId && !t.Shipped ? 1 : 0;
    return n;
}

QList<QList<QStringList>> TSimKdzs::UploadedRows() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FUploaded;
}

QStringList TSimKdzs::UploadedFileNames() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FUploadedNames;
}

QList<QByteArray> TSimKdzs::UploadedWorkbooks() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FUploadedBytes;
}

QStringList TSimKdzs::Rejections() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRejections;
}

QList<TRecordedRequest> TSimKdzs::RequestsTo(const QString& Path) const {
    // Results are grouped host by host (auth, route, web, API), not merged in the order the
    // requests arrived.
    return FAuth.RequestsTo(Path) + FRoute.RequestsTo(Path) + FWeb.RequestsTo(Path) +
           FApi.RequestsTo(Path);
}

void TSimKdzs::ClearRequests() {
    FAuth.ClearRequests();
    FRoute.ClearRequests();
    FWeb.ClearRequests();
    FApi.ClearRequests();
}

// Takes no lock itself. The pointer points into FTrades and is used while the caller still holds
// the lock.
TKdzsTrade* TSimKdzs::FindTrade(const QString& Number) {
    const auto it = FTradeIndex.constFind(Number);
    return it == FTradeIndex.constEnd() ? nullptr : &FTrades[it.value()];
}

// Takes no lock itself. An unknown secret gives an empty string.
QString TSimKdzs::Decrypt(const QString& Secret) const {
    return FSecrets.value(Secret);
}

// ------------------------------------------------------------------ checks

bool TSimKdzs::Fault(const httplib::Request& Req, httplib::Response& Res) {
    // The fault is looked up and taken under the lock, but answered after the lock is released.
    TKdzsFault f;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!simulated::TakeFaultFor(FFaults, Req, f))
            return false;
    }
    return simulated::AnswerFault(Res, f);
}

// Status 200 marks a lost session: the body then says result 101. Any other status answers result
// 400. Either way the reason is kept in Rejections.
void TSimKdzs::Refuse(httplib::Response& Res, const QString& Path, const QString& Why, int Status) {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FRejections << Path + QStringLiteral(": ") + Why;
    }
    const bool session = Status == 200;
    TSimServer::ReplyJson(
        Res,
        QJsonDocument(QJsonObject{{QStringLiteral("result"), session ? 101 : 400},
                                  {QStringLiteral("message"),
                                   session ? QStringLiteral("登录已失效，请重新登录")
                                           : QStringLiteral("请求参数错误")},
                                  {QStringLiteral("reason"), Why}})
            .toJson(QJsonDocument::Compact),
        Status);
}

TSimKdzs::TSession* TSimKdzs::Check(const httplib::Request& Req, httplib::Response& Res,
                                    const TRecordedRequest& R, const QStringList& Fields,
                                    const QString& ApiName, bool AfterUpload) {
    // The expected Origin is the web host's port on https, even though the web host itself is
    // started by Start like the others.
    const QString web =
        QStringLiteral("https://") + QStringLiteral("127.0.0.1:%1").arg(FWeb.Port());
    const struct {
        const char* Name;
        QString Value;
    } exact[] = {
        {"User-Agent", QString::fromLatin1(KUserAgent)},
        {"Accept", QStringLiteral("application/json")},
        {"Origin", web},
        {"Referer", web + QStringLiteral("/newIndex/index.xhtml")},
        {"Sec-Fetch-Site", QStringLiteral("same-origin")},
        {"Sec-Fetch-Mode", QStringLiteral("cors")},
        {"Sec-Fetch-Dest", QStringLiteral("empty")},
        {"Accept-Encoding", QStringLiteral("gzip, deflate, br")},
        {"Accept-Language", QStringLiteral("zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6")},
    };
    // Checks run in this order: headers, content type, method, session, host, form members,
    // api_name. The first failure answers and returns nullptr, so later checks never run.
    for (const auto& h : exact) {
        const QString name = QString::fromLatin1(h.Name);
        // The server reads header values without their surrounding blanks
        // (the user agent's leading one included).
        if (R.Header(name) != h.Value.trimmed()) {
            Refuse(Res, R.Path, QStringLiteral("header %1 is \"%2\"").arg(name, R.Header(name)));
            return nullptr;
        }
    }
    const QString type = R.Header(QStringLiteral("Content-Type"));
    // An empty Fields list marks the upload, which needs a multipart body. AfterUpload accepts any
    // urlencoded type. Every other request needs the exact urlencoded type with "; charset=UTF-8".
    const bool upload = Fields.isEmpty();
    const bool typeOk =
        upload        ? type.startsWith(QLatin1String("multipart/form-data"))
        : AfterUpload ? type.startsWith(QLatin1String("application/x-www-form-urlencoded"))
                      : type == QLatin1String("application/x-www-form-urlencoded; charset=UTF-8");
    if (!typeOk) {
        Refuse(Res, R.Path, QStringLiteral("content type \"%1\"").arg(type));
        return nullptr;
    }
    // The method is checked after the content type, so a GET with a wrong type is refused for its
    // type.
    if (R.Method != u"POST") {
        Refuse(Res, R.Path, QStringLiteral("method ") + R.Method);
        return nullptr;
    }
    // The session: its "rsid_" cookie, the same value in "qnquerystring",
    // and its JSESSIONID.
    const QString qn = R.Header(QStringLiteral("qnquerystring"));
    QString rsidName, rsid, jsession;
    // The first cookie whose name starts with "rsid_" is kept; for JSESSIONID the last one wins.
    for (const auto& p : CookiePairs(R.Header(QStringLiteral("Cookie")))) {
        if (p.first.startsWith(QLatin1String("rsid_")) && rsidName.isEmpty()) {
            rsidName = p.first;
            rsid = p.second;
        }
        if (p.first == u"JSESSIONID")
            jsession = p.second;
    }
    TSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // A session matches only when token, rsid name and JSESSIONID all agree and the rsid is
        // not empty. A revoked token is random, so it no longer matches the cookie the client
        // holds.
        for (auto& s : FSessions)
            if (!rsid.isEmpty() && s->Token == rsid && s->RsidName == rsidName &&
                s->JSession == jsession)
                session = s.get();
    }
    // Both a missing session and a "qnquerystring" that differs from the rsid value are answered
    // with HTTP 200 and result 101.
    if (!session || qn != rsid) {
        Refuse(Res, R.Path, QStringLiteral("no session (qnquerystring \"%1\")").arg(qn), 200);
        return nullptr;
    }
    const QString host = QString::fromStdString(Req.get_header_value("Host"));
    // Host names are compared case-insensitively. A session from IssueSession has no landing host,
    // so only ApiAuthority passes for it.
    if (host.compare(ApiAuthority(), Qt::CaseInsensitive) != 0 &&
        (session->LandingHost.isEmpty() ||
         host.compare(session->LandingHost, Qt::CaseInsensitive) != 0)) {
        Refuse(Res, R.Path, QStringLiteral("host ") + host);
        return nullptr;
    }
    if (!upload) {
        const QStringList names = R.FormFieldNames();
        // The form member names must equal Fields exactly, in count and in order.
        if (names != Fields) {
            Refuse(Res, R.Path, QStringLiteral("form members ") + names.join(u','));
            return nullptr;
        }
        // An empty ApiName skips this check.
        if (!ApiName.isEmpty() && R.Param(QStringLiteral("api_name")) != ApiName) {
            Refuse(Res, R.Path, QStringLiteral("api_name ") + R.Param(QStringLiteral("api_name")));
            return nullptr;
        }
    }
    // FSessions owns each session and never erases one, so this pointer stays usable after the
    // lock is gone.
    return session;
}

// ------------------------------------------------------------------ sign-in

void TSimKdzs::SignInRoutes() {
    // The redirect_uri is unencoded inside the expected text, and the whole query must match the
    // request's raw query string exactly.
    const auto expectedQuery = [this] {
        return QStringLiteral("response_type=code&client_id=%1&redirect_uri=http://127.0.0.1:%2/"
                              "forward.jsp")
            .arg(QString::fromLatin1(KClientId))
            .arg(FRoute.Port());
    };

    FAuth.Get("/authorize",
              [this, expectedQuery](const httplib::Request& req, httplib::Response& res) {
                  if (Fault(req, res))
                      return;
                  const TRecordedRequest r = TSimServer::Record(req);
                  if (r.Query != expectedQuery()) {
                      Refuse(res, r.Path, QStringLiteral("query ") + r.Query);
                      res.set_content(QStringLiteral("应用授权参数错误").toStdString(),
                                      "text/plain; charset=utf-8");
                      return;
                  }
                  bool signedIn = false;
                  QString code;
                  {
                      std::lock_guard<std::mutex> lock(FMutex);
                      // The "tb_sess" cookie must name a sign-in that "/login" recorded.
                      signedIn = FTaobaoSessions.contains(r.Cookie(QStringLiteral("tb_sess")));
                      if (signedIn) {
                          // The code is stored here and removed by the first "/forward.jsp" that
                          // presents it.
                          code = RandomHex(10);
                          FCodes.insert(code);
                      }
                  }
                  if (!signedIn) {
                      res.set_content(AuthorizePage(r.Query, QString()).toStdString(),
                                      "text/html; charset=utf-8");
                      return;
                  }
                  // The code goes to whatever redirect_uri the query carries, which the check
                  // above has fixed to the route host's "/forward.jsp"; the state is left empty.
                  Redirect(res, r.Param(QStringLiteral("redirect_uri")) + QStringLiteral("?code=") +
                                    code + QStringLiteral("&state="));
              });

    FAuth.Post("/login", [this, expectedQuery](const httplib::Request& req,
                                               httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        const QString q = r.Param(QStringLiteral("q"));
        bool ok = false;
        QString session;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Credentials are compared to the current FUser/FPassword under the lock, so a
            // SetAccount call takes effect on the next attempt.
            ok = r.Param(QStringLiteral("username")) == FUser &&
                 r.Param(QStringLiteral("password")) == FPassword;
            if (ok) {
                session = RandomHex(12);
                FTaobaoSessions << session;
            }
        }
        // Wrong credentials or a changed "q" both redisplay the form with the tip, and no cookie
        // is set.
        if (!ok || q != expectedQuery()) {
            res.set_content(
                AuthorizePage(q, QStringLiteral("账号名或登录密码不正确")).toStdString(),
                "text/html; charset=utf-8");
            return;
        }
        res.set_header("Set-Cookie",
                       QStringLiteral("tb_sess=%1; Path=/; HttpOnly").arg(session).toStdString());
        // The redirect returns to "/authorize" with the same query, and the new "tb_sess" cookie
        // lets it issue a code there.
        Redirect(res, QStringLiteral("/authorize?") + q);
    });

    FRoute.Get("/forward.jsp", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        QString landing;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // QSet::remove returns true only while the code is still present, so each code opens
            // exactly one session.
            if (FCodes.remove(r.Param(QStringLiteral("code")))) {
                auto s = std::make_unique<TSession>();
                ++FSerial;
                s->Token = RandomHex(16);
                s->RsidName = QStringLiteral("rsid_%1").arg(700000 + FSerial);
                s->JSession = RandomHex(12).toUpper();
                // The landing host's label is FSerial % 9 + 1; serial 3 gives "tb4.localhost:<api
                // port>", and serial 9 gives "tb1".
                s->LandingHost =
                    QStringLiteral("tb%1.localhost:%2").arg(FSerial % 9 + 1).arg(FApi.Port());
                s->Ticket = RandomHex(8);
                landing = QStringLiteral("http://%1/newIndex/index.xhtml?appkey=%2&ticket=%3")
                              .arg(s->LandingHost, QString::fromLatin1(KAppKey), s->Ticket);
                FSessions.push_back(std::move(s));
            }
        }
        // An unknown or reused code is answered with status 400.
        if (landing.isEmpty()) {
            res.status = 400;
            res.set_content(QStringLiteral("授权码无效").toStdString(),
                            "text/plain; charset=utf-8");
            return;
        }
        Redirect(res, landing);
    });

    // This page is static: it runs no fault, records nothing and checks nothing.
    FWeb.Get("/newIndex/index.xhtml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>快递助手</title>"
                        "</head><body>快递助手</body></html>",
                        "text/html; charset=utf-8");
    });

    // The landing page is served by the host the route chose, which is the
    // API host under another name.
    FApi.Get("/newIndex/index.xhtml", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        const QString host = QString::fromStdString(req.get_header_value("Host"));
        const QString ticket = r.Param(QStringLiteral("ticket"));
        TSession* found = nullptr;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // The ticket must match and the request's Host must be the session's landing host. The
            // ticket is cleared under the same lock, so a second visit is refused.
            for (auto& s : FSessions)
                if (!ticket.isEmpty() && s->Ticket == ticket &&
                    s->LandingHost.compare(host, Qt::CaseInsensitive) == 0)
                    found = s.get();
            if (found)
                found->Ticket.clear();
        }
        // The app key is checked only after the ticket is cleared, so a wrong appkey still uses up
        // the ticket.
        if (!found || r.Param(QStringLiteral("appkey")) != QLatin1String(KAppKey)) {
            res.status = 403;
            res.set_content(QStringLiteral("请重新登录").toStdString(),
                            "text/plain; charset=utf-8");
            return;
        }
        // Each set_header call adds its own Set-Cookie header. The JSESSIONID and "rsid_<n>"
        // cookies carry exactly the values that Check later compares.
        res.set_header(
            "Set-Cookie",
            QStringLiteral("JSESSIONID=%1; Path=/; HttpOnly").arg(found->JSession).toStdString());
        res.set_header(
            "Set-Cookie",
            QStringLiteral("%1=%2; Path=/").arg(found->RsidName, found->Token).toStdString());
        res.set_header("Set-Cookie",
                       QStringLiteral("_tb_token_=%1; Path=/").arg(RandomHex(4)).toStdString());
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>快递助手-打单发货"
            "</title></head><body><div id=\"app\">首页</div></body></html>",
            "text/html; charset=utf-8");
    });
}
