/*
 * Simulates the gift site's three signed form-post endpoints over an embedded HTTP server, with
 * accounts, products and a purchase log kept behind one recursive lock. Each request goes through
 * Route: the headers are checked, any pending fault for that path is taken, and then the handler
 * runs unless the fault answers in its place. A BuyThenAnswer fault lets the handler act first and
 * then overwrites its reply. Tests seed state with AddAccount, AddSender and AddProduct before
 * requests arrive, and read the results back through BalanceCents, Purchases and PurchaseCount.
 */
#include "giftsite_sim.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

namespace {

// These three paths are both the routes served and the keys of FFaults, so SetFault must be given
// exactly one of them.
const QString KUser = QStringLiteral("/api/ruanjian/user");
const QString KList = QStringLiteral("/api/ruanjian/list");
const QString KBuy = QStringLiteral("/api/ruanjian/buy");

// Hex output is already lower-case, which ExpectedSign relies on when it compares its result to
// the client's "sign".
QString Md5Lower(const QString& Text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QByteArray Json(const QJsonObject& O) {
    return QJsonDocument(O).toJson(QJsonDocument::Compact);
}

} // namespace

TSimGiftSite::TSimGiftSite() {
    Route(KUser, &TSimGiftSite::HandleUser);
    Route(KList, &TSimGiftSite::HandleList);
    Route(KBuy, &TSimGiftSite::HandleBuy);
}

QString TSimGiftSite::Domain() const {
    return QStringLiteral("127.0.0.1:%1").arg(Port());
}

// The password is hashed twice before being joined with the user name and the sid, and the whole
// string is hashed again.
QString TSimGiftSite::ExpectedSign(const QString& User, const QString& Password,
                                   const QString& Sid) {
    return Md5Lower(User + Md5Lower(Md5Lower(Password)) + Sid);
}

// The sign is split off so the remainder is never negative. For example, -1234 gives "-12.34" and
// 5 gives "0.05", because the cents are padded to two digits.
QString TSimGiftSite::Money(qint64 Cents) {
    const QString sign = Cents < 0 ? QStringLiteral("-") : QString();
    const qint64 a = Cents < 0 ? -Cents : Cents;
    return sign + QStringLiteral("%1.%2").arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

// operator[] creates the account if it is missing. On an existing account it replaces the password
// and balance but keeps its senders.
void TSimGiftSite::AddAccount(const QString& User, const QString& Password, qint64 BalanceCents) {
    std::lock_guard lock(FLock);
    TAccount& a = FAccounts[User];
    a.Password = Password;
    a.Balance = BalanceCents;
}

// A sender for an unknown user creates an account with an empty password and a zero balance.
void TSimGiftSite::AddSender(const QString& User, const TSender& Sender) {
    std::lock_guard lock(FLock);
    FAccounts[User].Senders.append(Sender);
}

void TSimGiftSite::AddProduct(const TProduct& Product) {
    std::lock_guard lock(FLock);
    FProducts.append(Product);
}

// An unknown user reads as a default TAccount, so the result is 0.
qint64 TSimGiftSite::BalanceCents(const QString& User) const {
    std::lock_guard lock(FLock);
    return FAccounts.value(User).Balance;
}

QList<TSimGiftSite::TPurchase> TSimGiftSite::Purchases() const {
    std::lock_guard lock(FLock);
    return FPurchases;
}

int TSimGiftSite::PurchaseCount(const QString& ShopOrder) const {
    std::lock_guard lock(FLock);
    int n = 0;
    for (const TPurchase& p : FPurchases)
        n += p.ShopOrder == ShopOrder ? 1 : 0;
    return n;
}

// A plain fault always carries status 200; only SetAnswer chooses the status.
void TSimGiftSite::SetFault(const QString& Path, TFault Fault, const QString& Msg, int Times) {
    std::lock_guard lock(FLock);
    FFaults[Path] = {Fault, Msg, 200, Times};
}

void TSimGiftSite::SetAnswer(const QString& Path, TFault Fault, int Status, const QString& Body,
                             int Times) {
    std::lock_guard lock(FLock);
    FFaults[Path] = {Fault, Body, Status, Times};
}

void TSimGiftSite::ClearFaults() {
    std::lock_guard lock(FLock);
    FFaults.clear();
}

// Times 0 means the fault is spent. A negative Times is never counted down, so that fault fires on
// every request until it is cleared. The copy is taken before the decrement, so the last allowed
// use still sees the fault.
TSimGiftSite::TFaultState TSimGiftSite::TakeFault(const QString& Path) {
    std::lock_guard lock(FLock);
    auto it = FFaults.find(Path);
    if (it == FFaults.end() || it->Fault == TFault::None || it->Times == 0)
        return {};
    TFaultState f = *it;
    if (it->Times > 0)
        --it->Times;
    return f;
}

// This takes no lock of its own; each caller already holds FLock. It refuses an unknown user, an
// empty sid, and any "sign" that differs from ExpectedSign.
const TSimGiftSite::TAccount* TSimGiftSite::Signed(const TRecordedRequest& R) const {
    const auto it = FAccounts.constFind(R.Param(QStringLiteral("username")));
    if (it == FAccounts.constEnd())
        return nullptr;
    const QString sid = R.Param(QStringLiteral("sid"));
    if (sid.isEmpty() ||
        R.Param(QStringLiteral("sign")) != ExpectedSign(it.key(), it->Password, sid))
        return nullptr;
    return &*it;
}

namespace {

// A gateway's answer in place of the site's: Status and Body, whatever the
// site answered (or would have).
void GatewayAnswer(const QString& Path, int Status, const QString& Body, httplib::Response& Res) {
    // Headers the handler may already have set are cleared, so that under BuyThenAnswer none of
    // the site's answer survives the gateway's.
    Res.status = Status;
    Res.headers.erase("Content-Type");
    Res.headers.erase("Location");
    // A body that parses as JSON is labelled as JSON; anything else is sent as an HTML page.
    const bool json = !QJsonDocument::fromJson(Body.toUtf8()).isNull();
    Res.set_content(Body.toStdString(),
                    json ? "application/json; charset=utf-8" : "text/html; charset=utf-8");
    if (Status >= 300 && Status <= 399)
        Res.set_header("Location", Path.toStdString());
}

// Answers a fault of Path instead of the normal answer; false when there is
// none (or when the site acts as usual and only its answer is lost or
// replaced).
bool AnswerFault(const QString& Path, const TSimGiftSite::TFault Fault, const QString& Msg,
                 int Status, httplib::Response& Res) {
    using F = TSimGiftSite::TFault;
    switch (Fault) {
    case F::None:
    case F::BuyThenAnswer:
        return false;
    case F::Answer:
        GatewayAnswer(Path, Status, Msg, Res);
        return true;
    // This returns false so the handler still runs and the purchase is really made; only the
    // answer is lost.
    case F::LoseAnswer:
        simulated::LoseAnswer(Res);
        return false;
    case F::Refuse:
        TSimServer::ReplyJson(Res,
                              Json({{QStringLiteral("code"), 1}, {QStringLiteral("msg"), Msg}}));
        return true;
    case F::NoMsg:
        TSimServer::ReplyJson(Res, Json({{QStringLiteral("code"), 0}}));
        return true;
    case F::Status500:
        TSimServer::ReplyJson(Res, Json({{QStringLiteral("code"), 500}}), 500);
        return true;
    case F::Moved:
        // The redirect points back to the same path, so a client that follows it re-posts the form
        // and could buy twice.
        Res.status = 307;
        Res.set_header("Location", Path.toStdString());
        return true;
    case F::Drop:
        // Announces a body and closes the connection before sending it.
        Res.set_content_provider(256, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return true;
    }
    return false;
}

void Refused(httplib::Response& Res, const QString& Msg) {
    TSimServer::ReplyJson(Res, Json({{QStringLiteral("code"), 1}, {QStringLiteral("msg"), Msg}}));
}

// The site takes a URL-encoded form and no other headers than those the
// form needs; anything else is refused with status 400.
bool RefusedHeaders(const TRecordedRequest& R, httplib::Response& Res) {
    // Header names are compared case-insensitively. If several are unexpected, the message names
    // the last one found.
    QString wrong;
    for (const auto& h : R.Headers) {
        const QString name = h.first.toLower();
        if (name != u"host" && name != u"content-type" && name != u"content-length")
            wrong = h.first;
    }
    // The content type must match exactly, so a value with a charset parameter added is refused
    // too.
    if (wrong.isEmpty() && R.Header(QStringLiteral("Content-Type")) !=
                               QLatin1String("application/x-www-form-urlencoded"))
        wrong = QStringLiteral("Content-Type");
    if (wrong.isEmpty())
        return false;
    TSimServer::ReplyJson(
        Res,
        Json({{QStringLiteral("code"), 1},
              {QStringLiteral("msg"), QStringLiteral("不接受的请求头：") + wrong}}),
        400);
    return true;
}

} // namespace

void TSimGiftSite::Route(const QString& Path, THandler Handle) {
    Post(Path.toStdString(),
         [this, Path, Handle](const httplib::Request& req, httplib::Response& res) {
             // The header check comes before the fault is taken, so a refused request does not use
             // up a counted fault.
             const TRecordedRequest r = Record(req);
             if (RefusedHeaders(r, res))
                 return;
             const TFaultState f = TakeFault(Path);
             if (AnswerFault(Path, f.Fault, f.Msg, f.Status, res))
                 return;
             (this->*Handle)(r, res);
             // The handler has already bought and charged by this point. The gateway answer then
             // overwrites its status, body and headers.
             if (f.Fault == TFault::BuyThenAnswer)
                 GatewayAnswer(Path, f.Status, f.Msg, res);
         });
}

void TSimGiftSite::HandleUser(const TRecordedRequest& R, httplib::Response& Res) {
    std::lock_guard lock(FLock);
    const TAccount* a = Signed(R);
    if (!a)
        return Refused(Res, QStringLiteral("用户名或密码错误"));
    QJsonArray senders;
    for (const TSender& s : a->Senders)
        senders.append(QJsonObject{{QStringLiteral("id"), s.Id},
                                   {QStringLiteral("send_name"), s.Name},
                                   {QStringLiteral("send_mobile"), s.Mobile},
                                   {QStringLiteral("send_province"), s.Province},
                                   {QStringLiteral("send_city"), s.City},
                                   {QStringLiteral("send_district"), s.District},
                                   {QStringLiteral("send_address"), s.Address}});
    // The user name is echoed back from the request rather than from the stored account key; the
    // two are equal once Signed has matched.
    const QJsonObject data{{QStringLiteral("username"), R.Param(QStringLiteral("username"))},
                           {QStringLiteral("money"), Money(a->Balance)},
                           {QStringLiteral("address_list"), senders}};
    ReplyJson(Res, Json({{QStringLiteral("code"), 0},
                         {QStringLiteral("msg"), QStringLiteral("获取成功!")},
                         {QStringLiteral("data"), data}}));
}

void TSimGiftSite::HandleList(const TRecordedRequest& R, httplib::Response& Res) {
    std::lock_guard lock(FLock);
    if (!Signed(R))
        return Refused(Res, QStringLiteral("用户名或密码错误"));
    QJsonArray list;
    for (const TProduct& p : FProducts)
        list.append(QJsonObject{{QStringLiteral("id"), p.Id},
                                {QStringLiteral("name"), p.Name},
                                {QStringLiteral("price"), Money(p.PriceCents)},
                                {QStringLiteral("tips"), p.Tips},
                                {QStringLiteral("is_pdd"), p.IsPdd},
                                {QStringLiteral("is_tb"), p.IsTb}});
    ReplyJson(Res, Json({{QStringLiteral("code"), 0},
                         {QStringLiteral("msg"), QStringLiteral("获取成功!")},
                         {QStringLiteral("data"), list}}));
}

void TSimGiftSite::HandleBuy(const TRecordedRequest& R, httplib::Response& Res) {
    std::lock_guard lock(FLock);
    if (!Signed(R))
        return Refused(Res, QStringLiteral("用户名或密码错误"));
    // Signed has already found this key, so operator[] here cannot insert a new account.
    TAccount& a = FAccounts[R.Param(QStringLiteral("username"))];
    // A non-numeric or missing kuaidi_id converts to 0, and 0 matches only a product whose Id is
    // 0.
    const int id = R.Param(QStringLiteral("kuaidi_id")).toInt();
    const TProduct* product = nullptr;
    // The loop does not stop at the first hit, so among duplicate ids the last product added wins.
    for (const TProduct& p : FProducts)
        if (p.Id == id)
            product = &p;
    if (!product)
        return Refused(Res, QStringLiteral("快递不存在"));
    // Checks run in a fixed order: product, then receiver fields, then sender fields, then
    // balance, and the first failure is the reply. Fields that hold only blanks count as missing,
    // while rec_district and the sender's province, city and district are not checked.
    for (const char* k : {"rec_name", "rec_mobile", "rec_province", "rec_city", "rec_address"})
        if (R.Param(QString::fromLatin1(k)).trimmed().isEmpty())
            return Refused(Res, QStringLiteral("收货信息不完整"));
    for (const char* k : {"send_name", "send_mobile", "send_address"})
        if (R.Param(QString::fromLatin1(k)).trimmed().isEmpty())
            return Refused(Res, QStringLiteral("发货信息不完整"));
    // A balance exactly equal to the price is enough. For example, 500 cents buying a 500-cent
    // product leaves 0.
    if (a.Balance < product->PriceCents)
        return Refused(Res, QStringLiteral("余额不足"));
    a.Balance -= product->PriceCents;
    TPurchase p;
    p.User = R.Param(QStringLiteral("username"));
    p.ProductId = id;
    p.ShopOrder = R.Param(QStringLiteral("shop_order"));
    p.CourierName = product->Courier;
    // Tracking numbers are issued in sequence starting at 880000000001, and the counter only
    // advances on a completed purchase.
    p.TrackingNo = QString::number(FNextTracking++);
    // Every form field is stored, signature fields included, so tests can inspect exactly what the
    // client sent.
    for (const auto& kv : R.FormFields())
        p.Fields.insert(kv.first, kv.second);
    FPurchases.append(p);
    const QJsonObject data{{QStringLiteral("kuaidi_name"), p.CourierName},
                           {QStringLiteral("kuaidi_sn"), p.TrackingNo},
                           {QStringLiteral("money"), Money(a.Balance)}};
    ReplyJson(Res, Json({{QStringLiteral("code"), 0},
                         {QStringLiteral("msg"), QStringLiteral("购买成功")},
                         {QStringLiteral("data"), data}}));
}
