// The API of the simulated merchant back office: what each request must
// carry and what it answers.
#include "merchant_backoffice_sim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <httplib.h>

namespace {

// Registers the back office's JSON routes on FServer. Each handler first records the request and
// lets an injected fault answer (Fault). It then checks the exact header set and session with
// Admit, and on the order routes also the Anti-Content token with TokenOk. Bodies must then hold
// an exact member set and exact values, and where InOrder is used also the member order of the raw
// text; any mismatch gets error 40002 with HTTP 400. The order, refund and courier lists are read
// and changed under FMutex. KLanguage is the Accept-Language most routes demand verbatim.
const char* const KLanguage = "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7";
// Admit compares whole header strings, so this value must match character for character, spacing
// and order included.
const char* const KAcceptAll = "application/json, text/javascript, */*; q=0.01";
// The only pageSize the order list accepts; pages are cut at this size.
constexpr int KPageSize = 500;
// The order list demands confirmEndTime - confirmStartTime = KWeekMs + 60000, that is one week
// plus one minute.
constexpr qint64 KWeekMs = 7LL * 24 * 3600 * 1000;

using simulated::Reply;

// Success envelope: success true, error_code 1000000 and the payload under result. Refuse builds
// the failing counterpart.
void Ok(httplib::Response& Res, const QJsonValue& Result) {
    Reply(Res, {{QStringLiteral("success"), true},
                {QStringLiteral("error_code"), 1000000},
                {QStringLiteral("result"), Result}});
}

// UTC with milliseconds, e.g. 0 gives 1970-01-01T00:00:00.000Z; the order list compares timeRange
// against these strings.
QString IsoMs(qint64 Ms) {
    return QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// V as an object with exactly the members Names.
bool ExactObject(const QJsonValue& V, const QStringList& Names, QJsonObject& Out) {
    // Out is filled even when the member count then differs, so callers must check the result
    // before reading Out; a non-object leaves Out untouched.
    if (!V.isObject())
        return false;
    Out = V.toObject();
    if (Out.size() != Names.size())
        return false;
    return std::all_of(Names.begin(), Names.end(),
                       [&Out](const QString& n) { return Out.contains(n); });
}

// A JSON number with no fraction passes: 3.0 passes, but 3.5 fails because it differs from its
// integer reading, and the string "3" fails isDouble.
bool IsWholeNumber(const QJsonValue& V) {
    return V.isDouble() && V.toDouble() == static_cast<double>(V.toInteger());
}

// Both the type and the value must match, so "500" and 500.5 fail where 500 passes.
bool IsInt(const QJsonValue& V, qint64 N) {
    return IsWholeNumber(V) && V.toInteger() == N;
}

// The body's raw text names its members in this order. A value cannot pass
// for a member: inside a JSON string every quote is escaped.
bool InOrder(const QByteArray& Body, const QList<QByteArray>& Keys) {
    // at moves past each key found, so the next key is searched only after it. Example: keys a, b
    // in {"b":1,"a":2} find "a" at 7, then find no "b" after 8 and fail. Keys of nested objects
    // count too, since the search runs on raw text.
    qsizetype at = 0;
    for (const QByteArray& k : Keys) {
        const qsizetype i = Body.indexOf('"' + k + "\":", at);
        if (i < 0)
            return false;
        at = i + k.size();
    }
    return true;
}

// Only a body that parses as a JSON object passes; an empty body or a top-level array fails.
bool ParseBody(const TRecordedRequest& R, QJsonValue& Out) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(R.Body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    Out = doc.object();
    return true;
}

// Pairs a header name with the value Admit must see for it.
QPair<QString, QString> H(const char* Name, const QString& Value) {
    return {QString::fromLatin1(Name), Value};
}

} // namespace

// Called from the constructor after Routes and before the catch-all ".*" handlers; httplib tries
// patterns in registration order, so these must come first.
void TSimMms::ApiRoutes() {
    // ---- shop and sign-in state

    const auto shopHeaders = [this] {
        // Built on each call because Origin() is read at request time; userinfo and the
        // refund-address list share this set.
        return QList<QPair<QString, QString>>{
            H("Accept", QString::fromLatin1(KAcceptAll)),
            H("Content-Type", QStringLiteral("application/json; charset=utf-8")),
            H("Accept-Encoding", QStringLiteral("gzip, deflate, br")),
            H("Accept-Language", QString::fromLatin1(KLanguage)),
            H("Referer", Origin() + QStringLiteral("/order.html")),
            H("Origin", Origin())};
    };

    FServer.Post("/janus/api/userinfo",
                 [this, shopHeaders](const httplib::Request& req, httplib::Response& res) {
                     const TRecordedRequest r = TSimServer::Record(req);
                     // Unlike checkLogin, these calls leave Admit's session argument at its
                     // default.
                     if (Fault(r, res) || !Admit(r, res, shopHeaders()))
                         return;
                     // Userinfo takes no parameters: any body, even {}, is a parameter error.
                     if (!r.Body.isEmpty()) {
                         Refuse(res, 40002, QStringLiteral("参数错误"), 400);
                         return;
                     }
                     // mall_id is always 665500; the mall name and username come from SetAccount.
                     Ok(res, QJsonObject{{QStringLiteral("mall"),
                                          QJsonObject{{QStringLiteral("mall_id"), 665500},
                                                      {QStringLiteral("mall_name"), MallName()}}},
                                         {QStringLiteral("username"), User()}});
                 });

    FServer.Post("/earth/api/refundAddress/list",
                 [this, shopHeaders](const httplib::Request& req, httplib::Response& res) {
                     const TRecordedRequest r = TSimServer::Record(req);
                     if (Fault(r, res) || !Admit(r, res, shopHeaders()))
                         return;
                     QJsonArray list;
                     {
                         // Read under FMutex because SetRefundAddresses may replace the list from
                         // another thread.
                         std::lock_guard<std::mutex> lock(FMutex);
                         for (const TMmsRefundAddress& a : FRefund)
                             list.append(QJsonObject{{QStringLiteral("id"), a.Id},
                                                     {QStringLiteral("provinceName"), a.Province},
                                                     {QStringLiteral("cityName"), a.City},
                                                     {QStringLiteral("districtName"), a.District},
                                                     {QStringLiteral("refundAddress"), a.Address},
                                                     {QStringLiteral("refundName"), a.Name},
                                                     {QStringLiteral("refundPhone"), a.Phone}});
                     }
                     Ok(res, list);
                 });

    FServer.Get(
        "/janus/api/checkLogin", [this](const httplib::Request& req, httplib::Response& res) {
            const TRecordedRequest r = TSimServer::Record(req);
            // Passing false skips the session check, so a signed-out caller gets login false
            // instead of error 43001; no Origin header is demanded here.
            if (Fault(r, res) ||
                !Admit(r, res,
                       {H("Accept", QStringLiteral("application/json")),
                        H("Content-Type", QStringLiteral("application/json; charset=utf-8")),
                        H("Accept-Encoding", QStringLiteral("gzip, deflate, br")),
                        H("Accept-Language", QString::fromLatin1(KLanguage)),
                        H("Referer", Origin() + QStringLiteral("/order.html"))},
                       false))
                return;
            Ok(res, QJsonObject{{QStringLiteral("login"), SignedIn(r)}});
        });

    // ---- orders

    FServer.Post("/honolulu/order/undelivered", [this](const httplib::Request& req,
                                                       httplib::Response& res) {
        const TRecordedRequest r = TSimServer::Record(req);
        // TokenOk runs only after the headers pass, so a wrong header is reported as 40001 before
        // any token error 54001.
        if (Fault(r, res) ||
            !Admit(r, res,
                   {H("Accept", QString::fromLatin1(KAcceptAll)), H("Origin", Origin()),
                    H("Content-Type", QStringLiteral("application/json; charset=UTF-8")),
                    H("Referer", Origin() + QStringLiteral("/order.html")),
                    H("Accept-Encoding", QStringLiteral("gzip, deflate, br")),
                    H("Accept-Language", QString::fromLatin1(KLanguage))}) ||
            !TokenOk(r, res))
            return;
        QJsonValue body;
        QJsonObject q;
        const QStringList members = {QStringLiteral("confirmStartTime"),
                                     QStringLiteral("confirmEndTime"),
                                     QStringLiteral("merge"),
                                     QStringLiteral("mergedSkuIds"),
                                     QStringLiteral("orderLock"),
                                     QStringLiteral("page"),
                                     QStringLiteral("pageSize"),
                                     QStringLiteral("printStatus"),
                                     QStringLiteral("refundStatus"),
                                     QStringLiteral("refundStatusList"),
                                     QStringLiteral("sfOnly"),
                                     QStringLiteral("sortCode"),
                                     QStringLiteral("sortType"),
                                     QStringLiteral("timeRange"),
                                     QStringLiteral("urgedDeliveryStatus")};
        // Missing and extra members are both refused; their order is free here, since InOrder is
        // not applied to this body.
        if (!ParseBody(r, body) || !ExactObject(body, members, q)) {
            Refuse(res, 40002, QStringLiteral("参数错误"), 400);
            return;
        }
        // Read before the checks; a value that is not whole reads as 0 here, but IsWholeNumber
        // below refuses it anyway.
        const qint64 start = q.value(QStringLiteral("confirmStartTime")).toInteger();
        const qint64 end = q.value(QStringLiteral("confirmEndTime")).toInteger();
        const qint64 page = q.value(QStringLiteral("page")).toInteger();
        const QJsonArray range = q.value(QStringLiteral("timeRange")).toArray();
        // Every filter must hold its neutral value, and timeRange must repeat both bounds as ISO
        // strings. Example: start 0 and end 604860000 need
        // ["1970-01-01T00:00:00.000Z","1970-01-08T00:01:00.000Z"].
        const bool valid =
            IsWholeNumber(q.value(QStringLiteral("confirmStartTime"))) &&
            IsWholeNumber(q.value(QStringLiteral("confirmEndTime"))) &&
            IsWholeNumber(q.value(QStringLiteral("page"))) && page >= 1 &&
            IsInt(q.value(QStringLiteral("pageSize")), KPageSize) &&
            q.value(QStringLiteral("merge")) == QJsonValue(false) &&
            q.value(QStringLiteral("mergedSkuIds")).isArray() &&
            q.value(QStringLiteral("mergedSkuIds")).toArray().isEmpty() &&
            q.value(QStringLiteral("orderLock")).isNull() &&
            IsInt(q.value(QStringLiteral("printStatus")), 0) &&
            IsInt(q.value(QStringLiteral("refundStatus")), 0) &&
            q.value(QStringLiteral("refundStatusList")).toArray().size() == 1 &&
            IsInt(q.value(QStringLiteral("refundStatusList")).toArray().at(0), 0) &&
            q.value(QStringLiteral("sfOnly")).isNull() &&
            q.value(QStringLiteral("sortCode")) == QJsonValue(QStringLiteral("confirmTime")) &&
            q.value(QStringLiteral("sortType")) == QJsonValue(QStringLiteral("desc")) &&
            q.value(QStringLiteral("urgedDeliveryStatus")).isNull() &&
            range == QJsonArray{IsoMs(start), IsoMs(end)} && end - start == KWeekMs + 60000;
        if (!valid) {
            Refuse(res, 40002, QStringLiteral("参数错误"), 400);
            return;
        }
        // Copied out under the lock so sorting and paging run without holding FMutex.
        QList<TMmsOrder> window;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            for (const TMmsOrder& o : FOrders)
                if (!o.Shipped && o.ConfirmMs >= start && o.ConfirmMs <= end)
                    window.append(o);
        }
        // Newest confirmation first; stable_sort keeps insertion order among equal times, so pages
        // come out the same on each request.
        std::stable_sort(window.begin(), window.end(), [](const TMmsOrder& a, const TMmsOrder& b) {
            return a.ConfirmMs > b.ConfirmMs;
        });
        QJsonArray list;
        // Page p covers indices (p-1)*500 to p*500-1. Example: with 1203 orders, page 3 holds 1000
        // to 1202 and page 4 is empty.
        for (qsizetype i = (page - 1) * KPageSize; i < window.size() && i < page * KPageSize; ++i) {
            const TMmsOrder& o = window[i];
            // Only the masked receiver fields go out here; the real ones are served one order at a
            // time by /fopen/order/receiver.
            list.append(QJsonObject{{QStringLiteral("id"), o.Id},
                                    {QStringLiteral("orderSn"), o.OrderSn},
                                    {QStringLiteral("goodsName"), o.GoodsName},
                                    {QStringLiteral("goodsId"), o.GoodsId},
                                    {QStringLiteral("confirmTime"), o.ConfirmMs},
                                    {QStringLiteral("receiverName"), o.ReceiverName},
                                    {QStringLiteral("phone"), o.Phone},
                                    {QStringLiteral("provinceName"), o.Province},
                                    {QStringLiteral("cityName"), o.City},
                                    {QStringLiteral("districtName"), o.District},
                                    {QStringLiteral("address"), o.Address},
                                    {QStringLiteral("remark"), o.Remark},
                                    {QStringLiteral("orderAmount"), o.OrderAmount},
                                    {QStringLiteral("totalPrice"), o.TotalPrice}});
        }
        // total counts the whole window, not just this page.
        Ok(res, QJsonObject{
                    {QStringLiteral("orders"), QJsonObject{{QStringLiteral("total"), window.size()},
                                                           {QStringLiteral("list"), list}}}});
    });

