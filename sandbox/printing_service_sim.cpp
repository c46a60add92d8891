/*
 * Simulates a shipping-label printing service on three local hosts: a platform sign-in host
 * (FAuth), the service's web host (FWeb) and its API host (FApi). A seller posts the login form to
 * get a "PASS_ID" session, "/service-market/auth" turns that session and the app id into a
 * one-time code, and the web callback trades the code for a service token set as cookies. API
 * routes accept only a known token, some also the fixed "pati" parameter, and then read or change
 * the seeded shops and shipments. All seeded and session state sits behind FMutex because handlers
 * run on server threads, and every handler consults the injected faults before anything else.
 */
#include "printing_service_sim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <httplib.h>

namespace {

using simulated::Mask;
using simulated::RandomHex;
using simulated::Redirect;
using simulated::Reply;

// The value the "pati" parameter must equal on the routes checked by PatiOk; Pati() hands it to
// tests.
const char* const KPati = "Hq7LmRbZ2eKsWd5TjNc8XuAo3GiYf6Vp";
// The app id that "/service-market/auth" compares "client_id" against until SetAppId replaces it;
// ValueKeys publishes it to the program.
const char* const KDefaultAppId = "5d1c0a4f7e2b9c83a6f0d4e1b7c2a958";

// httplib bodies and headers take std::string; toStdString yields UTF-8, which the Chinese pages
// and messages need.
std::string Utf8(const QString& Text) {
    return Text.toStdString();
}

// Records the request through TSimServer::Record and reads one parameter from it, for handlers
// that need nothing else from the request.
QString Param(const httplib::Request& Req, const char* Name) {
    return TSimServer::Record(Req).Param(QString::fromLatin1(Name));
}

// "700000000007" becomes the JSON number 700000000007, while "abc", an empty string or AsText true
// stay text; the number passes through double, which holds integers exactly up to 2^53.
QJsonValue NumberOrText(const QString& Text, bool AsText = false) {
    bool ok = false;
    const qint64 n = Text.toLongLong(&ok);
    if (ok && !AsText)
        return QJsonValue(static_cast<double>(n));
    return QJsonValue(Text);
}

// The form posts username, password and the hidden redirectUrl back to "/login"; Tip fills the
// "#tip" paragraph, and both values are HTML-escaped before insertion.
QString SignInPage(const QString& RedirectUrl, const QString& Tip) {
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>拼多多商家后台</title>"
               "</head><body><h3>商家登录</h3><p id=\"tip\">%1</p>"
               "<form id=\"loginForm\" method=\"post\" action=\"/login\">"
               "<input type=\"hidden\" name=\"redirectUrl\" value=\"%2\">"
               "<input id=\"username\" name=\"username\" placeholder=\"账号\">"
               "<input id=\"password\" name=\"password\" type=\"password\" placeholder=\"密码\">"
               "<button id=\"loginBtn\" type=\"submit\">登录</button></form></body></html>")
        .arg(Tip.toHtmlEscaped(), RedirectUrl.toHtmlEscaped());
}

} // namespace

// All routes are registered once here, on servers that are not yet started.
TSimDdPrint::TSimDdPrint() : FAppId(QString::fromLatin1(KDefaultAppId)) {
    Routes();
}

// Stops all three servers, whose handlers capture this.
TSimDdPrint::~TSimDdPrint() {
    Stop();
}

// Each host gets its own port, started in the order auth, web, API.
void TSimDdPrint::Start(int AuthPort, int WebPort, int ApiPort) {
    FAuth.Start(AuthPort);
    FWeb.Start(WebPort);
    FApi.Start(ApiPort);
}

// The same connection and answer delays are applied to all three hosts.
void TSimDdPrint::SetDelays(int ConnectionMs, int AnswerMs) {
    FAuth.SetDelays(ConnectionMs, AnswerMs);
    FWeb.SetDelays(ConnectionMs, AnswerMs);
    FApi.SetDelays(ConnectionMs, AnswerMs);
}

void TSimDdPrint::Stop() {
    FAuth.Stop();
    FWeb.Stop();
    FApi.Stop();
}

// Three names mapped to the three origins, so the program under test can be pointed at these
// hosts.
QList<QPair<QString, QString>> TSimDdPrint::HostKeys() const {
    return {{QStringLiteral("pdd_auth"), AuthOrigin()},
            {QStringLiteral("ddprint_web"), WebOrigin()},
            {QStringLiteral("ddprint_api"), ApiOrigin()}};
}

// The one non-address value the program needs: the app id it sends as "client_id".
QList<QPair<QString, QString>> TSimDdPrint::ValueKeys() const {
    return {{QStringLiteral("ddprint_appid"), AppId()}};
}

// Locked because the auth route reads FAppId on a server thread.
QString TSimDdPrint::AppId() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FAppId;
}

void TSimDdPrint::SetAppId(const QString& Id) {
    std::lock_guard<std::mutex> lock(FMutex);
    FAppId = Id;
}

QString TSimDdPrint::Pati() {
    return QString::fromLatin1(KPati);
}

// ------------------------------------------------------------------ seeding

void TSimDdPrint::SetAccount(const QString& User, const QString& Password) {
    std::lock_guard<std::mutex> lock(FMutex);
    // Only later form posts are checked against these; seller sessions already issued stay valid.
    FUser = User;
    FPassword = Password;
}

// A shop with the same ShopId is replaced whole in its place, otherwise appended, so shop ids stay
// unique in FShops.
void TSimDdPrint::AddShop(const TDdShop& Shop) {
    std::lock_guard<std::mutex> lock(FMutex);
    for (TDdShop& s : FShops) {
        if (s.ShopId == Shop.ShopId) {
            s = Shop;
            return;
        }
    }
    FShops.append(Shop);
}

// Sets the flag on every shop with that id; an unknown id changes nothing. An unauthorized shop
// makes the stat route answer code 5.
void TSimDdPrint::SetShopAuthorized(const QString& ShopId, bool Authorized) {
    std::lock_guard<std::mutex> lock(FMutex);
    for (TDdShop& s : FShops)
        if (s.ShopId == ShopId)
            s.Authorized = Authorized;
}

void TSimDdPrint::AddShipment(const TDdShipment& Shipment) {
    AddShipments({Shipment});
}

// FShipmentIndex maps ShipmentId to the position in FShipments; a known id is overwritten in
// place, shipped state included.
void TSimDdPrint::AddShipments(const QList<TDdShipment>& Shipments) {
    std::lock_guard<std::mutex> lock(FMutex);
    for (const TDdShipment& s : Shipments) {
        const auto it = FShipmentIndex.constFind(s.ShipmentId);
        if (it != FShipmentIndex.constEnd()) {
            FShipments[it.value()] = s;
        } else {
            // The index is inserted before the append, so the current size is the new element's
            // position: with 3 shipments held, the new one gets index 3.
            FShipmentIndex.insert(s.ShipmentId, static_cast<int>(FShipments.size()));
            FShipments.append(s);
        }
    }
}

// Builds shipment N of a shop deterministically. For ShopId 880001 and N 7: 880001 % 100000 =
// 80001, id 700000000000 + 8000100000 + 7 = 708000100007, order sn "261201-000080001000007", goods
// "保温杯 1 号" with id 300000000, receiver 李四 at 13800000007, 四川省 成都市 武侯区 文一路8号, no seller note (7 %
// 5 ≠ 0), goods 27.90 and paid 25.90. Ids stay distinct within a shop while N is below 100000.
TDdShipment TSimDdPrint::MakeShipment(qint64 ShopId, int N, const QDateTime& ConfirmTime) {
    static const char* const names[] = {"张三", "李四", "王五", "赵六", "孙七", "周八"};
    static const char* const provinces[] = {"浙江省", "广东省", "江苏省", "四川省"};
    static const char* const cities[] = {"杭州市", "广州市", "南京市", "成都市"};
    static const char* const districts[] = {"西湖区", "天河区", "鼓楼区", "武侯区"};
    TDdShipment s;
    s.ShopId = ShopId;
    s.ShipmentId = QString::number(700000000000LL + ShopId % 100000 * 100000 + N);
    s.OrderSn = QStringLiteral("261201-%1").arg(ShopId % 100000 * 1000000 + N, 15, 10, QChar(u'0'));
    s.GoodsName = QStringLiteral("保温杯 %1 号").arg(N % 7 + 1);
    s.GoodsId = 300000000LL + N % 7;
    // One index k picks province, city and district, so the three always belong together.
    const int k = N % 4;
    s.RealName = QString::fromUtf8(names[N % 6]);
    s.RealPhone = QStringLiteral("138%1").arg(N % 100000000, 8, 10, QChar(u'0'));
    s.Province = QString::fromUtf8(provinces[k]);
    s.City = QString::fromUtf8(cities[k]);
    s.District = QString::fromUtf8(districts[k]);
    s.RealAddress = QStringLiteral("文一路%1号").arg(N % 500 + 1);
    // The list shows these masked forms; the clear values are served only through the decrypt
    // routes.
    s.ReceiveName = Mask(s.RealName, 1);
    s.Mobile = Mask(s.RealPhone, 3);
    s.ShippingAddress = Mask(s.RealAddress, 2);
    // Formatted in the time spec of the given QDateTime.
    s.ConfirmTime = ConfirmTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    s.SellerNote = N % 5 == 0 ? QStringLiteral("加急") : QString();
    s.GoodsAmount = QStringLiteral("%1.90").arg(20 + N % 30);
    s.PayAmount = QStringLiteral("%1.90").arg(18 + N % 30);
    return s;
}