    FServer.Post("/fopen/order/receiver", [this](const httplib::Request& req,
                                                 httplib::Response& res) {
        const TRecordedRequest r = TSimServer::Record(req);
        // This route demands its own header set: Sec-Fetch headers, a different Accept-Language
        // and a Referer ending in /print/order/list.
        if (Fault(r, res) ||
            !Admit(r, res,
                   {H("Accept", QStringLiteral("application/json")),
                    H("Content-Type", QStringLiteral("application/json;charset=UTF-8")),
                    H("Origin", Origin()), H("Sec-Fetch-Site", QStringLiteral("same-origin")),
                    H("Sec-Fetch-Mode", QStringLiteral("cors")),
                    H("Sec-Fetch-Dest", QStringLiteral("empty")),
                    H("Referer", Origin() + QStringLiteral("/print/order/list")),
                    H("Accept-Encoding", QStringLiteral("gzip, deflate, br")),
                    H("Accept-Language",
                      QStringLiteral("zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6"))}) ||
            !TokenOk(r, res))
            return;
        QJsonValue body;
        QJsonObject q;
        QJsonObject scene;
        // scene_info must hold only a string id, and receiver_info must be exactly mobile, name,
        // address in that order; the raw body must also name the top members in the listed order.
        if (!ParseBody(r, body) ||
            !ExactObject(body,
                         {QStringLiteral("biz_code"), QStringLiteral("order_sn"),
                          QStringLiteral("receiver_info"), QStringLiteral("scene_code"),
                          QStringLiteral("scene_info")},
                         q) ||
            !ExactObject(q.value(QStringLiteral("scene_info")), {QStringLiteral("id")}, scene) ||
            q.value(QStringLiteral("biz_code")) != QJsonValue(QStringLiteral("order_print")) ||
            q.value(QStringLiteral("scene_code")) !=
                QJsonValue(QStringLiteral("order_print_undelivered")) ||
            q.value(QStringLiteral("receiver_info")) !=
                QJsonValue(QJsonArray{QStringLiteral("mobile"), QStringLiteral("name"),
                                      QStringLiteral("address")}) ||
            !q.value(QStringLiteral("order_sn")).isString() ||
            !scene.value(QStringLiteral("id")).isString() ||
            !InOrder(r.Body,
                     {"biz_code", "order_sn", "receiver_info", "scene_code", "scene_info"})) {
            Refuse(res, 40002, QStringLiteral("参数错误"), 400);
            return;
        }
        const QString sn = q.value(QStringLiteral("order_sn")).toString();
        const QString id = scene.value(QStringLiteral("id")).toString();
        // A default TMmsOrder has an empty Id, which marks "not found" below.
        TMmsOrder found;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // The loop does not stop at a match, so if several orders share both id and sn, the
            // last one wins.
            for (const TMmsOrder& o : FOrders)
                if (o.Id == id && o.OrderSn == sn)
                    found = o;
        }
        // An unknown order gets 50001 and Refuse's default HTTP status.
        if (found.Id.isEmpty()) {
            Refuse(res, 50001, QStringLiteral("订单不存在"));
            return;
        }
        // The unmasked name, mobile and address, next to the region fields.
        Ok(res, QJsonObject{{QStringLiteral("name"), found.RealName},
                            {QStringLiteral("mobile"), found.RealMobile},
                            {QStringLiteral("province"), found.Province},
                            {QStringLiteral("city"), found.City},
                            {QStringLiteral("district"), found.District},
                            {QStringLiteral("address"), found.RealAddress}});
    });

    // ---- shipping

    FServer.Get("/express_base/shipping_list/mms", [this](const httplib::Request& req,
                                                          httplib::Response& res) {
        const TRecordedRequest r = TSimServer::Record(req);
        if (Fault(r, res) ||
            !Admit(r, res,
                   {H("Accept", QString::fromLatin1(KAcceptAll)),
                    H("Content-Type", QStringLiteral("application/json; charset=utf-8")),
                    H("Accept-Encoding", QStringLiteral("gzip, deflate, br")),
                    H("Accept-Language", QStringLiteral("zh-CN,zh;q=0.9")),
                    H("Referer", Origin() + QStringLiteral("/order.html")), H("Origin", Origin())}))
            return;
        QJsonArray list;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Each courier pair holds the name first and the id second.
            for (const auto& c : FCouriers)
                list.append(QJsonObject{{QStringLiteral("shipping_id"), c.second},
                                        {QStringLiteral("shipping_name"), c.first}});
        }
        Ok(res, list);
    });

    FServer.Post("/chats/shipping", [this](const httplib::Request& req, httplib::Response& res) {
        const TRecordedRequest r = TSimServer::Record(req);
        // Only Content-Type is demanded besides User-Agent and the session; no Anti-Content token
        // is checked on this route.
        if (Fault(r, res) ||
            !Admit(r, res, {H("Content-Type", QStringLiteral("application/json;charset=UTF-8"))}))
            return;
        QJsonValue body;
        QJsonObject q;
        QJsonObject e;
        // ok collects every check, so later steps may read q and e after an earlier failure; they
        // are then empty and the final test refuses.
        bool ok =
            ParseBody(r, body) && ExactObject(body, {QStringLiteral("order_shipping_list")}, q);
        // A missing member gives an empty array, which fails the size test.
        const QJsonArray items = q.value(QStringLiteral("order_shipping_list")).toArray();
        ok = ok && items.size() == 1 &&
             ExactObject(items.at(0),
                         {QStringLiteral("order_sn"), QStringLiteral("shipping_name"),
                          QStringLiteral("shipping_id"), QStringLiteral("tracking_num")},
                         e);
        bool idOk = false;
        // shipping_id must be a JSON string holding an integer, e.g. "115"; the number 115 fails
        // the isString test below.
        const int shipId = e.value(QStringLiteral("shipping_id")).toString().toInt(&idOk);
        ok = ok && e.value(QStringLiteral("order_sn")).isString() &&
             e.value(QStringLiteral("shipping_name")).isString() &&
             e.value(QStringLiteral("shipping_id")).isString() && idOk &&
             e.value(QStringLiteral("tracking_num")).isString() &&
             InOrder(r.Body, {"order_shipping_list", "order_sn", "shipping_name", "shipping_id",
                              "tracking_num"});
        if (!ok) {
            Refuse(res, 40002, QStringLiteral("参数错误"), 400);
            return;
        }
        const QString sn = e.value(QStringLiteral("order_sn")).toString();
        const QString name = e.value(QStringLiteral("shipping_name")).toString();
        const QString tracking = e.value(QStringLiteral("tracking_num")).toString();
        // Held to the end of the handler, because the handler finds an order and then changes it.
        std::lock_guard<std::mutex> lock(FMutex);
        const auto courier = std::find_if(FCouriers.begin(), FCouriers.end(),
                                          [shipId](const auto& c) { return c.second == shipId; });
        // Id and name must name the same courier; with the seeded list, id "115" with name 圆通快递
        // gets 50002, because 115 is 中通快递.
        if (courier == FCouriers.end() || courier->first != name) {
            Refuse(res, 50002, QStringLiteral("请选择正确的快递公司"));
            return;
        }
        // An empty tracking number is checked only after the courier, so a wrong courier takes
        // precedence.
        if (tracking.isEmpty()) {
            Refuse(res, 50003, QStringLiteral("运单号不能为空"));
            return;
        }
        TMmsOrder* order = nullptr;
        bool shipped = false;
        // The first unshipped order with this sn is taken; shipped records whether any order with
        // this sn was already shipped, so the error can tell "already shipped" from "does not
        // exist".
        for (TMmsOrder& o : FOrders) {
            if (o.OrderSn != sn)
                continue;
            shipped = shipped || o.Shipped;
            if (!o.Shipped && !order)
                order = &o;
        }
        if (!order) {
            Refuse(res, 50004,
                   shipped ? QStringLiteral("订单已发货") : QStringLiteral("订单不存在"));
            return;
        }
        // Changed in place through the pointer, which stays valid because FMutex is still held and
        // FOrders is not resized in between.
        order->Shipped = true;
        order->ShippingId = shipId;
        order->ShippingName = name;
        order->TrackingNum = tracking;
        // Unlike Ok, this success reply carries no error_code.
        Reply(res, {{QStringLiteral("success"), true}, {QStringLiteral("result"), true}});
    });
}