// Two demo shops with Count shipments each, N counting from 0, confirmed 1, 6, 11 … hours before
// now (i*5+1 hours), plus two couriers. Calling it again replaces the shops and the shipments with
// the same ids rather than adding duplicates.
void TSimDdPrint::SeedDemo(int Count) {
    TDdShop a;
    a.ShopId = QStringLiteral("880001");
    a.Name = QStringLiteral("拼多多演示店一");
    a.FacilityId = 501;
    a.Province = QStringLiteral("浙江省");
    a.City = QStringLiteral("义乌市");
    a.District = QStringLiteral("稠城街道");
    a.Address = QStringLiteral("国际商贸城二区18号");
    a.SenderName = QStringLiteral("李店长");
    a.SenderMobile = QStringLiteral("13957900001");
    // b starts as a copy of a, so both shops share the region and differ in id, name, facility,
    // street and sender.
    TDdShop b = a;
    b.ShopId = QStringLiteral("880002");
    b.Name = QStringLiteral("拼多多演示店二");
    b.FacilityId = 502;
    b.Address = QStringLiteral("国际商贸城五区7号");
    b.SenderName = QStringLiteral("王店长");
    b.SenderMobile = QStringLiteral("13957900002");
    AddShop(a);
    AddShop(b);
    const QDateTime now = QDateTime::currentDateTime();
    QList<TDdShipment> list;
    // Shop ids are text on TDdShop but numeric on TDdShipment, hence toLongLong.
    for (const TDdShop& shop : {a, b})
        for (int i = 0; i < Count; ++i)
            list << MakeShipment(shop.ShopId.toLongLong(), i, now.addSecs(-3600LL * (i * 5 + 1)));
    AddShipments(list);
    SetCourierList({{QStringLiteral("丹鸟"), 1002}, {QStringLiteral("众邮快递"), 1003}});
}

// Replaces the whole list; the courier route serves each id as text.
void TSimDdPrint::SetCourierList(const QList<QPair<QString, qint64>>& Couriers) {
    std::lock_guard<std::mutex> lock(FMutex);
    FCouriers = Couriers;
}

// Adds a token to the same list the OAuth callback fills, giving an API session without the
// sign-in and authorization pages.
QString TSimDdPrint::IssueToken() {
    std::lock_guard<std::mutex> lock(FMutex);
    const QString t = RandomHex(16);
    FTokens.append(t);
    return t;
}

// Mirrors the two cookies the OAuth callback sets: "ddp_sid" holds the first 8 characters,
// "express_flag" the whole token.
QString TSimDdPrint::SessionCookieText(const QString& Token) const {
    return QStringLiteral("ddp_sid=%1; express_flag=%2").arg(Token.left(8), Token);
}

// Only API tokens are dropped; seller "PASS_ID" sessions and unused codes in FCodes stay.
void TSimDdPrint::RevokeTokens() {
    std::lock_guard<std::mutex> lock(FMutex);
    FTokens.clear();
}

// Queued in FFaults; Fault() takes from this queue per request through simulated::TakeFaultFor.
void TSimDdPrint::InjectFault(const QString& Path, const TDdFault& Fault) {
    std::lock_guard<std::mutex> lock(FMutex);
    FFaults.append({Path, Fault});
}

void TSimDdPrint::ClearFaults() {
    std::lock_guard<std::mutex> lock(FMutex);
    FFaults.clear();
}

// Returns a copy, or a default-constructed shipment when the id is unknown.
TDdShipment TSimDdPrint::Shipment(const QString& ShipmentId) const {
    std::lock_guard<std::mutex> lock(FMutex);
    const auto it = FShipmentIndex.constFind(ShipmentId);
    return it == FShipmentIndex.constEnd() ? TDdShipment() : FShipments[it.value()];
}

// Takes no lock: callers must hold FMutex. Returns null for an unknown id or one of another shop;
// the pointer points into FShipments and is only used while the lock is held and before the list
// grows.
TDdShipment* TSimDdPrint::ShipmentOfShop(const QString& Id, qint64 ShopId) {
    const auto it = FShipmentIndex.constFind(Id);
    if (it == FShipmentIndex.constEnd() || FShipments[it.value()].ShopId != ShopId)
        return nullptr;
    return &FShipments[it.value()];
}

// An unknown id counts as not waiting.
bool TSimDdPrint::IsWaiting(const QString& ShipmentId) const {
    std::lock_guard<std::mutex> lock(FMutex);
    const auto it = FShipmentIndex.constFind(ShipmentId);
    return it != FShipmentIndex.constEnd() && !FShipments[it.value()].Shipped;
}

// Counts every unshipped shipment of the shop, by numeric shop id.
int TSimDdPrint::WaitingCount(qint64 ShopId) const {
    std::lock_guard<std::mutex> lock(FMutex);
    int n = 0;
    for (const TDdShipment& s : FShipments)
        if (s.ShopId == ShopId && !s.Shipped)
            ++n;
    return n;
}

QList<TRecordedRequest> TSimDdPrint::RequestsTo(const QString& Path) const {
    // Results are grouped per host in the order auth, web, API, not interleaved by arrival.
    return FAuth.RequestsTo(Path) + FWeb.RequestsTo(Path) + FApi.RequestsTo(Path);
}

void TSimDdPrint::ClearRequests() {
    FAuth.ClearRequests();
    FWeb.ClearRequests();
    FApi.ClearRequests();
}

// ------------------------------------------------------------------ checks

bool TSimDdPrint::Fault(const httplib::Request& Req, httplib::Response& Res) {
    // The fault is taken under the lock but answered after releasing it; true means the response
    // is written and the handler must return.
    TDdFault f;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!simulated::TakeFaultFor(FFaults, Req, f))
            return false;
    }
    return simulated::AnswerFault(Res, f);
}

// Needs the "AccessToken" cookie non-empty, equal to "express_flag" and among the issued tokens;
// on failure the 401 answer is already written into Res.
bool TSimDdPrint::SignedIn(const TRecordedRequest& R, httplib::Response& Res) const {
    const QString token = R.Cookie(QStringLiteral("AccessToken"));
    const QString flag = R.Cookie(QStringLiteral("express_flag"));
    bool ok = false;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        ok = !token.isEmpty() && token == flag && FTokens.contains(token);
    }
    if (!ok)
        Reply(Res, {{QStringLiteral("code"), 401},
                    {QStringLiteral("msg"), QStringLiteral("登录已失效，请重新登录")}});
    return ok;
}

// On mismatch the body carries code 403, so the caller just returns.
bool TSimDdPrint::PatiOk(const TRecordedRequest& R, httplib::Response& Res) const {
    if (R.Param(QStringLiteral("pati")) == Pati())
        return true;
    Reply(Res,
          {{QStringLiteral("code"), 403}, {QStringLiteral("msg"), QStringLiteral("非法请求")}});
    return false;
}

// ------------------------------------------------------------------ routes

void TSimDdPrint::Routes() {
    // ---- the platform's merchant host

    FAuth.Get("/login", [this](const httplib::Request& req, httplib::Response& res) {
        // Faults are checked before anything else, so an injected fault wins over sign-in and
        // parameter checks on every route.
        if (Fault(req, res))
            return;
        // The redirectUrl of the query is carried into the form's hidden field, so the post knows
        // where to go next.
        res.set_content(Utf8(SignInPage(Param(req, "redirectUrl"), QString())),
                        "text/html; charset=utf-8");
    });

    // Credentials are compared under the lock; on success a random session is appended to
    // FSellerSessions, which this code never prunes.
    FAuth.Post("/login", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        const QString redirect = r.Param(QStringLiteral("redirectUrl"));
        bool ok = false;
        QString session;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            ok = r.Param(QStringLiteral("username")) == FUser &&
                 r.Param(QStringLiteral("password")) == FPassword;
            if (ok) {
                session = RandomHex(12);
                FSellerSessions.append(session);
            }
        }
        // A wrong account re-renders the form with the error tip and keeps the redirect address.
        if (!ok) {
            res.set_content(Utf8(SignInPage(redirect, QStringLiteral("账号或密码错误"))),
                            "text/html; charset=utf-8");
            return;
        }
        res.set_header("Set-Cookie",
                       Utf8(QStringLiteral("PASS_ID=%1; Path=/; HttpOnly").arg(session)));
        // Only addresses of this host are followed after the sign-in.
        if (redirect.startsWith(AuthOrigin() + u'/'))
            Redirect(res, redirect);
        else
            res.set_content(Utf8(QStringLiteral("登录成功")), "text/plain; charset=utf-8");
    });

    // A code is minted only when the seller is signed in and the app id matches, and it stores the
    // state in FCodes. The parameter check below runs before the sign-in check, so bad parameters
    // get 400 even without a session.
    FAuth.Get("/service-market/auth", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        const QString pass = r.Cookie(QStringLiteral("PASS_ID"));
        QString code;
        bool signedIn = false;
        bool knownApp = false;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            signedIn = !pass.isEmpty() && FSellerSessions.contains(pass);
            knownApp = r.Param(QStringLiteral("client_id")) == FAppId;
            if (signedIn && knownApp) {
                code = RandomHex(10);
                FCodes.insert(code, r.Param(QStringLiteral("state")));
            }
        }
        const QString redirectUri = r.Param(QStringLiteral("redirect_uri"));
        if (!knownApp || r.Param(QStringLiteral("response_type")) != u"code" ||
            !redirectUri.startsWith(WebOrigin() + u'/')) {
            res.status = 400;
            res.set_content(Utf8(QStringLiteral("应用授权参数错误")), "text/plain; charset=utf-8");
            return;
        }
        // Without a session the browser goes to the login page carrying this full address, which
        // passes the same-host check after the post and returns here.
        if (!signedIn) {
            const QString self = AuthOrigin() + QString::fromStdString(req.target);
            Redirect(res, AuthOrigin() + QStringLiteral("/login?redirectUrl=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(self)));
            return;
        }
        // The code is appended with "&" or "?" depending on whether redirect_uri already has a
        // query; state is percent-encoded, the hex code needs no encoding.
        Redirect(res, redirectUri + (redirectUri.contains(u'?') ? u'&' : u'?') +
                          QStringLiteral("code=") + code + QStringLiteral("&state=") +
                          QString::fromLatin1(
                              QUrl::toPercentEncoding(r.Param(QStringLiteral("state")))));
    });

    // ---- the service's web host

    FWeb.Get("/oauth/pinduoduo/", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        // The callback of the web host: exchanges a code minted by the auth host for an API token.
        const QString code = Param(req, "code");
        QString token;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // remove() deletes the code, so each code works once; a second use or an unknown code
            // gets 400.
            if (FCodes.remove(code) > 0) {
                token = RandomHex(16);
                FTokens.append(token);
            }
        }
        if (token.isEmpty()) {
            res.status = 400;
            res.set_content(Utf8(QStringLiteral("授权码无效")), "text/plain; charset=utf-8");
            return;
        }
        // httplib keeps both Set-Cookie headers, since set_header adds to a multimap. The page
        // then goes to the app's hash route.
        res.set_header("Set-Cookie",
                       Utf8(QStringLiteral("ddp_sid=%1; Path=/; HttpOnly").arg(token.left(8))));
        res.set_header("Set-Cookie", Utf8(QStringLiteral("express_flag=%1; Path=/").arg(token)));
        Redirect(res, QStringLiteral("/#/index/home"));
    });

    // A static page for the web host's root.
    FWeb.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>电子面单打印"
                        "</title></head><body><div id=\"app\">首页</div></body></html>",
                        "text/html; charset=utf-8");
    });

    // ---- the service's API host

    FApi.Get("/common/shops", [this](const httplib::Request& req, httplib::Response& res) {
        // Needs the token but not "pati". Each shop id is a JSON number, or text when ShopIdAsText
        // is set, nested under data.shop_list.pinduoduo.
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        if (!SignedIn(r, res))
            return;
        QJsonArray list;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            for (const TDdShop& s : FShops)
                list.append(
                    QJsonObject{{QStringLiteral("shop_id"), NumberOrText(s.ShopId, s.ShopIdAsText)},
                                {QStringLiteral("shop_name"), s.Name},
                                {QStringLiteral("enabled"), s.Enabled},
                                {QStringLiteral("platform"), QStringLiteral("pinduoduo")}});
        }
        Reply(res, {{QStringLiteral("code"), 0},
                    {QStringLiteral("msg"), QString()},
                    {QStringLiteral("data"),
                     QJsonObject{{QStringLiteral("shop_list"),
                                  QJsonObject{{QStringLiteral("pinduoduo"), list}}}}}});
    });

    // Lists the sender facility of the shops whose text id equals shop_id; shops with FacilityId 0
    // are skipped, and an unknown shop gets an empty list with code 0.
    FApi.Get("/common/facility/list", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        if (!SignedIn(r, res) || !PatiOk(r, res))
            return;
        const QString shopId = r.Param(QStringLiteral("shop_id"));
        QJsonArray data;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            for (const TDdShop& s : FShops) {
                if (s.ShopId != shopId || s.FacilityId == 0)
                    continue;
                data.append(QJsonObject{{QStringLiteral("facility_id"), s.FacilityId},
                                        {QStringLiteral("province_name"), s.Province},
                                        {QStringLiteral("city_name"), s.City},
                                        {QStringLiteral("district_name"), s.District},
                                        {QStringLiteral("shipping_address"), s.Address},
                                        {QStringLiteral("sender_name"), s.SenderName},
                                        {QStringLiteral("sender_mobile"), s.SenderMobile}});
            }
        }
        Reply(res, {{QStringLiteral("code"), 0},
                    {QStringLiteral("msg"), QString()},
                    {QStringLiteral("data"), data}});
    });

    // Checks in order: unknown shop gives 404, an unauthorized one code 5, otherwise the count of
    // its unshipped shipments.
    FApi.Get("/single/shop/shipment/stat", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        if (!SignedIn(r, res) || !PatiOk(r, res))
            return;
        const QString shopId = r.Param(QStringLiteral("shop_id"));
        int found = -1;
        bool authorized = false;
        int waiting = 0;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            for (int i = 0; i < FShops.size(); ++i) {
                if (FShops[i].ShopId == shopId) {
                    found = i;
                    authorized = FShops[i].Authorized;
                }
            }
            // Shipments hold numeric shop ids, so the requested text is matched against
            // QString::number: "880001" matches 880001, "0880001" does not.
            for (const TDdShipment& s : FShipments)
                if (QString::number(s.ShopId) == shopId && !s.Shipped)
                    ++waiting;
        }
        if (found < 0) {
            Reply(res, {{QStringLiteral("code"), 404},
                        {QStringLiteral("msg"), QStringLiteral("店铺不存在")}});
            return;
        }
        if (!authorized) {
            Reply(res, {{QStringLiteral("code"), 5},
                        {QStringLiteral("msg"), QStringLiteral("店铺授权已过期")},
                        {QStringLiteral("data"), QJsonObject()}});
            return;
        }
        Reply(res, {{QStringLiteral("code"), 0},
                    {QStringLiteral("msg"), QString()},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("wait_ship"), waiting}}}});
    });

    FApi.Get("/single/shipments/get", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        if (!SignedIn(r, res) || !PatiOk(r, res))
            return;
        // page_no counts from 0: page_no 1 with page_size 20 returns matches 20 to 39. A missing
        // page_no means 0 and a missing or non-positive page_size means 20.
        const qint64 shopId = r.Param(QStringLiteral("shop_id")).toLongLong();
        const int pageNo = r.Param(QStringLiteral("page_no")).toInt();
        int pageSize = r.Param(QStringLiteral("page_size")).toInt();
        if (pageSize <= 0)
            pageSize = 20;
        // "WAIT_SHIP" selects unshipped shipments; any other status, or none, selects only shipped
        // ones.
        const bool waitShip = r.Param(QStringLiteral("shipment_status")) == u"WAIT_SHIP";
        QJsonArray list;
        int total = 0;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Computed in 64 bits so a large page number cannot overflow int.
            const qint64 first = static_cast<qint64>(pageNo) * pageSize;
            for (const TDdShipment& s : FShipments) {
                if (s.ShopId != shopId || s.Shipped != !waitShip)
                    continue;
                if (total >= first && total < first + pageSize)
                    list.append(QJsonObject{
                        {QStringLiteral("shipment_id"), NumberOrText(s.ShipmentId)},
                        {QStringLiteral("shop_id"), static_cast<double>(s.ShopId)},
                        {QStringLiteral("goods_name"), s.GoodsName},
                        {QStringLiteral("goods_id"), static_cast<double>(s.GoodsId)},
                        {QStringLiteral("platform_order_sns"), s.OrderSn},
                        {QStringLiteral("receive_name"), s.ReceiveName},
                        {QStringLiteral("mobile"), s.Mobile},
                        {QStringLiteral("province_name"), s.Province},
                        {QStringLiteral("city_name"), s.City},
                        {QStringLiteral("district_name"), s.District},
                        {QStringLiteral("shipping_address"), s.ShippingAddress},
                        {QStringLiteral("confirm_time"), s.ConfirmTime},
                        {QStringLiteral("seller_note"), s.SellerNote},
                        {QStringLiteral("pay_amount"), s.PayAmount},
                        {QStringLiteral("goods_amount"), s.GoodsAmount},
                        {QStringLiteral("tracking_number"), s.TrackingNumber},
                        {QStringLiteral("shipment_status"),
                         s.Shipped ? QStringLiteral("SHIPPED") : QStringLiteral("WAIT_SHIP")}});
                // total counts every match, not only the page, and is returned as total_num.
                ++total;
            }
        }
        Reply(res,
              {{QStringLiteral("code"), 0},
               {QStringLiteral("msg"), QString()},
               {QStringLiteral("data"), QJsonObject{{QStringLiteral("total_num"), total},
                                                    {QStringLiteral("page_no"), pageNo},
                                                    {QStringLiteral("shipment_list"), list}}}});
    });

    // Builds one decrypt handler: Member names the answer's field, and Which picks the name (0),
    // phone (1) or address (2). It needs the token but not "pati".
    const auto decrypt = [this](const char* Member, int Which) {
        return [this, Member, Which](const httplib::Request& req, httplib::Response& res) {
            if (Fault(req, res))
                return;
            const TRecordedRequest r = TSimServer::Record(req);
            if (!SignedIn(r, res))
                return;
            QJsonParseError err{};
            const QJsonObject body = QJsonDocument::fromJson(r.Body, &err).object();
            if (err.error != QJsonParseError::NoError) {
                Reply(res, {{QStringLiteral("code"), 400},
                            {QStringLiteral("msg"), QStringLiteral("参数错误")}});
                return;
            }
            // Converting through QVariant accepts shipment_id and shop_id sent either as JSON
            // numbers or as text.
            const QString id = body.value(QStringLiteral("shipment_id")).toVariant().toString();
            const qint64 shopId = body.value(QStringLiteral("shop_id")).toVariant().toLongLong();
            const QString sn = body.value(QStringLiteral("platform_order_sn")).toString();
            QString value;
            bool found = false;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                if (const TDdShipment* shipment = ShipmentOfShop(id, shopId)) {
                    // The shipment must belong to shop_id and carry the same platform_order_sn,
                    // otherwise code 1; the clear value is copied under the lock.
                    found = shipment->OrderSn == sn;
                    value = Which == 0   ? shipment->RealName
                            : Which == 1 ? shipment->RealPhone
                                         : shipment->RealAddress;
                }
            }
            if (!found) {
                Reply(res, {{QStringLiteral("code"), 1},
                            {QStringLiteral("msg"), QStringLiteral("订单不存在")}});
                return;
            }
            // The value is answered under "order_info", not "data".
            Reply(res, {{QStringLiteral("code"), 0},
                        {QStringLiteral("msg"), QString()},
                        {QStringLiteral("order_info"),
                         QJsonObject{{QString::fromLatin1(Member), value},
                                     {QStringLiteral("platform_order_sn"), sn}}}});
        };
    };
    // The three decrypt routes share one handler and differ only in field name and choice.
    FApi.Post("/pdd/control/decrypt/v1/receiverName", decrypt("receiver_name", 0));
    FApi.Post("/pdd/control/decrypt/v1/receiverPhone", decrypt("receiver_phone", 1));
    FApi.Post("/pdd/control/decrypt/v1/receiverAddress", decrypt("receiver_address", 2));

    // Needs the token only; each courier id is sent as text with "is_set" "0".
    FApi.Get("/shipping/setting/unAdd/list", [this](const httplib::Request& req,
                                                    httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        if (!SignedIn(r, res))
            return;
        QJsonArray data;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            for (const auto& c : FCouriers)
                data.append(QJsonObject{{QStringLiteral("shipping_name"), c.first},
                                        {QStringLiteral("shipping_id"), QString::number(c.second)},
                                        {QStringLiteral("is_set"), QStringLiteral("0")}});
        }
        Reply(res, {{QStringLiteral("code"), 0},
                    {QStringLiteral("msg"), QString()},
                    {QStringLiteral("data"), data}});
    });

    // Reads only the first entry of shipment_list. Checks run in order: the shipment exists in the
    // shop, is not shipped, the courier id is positive and the number is non-blank after trimming.
    // It stores the number and courier without shipping, so a second call before shipping
    // overwrites both.
    FApi.Post("/single/shipments/trackingnumber/normal", [this](const httplib::Request& req,
                                                                httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        if (!SignedIn(r, res) || !PatiOk(r, res))
            return;
        const QString id = r.Param(QStringLiteral("shipment_list[0][shipment_id]"));
        const QString number = r.Param(QStringLiteral("shipment_list[0][tracking_number]"));
        const qint64 shippingId = r.Param(QStringLiteral("shipping_id")).toLongLong();
        const qint64 shopId = r.Param(QStringLiteral("shop_id")).toLongLong();
        QString error;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            TDdShipment* shipment = ShipmentOfShop(id, shopId);
            if (!shipment) {
                error = QStringLiteral("发货单不存在");
            } else if (shipment->Shipped) {
                error = QStringLiteral("发货单已发货");
            } else if (shippingId <= 0) {
                error = QStringLiteral("请选择快递公司");
            } else if (number.trimmed().isEmpty()) {
                error = QStringLiteral("运单号不能为空");
            } else {
                shipment->TrackingNumber = number;
                shipment->ShippingId = shippingId;
            }
        }
        if (!error.isEmpty()) {
            Reply(res, {{QStringLiteral("code"), 1}, {QStringLiteral("msg"), error}});
            return;
        }
        Reply(res, {{QStringLiteral("code"), 0},
                    {QStringLiteral("msg"), QString()},
                    {QStringLiteral("data"), QJsonObject()}});
    });

    // Shipping out needs a stored tracking number and the same courier id as stored: stored with
    // 1002 and sent with 1003 fails with "请先填写运单号". Once shipped, both routes refuse the shipment.
    FApi.Post("/single/shipments/shippingOut", [this](const httplib::Request& req,
                                                      httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        if (!SignedIn(r, res) || !PatiOk(r, res))
            return;
        const QString id = r.Param(QStringLiteral("shipment_list[0][shipment_id]"));
        const qint64 shippingId = r.Param(QStringLiteral("shipping_id")).toLongLong();
        const qint64 shopId = r.Param(QStringLiteral("shop_id")).toLongLong();
        QString error;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            TDdShipment* shipment = ShipmentOfShop(id, shopId);
            if (!shipment)
                error = QStringLiteral("发货单不存在");
            else if (shipment->Shipped)
                error = QStringLiteral("发货单已发货");
            else if (shipment->TrackingNumber.isEmpty() || shipment->ShippingId != shippingId)
                error = QStringLiteral("请先填写运单号");
            else
                shipment->Shipped = true;
        }
        // Failures answer code 1 with a per-shipment array holding the id and the reason; success
        // sends an empty array.
        if (!error.isEmpty()) {
            Reply(res, {{QStringLiteral("code"), 1},
                        {QStringLiteral("msg"), QStringLiteral("发货失败")},
                        {QStringLiteral("data"),
                         QJsonArray{QJsonObject{{QStringLiteral("shipment_id"), NumberOrText(id)},
                                                {QStringLiteral("error_msg"), error}}}}});
            return;
        }
        Reply(res, {{QStringLiteral("code"), 0},
                    {QStringLiteral("msg"), QString()},
                    {QStringLiteral("data"), QJsonArray()}});
    });
}
