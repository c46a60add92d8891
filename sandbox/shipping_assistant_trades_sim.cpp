// The simulated shipping-assistant service: senders, sign-in state, print
// settings, the trade query and details, receiver decryption.
#include "shipping_assistant_sim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <httplib.h>

namespace {

using simulated::RandomHex;
using simulated::Reply;

// Wraps Data in the service's success envelope, with result 100 and an empty message; every route
// here answers success through it.
QJsonObject Ok(const QJsonValue& Data) {
    return {{QStringLiteral("result"), 100},
            {QStringLiteral("message"), QString()},
            {QStringLiteral("data"), Data}};
}

// The display options the service's own page saves, as an object.
QJsonObject ExpectedPrintSet() {
    // savePrintSet compares the parsed object to this one with QJsonObject equality, so each key
    // and each value's JSON type must match: 0 and false differ, and pageSizeSet sent as the
    // number 200 instead of the string "200" is refused.
    QJsonObject o;
    // btnViewConfig is JSON text held as a string value, not a nested object, so the sent value
    // must equal this string character for character.
    o.insert(QStringLiteral("btnViewConfig"),
             QStringLiteral(
                 "{\"useDefault\":false,\"config\":{\"outer\":[\"orderPrintFhd\",\"orderPrintKdd\","
                 "\"orderPrintJhd\",\"executeShip\"],\"inner\":[\"batchCancelGuoguo\","
                 "\"batchExportBtn\",\"batchModifyLabel\",\"batchModifyMemo\",\"downLoadAllOrder\","
                 "\"batchCancelPrivacy\",\"batchMarkPrivacy\",\"scanSend\",\"scanSwitchSid\","
                 "\"scanPrint\",\"pending\",\"cancelPend\",\"minusStock\",\"batchCopy\"],"
                 "\"hidden\":\"noUnreachable\"}}"));
    // These flags are expected as JSON booleans false; the integer 0 would not compare equal.
    for (const char* f :
         {"addYdNoMemo", "addYdNoTid", "autoTogether", "checkStockStatus", "choosePrinterNoti",
          "displayAllExportBtn", "displayBatchExportBtn", "displayGenYdNum", "displayPrintNum",
          "filterOrder", "hideAfterShip", "hideRefundTrade", "isOpenIntelli", "preSaleUncheck",
          "showFhdTemplateList", "showMultiYdNo", "templateSuspension", "useFhdThermal"})
        o.insert(QString::fromLatin1(f), false);
    for (const char* t : {"displayCNNet", "displayGoods", "displayMemo", "isOpenCloudPrint"})
        o.insert(QString::fromLatin1(t), true);
    // These are expected as the number 0, not as false.
    for (const char* z : {"filterOrderType", "guoguo", "hideFlowMap", "hotStyle", "isButtionFooter",
                          "needInvoice", "openAddressCheck", "openFilterSetting", "openPrintNotify",
                          "priceShowSwitch", "showPayDays", "showPicture", "ydNum"})
        o.insert(QString::fromLatin1(z), 0);
    for (const char* one : {"showCarType", "showPayLink", "showYdNum"})
        o.insert(QString::fromLatin1(one), 1);
    o.insert(QStringLiteral("deductStockChoose"), QStringLiteral("ship"));
    o.insert(QStringLiteral("genSidType"), QStringLiteral("asc"));
    o.insert(QStringLiteral("pageSizeSet"), QStringLiteral("200"));
    return o;
}

// The trade query's members in order, with the fixed values; "*" marks the
// ones checked on their own.
const QList<QPair<QString, QString>>& QueryMembers() {
    // Built once by the immediately invoked lambda on first call; queryTrade compares form fields
    // by position, so the order of this list is the order the request must carry.
    static const QList<QPair<QString, QString>> m = [] {
        // An empty expected value means the field must be sent empty: "addrRule=" passes and
        // "addrRule=x" is refused.
        QList<QPair<QString, QString>> l = {
            {QStringLiteral("root"), QStringLiteral("printBatch")},
            {QStringLiteral("status"), QStringLiteral("WAIT_SELLER_SEND_GOODS")},
            {QStringLiteral("timeType"), QStringLiteral("1")},
            {QStringLiteral("taobaoIds"), QStringLiteral("*")},
            {QStringLiteral("startTime"), QStringLiteral("*")},
            {QStringLiteral("endTime"), QStringLiteral("*")},
            {QStringLiteral("filterByTrade"), QStringLiteral("false")},
            {QStringLiteral("addrRule"), QString()},
            {QStringLiteral("stockType"), QString()},
            {QStringLiteral("pageNo"), QStringLiteral("1")},
            {QStringLiteral("pageSize"), QStringLiteral("10")},
            {QStringLiteral("random"), QStringLiteral("*")}};
        // The filter members all follow random and are all expected empty.
        for (const char* e : {"buyerMessage",
                              "buyerNick",
                              "numIid",
                              "buyerPhone",
                              "stall",
                              "colorIncluding",
                              "colorNotIncluding",
                              "flagValue",
                              "groupFlag",
                              "goodsTotalNum",
                              "payment",
                              "printStatus",
                              "receiverName",
                              "refundStatus",
                              "labelId",
                              "sellAttribute",
                              "quickQuery",
                              "sellerMemo",
                              "tradeFrom",
                              "shortNameIncluding",
                              "shortNameNotIncluding",
                              "itemShortTitleIncluding",
                              "itemShortTitleNotIncluding",
                              "skuIncluding",
                              "skuNotIncluding",
                              "tid",
                              "tradeNum",
                              "type",
                              "tradeWeight",
                              "weightRange"})
            l.append({QString::fromLatin1(e), QString()});
        // The tail members close the list, with api_name last.
        l.append({QStringLiteral("customType"), QStringLiteral("notUse")});
        l.append({QStringLiteral("flagValueStr"), QString()});
        l.append({QStringLiteral("fuzzySearch"), QStringLiteral("true")});
        l.append({QStringLiteral("partSearch"), QStringLiteral("false")});
        l.append({QStringLiteral("api_name"), QStringLiteral("get_trade_num")});
        return l;
    }();
    return m;
}

// Gives the member names in list order, which queryTrade passes to Check.
QStringList Names(const QList<QPair<QString, QString>>& Members) {
    QStringList n;
    for (const auto& m : Members)
        n << m.first;
    return n;
}

// Accepts only JSON numbers that convert to a non-negative integer; toInteger(-1) gives -1 for a
// value such as 3.5, so 3.5, -2 and the string "7" all leave Ok false and return 0.
qint64 WholeNumber(const QJsonValue& V, bool& Ok) {
    Ok = V.isDouble() && V.toInteger(-1) >= 0;
    return Ok ? V.toInteger() : 0;
}

} // namespace

void TSimKdzs::TradeRoutes() {
    FApi.Post("/setFjrKdd/getFjrKddList", [this](const httplib::Request& req,
                                                 httplib::Response& res) {
        // Fault may answer in place of the route and end it before any check.
        if (Fault(req, res))
            return;
        // Record only builds a parsed view of the request for Param and Check; it stores nothing
        // itself.
        const TRecordedRequest r = TSimServer::Record(req);
        if (!Check(req, res, r, {QStringLiteral("api_name")}, QStringLiteral("ps_getKdSendInfo")))
            return;
        QJsonArray senders;
        {
            // The shop list is read under FMutex; the reply is built and sent after the lock is
            // released.
            std::lock_guard<std::mutex> lock(FMutex);
            for (const TKdzsShop& s : FShops) {
                QJsonArray list;
                for (const TKdzsAddress& a : s.Senders)
                    list.append(QJsonObject{{QStringLiteral("id"), a.Id},
                                            {QStringLiteral("province"), a.Province},
                                            {QStringLiteral("city"), a.City},
                                            {QStringLiteral("district"), a.District},
                                            {QStringLiteral("address"), a.Address},
                                            {QStringLiteral("name"), a.Name},
                                            {QStringLiteral("phone"), a.Phone}});
                senders.append(QJsonObject{{QStringLiteral("taobaoId"), s.TaobaoId},
                                           {QStringLiteral("taobaoNick"), s.Nick},
                                           {QStringLiteral("list"), list}});
            }
        }
        Reply(res, Ok(QJsonObject{{QStringLiteral("senderInfo"), senders}}));
    });

    FApi.Post("/user/getRelaNicks", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        if (!Check(req, res, r, {QStringLiteral("api_name")}, QStringLiteral("get_connect_info")))
            return;
        QJsonObject user;
        QJsonArray nicks;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            for (const TKdzsShop& s : FShops) {
                const QJsonObject o{{QStringLiteral("taobaoId"), s.TaobaoId},
                                    {QStringLiteral("taobaoNick"), s.Nick}};
                // Every o carries two keys, so only the first shop becomes loginUserInfo; with no
                // shops, user stays an empty object and relaNicks an empty array.
                if (user.isEmpty())
                    user = o;
                nicks.append(o);
            }
        }
        Reply(res, Ok(QJsonObject{{QStringLiteral("loginUserInfo"), user},
                                  {QStringLiteral("relaNicks"), nicks}}));
    });

    FApi.Post(
        "/printSet/savePrintSet", [this](const httplib::Request& req, httplib::Response& res) {
            if (Fault(req, res))
                return;
            const TRecordedRequest r = TSimServer::Record(req);
            if (!Check(req, res, r, {QStringLiteral("printSetInfo"), QStringLiteral("api_name")},
                       QStringLiteral("save_advanced_set")))
                return;
            const QString text = r.Param(QStringLiteral("printSetInfo"));
            // Text that is not a JSON object parses to an empty object, which never equals the
            // expected one.
            const QJsonObject sent = QJsonDocument::fromJson(text.toUtf8()).object();
            // The space test refuses text that parses equal but is not compact, such as
            // pretty-printed JSON; none of the expected string values contains a space.
            if (sent != ExpectedPrintSet() || text.contains(u' ')) {
                Refuse(res, r.Path, QStringLiteral("print settings ") + text);
                return;
            }
            Reply(res, Ok(QJsonValue(true)));
        });

    FApi.Post("/trade/queryTrade", [this](const httplib::Request& req, httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        TSession* session =
            Check(req, res, r, Names(QueryMembers()), QStringLiteral("get_trade_num"));
        if (!session)
            return;
        // The form's fields are indexed by the member's position, so a member sent out of order is
        // compared against another member's expected value and refused.
        const auto fields = r.FormFields();
        for (int i = 0; i < QueryMembers().size(); ++i) {
            const auto& m = QueryMembers()[i];
            // Members marked "*" are skipped here and checked below.
            if (m.second != u"*" && fields[i].second != m.second) {
                Refuse(res, r.Path, m.first + QStringLiteral("=") + fields[i].second);
                return;
            }
        }
        // random must be the fixed leading digits followed by five digits from 10000 to 18999:
        // ending 12345 passes, ending 19000 is refused.
        static const QRegularExpression random(QStringLiteral("^16040468(1[0-8][0-9]{3})$"));
        static const QRegularExpression start(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) 00:00:00$"));
        static const QRegularExpression end(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) 23:59:59$"));
        const auto s = start.match(r.Param(QStringLiteral("startTime")));
        const auto e = end.match(r.Param(QStringLiteral("endTime")));
        // A day that does not exist, such as month 13, matches the pattern but gives an invalid
        // QDate and is refused.
        const QDate from = s.hasMatch() ? QDate::fromString(s.captured(1), Qt::ISODate) : QDate();
        const QDate to = e.hasMatch() ? QDate::fromString(e.captured(1), Qt::ISODate) : QDate();
        // The window must be exactly 30 days: with startTime on day D, endTime must fall on D+30;
        // 29 or 31 days are refused.
        if (!random.match(r.Param(QStringLiteral("random"))).hasMatch() || !from.isValid() ||
            !to.isValid() || from.addDays(30) != to) {
            Refuse(res, r.Path,
                   QStringLiteral("random/time %1 %2 %3")
                       .arg(r.Param(QStringLiteral("random")), r.Param(QStringLiteral("startTime")),
                            r.Param(QStringLiteral("endTime"))));
            return;
        }
        bool known = false;
        // A non-numeric taobaoIds leaves known false, so no shop can match.
        const qint64 shop = r.Param(QStringLiteral("taobaoIds")).toLongLong(&known);
        QJsonArray together;
        QString key;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            bool ofAccount = false;
            for (const TKdzsShop& k : FShops)
                ofAccount = ofAccount || (known && k.TaobaoId == shop);
            if (ofAccount) {
                QHash<qint64, int> seen;
                QSet<qint64> parcels;
                for (const TKdzsTrade& t : FTrades) {
                    const QDate paid = QDate::fromString(t.PayTime.left(10), Qt::ISODate);
                    // Only this shop's unshipped trades whose pay day, taken from the first ten
                    // characters of PayTime, lies within from..to inclusive are counted.
                    if (t.TaobaoId != shop || t.Shipped || paid < from || paid > to)
                        continue;
                    // seen maps a TogetherId to its index in together, so trades of one parcel
                    // merge into one entry: trades 1 and 2 of parcel 7 give tids [1,2] and
                    // tradeNum 2.
                    const auto it = seen.constFind(t.TogetherId);
                    if (it == seen.constEnd()) {
                        seen.insert(t.TogetherId, static_cast<int>(together.size()));
                        parcels.insert(t.TogetherId);
                        together.append(QJsonObject{{QStringLiteral("togetherId"), t.TogetherId},
                                                    {QStringLiteral("tids"), QJsonArray{t.Tid}},
                                                    {QStringLiteral("tradeNum"), 1}});
                    } else {
                        // QJsonArray holds values, so the entry is copied out, changed and written
                        // back with replace.
                        QJsonObject o = together.at(it.value()).toObject();
                        QJsonArray tids = o.value(QStringLiteral("tids")).toArray();
                        tids.append(t.Tid);
                        o.insert(QStringLiteral("tids"), tids);
                        o.insert(QStringLiteral("tradeNum"), static_cast<int>(tids.size()));
                        together.replace(it.value(), o);
                    }
                }
                // A fresh 16-character key is stored on the session with the parcel ids, even when
                // the set is empty; getBatchTradeList accepts only parcels listed under the key it
                // is given, and earlier keys stay stored.
                key = RandomHex(8);
                session->CacheKeys.insert(key, parcels);
            }
        }
        // key stays empty only when the shop is not one of the account's.
        if (key.isEmpty()) {
            Refuse(res, r.Path,
                   QStringLiteral("taobaoIds ") + r.Param(QStringLiteral("taobaoIds")));
            return;
        }
        // totalCount counts parcels, not trades.
        Reply(res,
              Ok(QJsonObject{{QStringLiteral("tradesTogether"), together},
                             {QStringLiteral("randCacheKey"), key},
                             {QStringLiteral("totalCount"), static_cast<int>(together.size())}}));
    });

    FApi.PostAnySize("/trade/getBatchTradeList", [this](const httplib::Request& req,
                                                        httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        TSession* session = Check(req, res, r,
                                  {QStringLiteral("togetherIds"), QStringLiteral("randCacheKey"),
                                   QStringLiteral("api_name")},
                                  QStringLiteral("get_batch_trade_detail"));
        if (!session)
            return;
        QJsonParseError err{};
        const QJsonDocument doc =
            QJsonDocument::fromJson(r.Param(QStringLiteral("togetherIds")).toUtf8(), &err);
        QList<qint64> wanted;
        QString why;
        // On a parse error doc.array() is empty, so the loop below does not run and this reason
        // stands.
        if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().isEmpty())
            why = QStringLiteral("togetherIds is no array");
        // Each element must carry togetherId as a whole number and tids as that id in a string:
        // {"togetherId":7,"tids":"7"} passes, while "tids":7 or "tids":"1,2" is refused; a later
        // bad element overwrites why, so the refusal names the last one.
        for (const QJsonValue& v : doc.array()) {
            const QJsonObject o = v.toObject();
            bool ok = false;
            const qint64 id = WholeNumber(o.value(QStringLiteral("togetherId")), ok);
            // The ids of a parcel's trades are replaced by the parcel's id.
            if (!ok || o.value(QStringLiteral("tids")) != QJsonValue(QString::number(id)))
                why = QStringLiteral("element ") +
                      QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
            wanted << id;
        }
        QJsonArray packages;
        if (why.isEmpty()) {
            std::lock_guard<std::mutex> lock(FMutex);
            // The key must be one this session received from queryTrade.
            const auto key = session->CacheKeys.constFind(r.Param(QStringLiteral("randCacheKey")));
            if (key == session->CacheKeys.constEnd())
                why = QStringLiteral("randCacheKey");
            // key is dereferenced only while why is empty, so the end iterator of an unknown key
            // is never read.
            for (qint64 id : wanted)
                if (why.isEmpty() && !key->contains(id))
                    why = QStringLiteral("parcel %1 not queried").arg(id);
            // One empty slot per wanted id, in request order, so packages follow the request and
            // not FTrades; a repeated id keeps only its last slot, and the earlier one stays an
            // empty object.
            QHash<qint64, int> at;
            for (qint64 id : wanted) {
                at.insert(id, static_cast<int>(packages.size()));
                packages.append(QJsonObject());
            }
            for (const TKdzsTrade& t : FTrades) {
                const auto it = at.constFind(t.TogetherId);
                // Shipped trades are left out, so a parcel whose trades are all shipped keeps an
                // empty object.
                if (!why.isEmpty() || it == at.constEnd() || t.Shipped)
                    continue;
                QJsonObject p = packages.at(it.value()).toObject();
                QJsonArray orders;
                // Each order reports num 1; oid is converted from text, so a non-numeric Oid gives
                // 0.
                for (const TKdzsOrder& o : t.Orders)
                    orders.append(QJsonObject{{QStringLiteral("oid"), o.Oid.toLongLong()},
                                              {QStringLiteral("title"), o.Title},
                                              {QStringLiteral("price"), o.Price},
                                              {QStringLiteral("totalFee"), o.TotalFee},
                                              {QStringLiteral("num"), 1}});
                QJsonArray trades = p.value(QStringLiteral("trades")).toArray();
                trades.append(QJsonObject{{QStringLiteral("tid"), t.Tid},
                                          {QStringLiteral("orders"), orders}});
                // The first trade of a parcel fills the receiver fields, masked: the name keeps
                // one character, the address two, and the mobile keeps three and four, so
                // "13812345678" becomes "138****5678"; the secrets are sent whole for
                // decryBlurData.
                if (!p.contains(QStringLiteral("togetherId"))) {
                    p = QJsonObject{
                        {QStringLiteral("togetherId"), t.TogetherId},
                        {QStringLiteral("receiverName"), t.RealName.left(1) + QStringLiteral("**")},
                        {QStringLiteral("receiverState"), t.Province},
                        {QStringLiteral("receiverCity"), t.City},
                        {QStringLiteral("receiverDistrict"), t.District},
                        {QStringLiteral("receiverAddress"),
                         t.Address.left(2) + QStringLiteral("****")},
                        {QStringLiteral("receiverMobile"),
                         t.RealPhone.left(3) + QStringLiteral("****") + t.RealPhone.right(4)},
                        {QStringLiteral("payTime"), t.PayTime},
                        {QStringLiteral("receiverSecret"), t.ReceiverSecret},
                        {QStringLiteral("mobileSecret"), t.MobileSecret}};
                }
                // trades was read from p before p was replaced, and p was still empty then, so the
                // list holds just this trade.
                p.insert(QStringLiteral("trades"), trades);
                packages.replace(it.value(), p);
            }
        }
        if (!why.isEmpty()) {
            Refuse(res, r.Path, why);
            return;
        }
        Reply(res, Ok(QJsonObject{{QStringLiteral("packages"), packages}}));
    });

    FApi.PostAnySize(
        "/user/decryBlurData", [this](const httplib::Request& req, httplib::Response& res) {
            if (Fault(req, res))
                return;
            const TRecordedRequest r = TSimServer::Record(req);
            if (!Check(req, res, r, {QStringLiteral("decryData")}, QString()))
                return;
            const QString text = r.Param(QStringLiteral("decryData"));
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            QJsonArray data;
            // why starts as the whole text unless decryData is a non-empty array.
            QString why = doc.isArray() && !doc.array().isEmpty() ? QString() : text;
            for (const QJsonValue& v : doc.array()) {
                const QJsonObject o = v.toObject();
                const QStringList keys = o.keys();
                // Each element needs exactly three keys, all strings; a fourth key is refused even
                // when the three are right.
                if (keys.size() != 3 || !o.value(QStringLiteral("tids")).isString() ||
                    !o.value(QStringLiteral("mobileSecret")).isString() ||
                    !o.value(QStringLiteral("receiverSecret")).isString()) {
                    why = text;
                    break;
                }
                // A non-numeric tids gives parcel 0.
                const qint64 parcel = o.value(QStringLiteral("tids")).toString().toLongLong();
                const QString ms = o.value(QStringLiteral("mobileSecret")).toString();
                const QString rs = o.value(QStringLiteral("receiverSecret")).toString();
                // The lock lasts to the end of this element's iteration, Decrypt calls included.
                std::lock_guard<std::mutex> lock(FMutex);
                bool ofParcel = false;
                // Both secrets must belong to one trade of the parcel; set membership lets them
                // arrive in either slot, but a mix from two trades of the same parcel is refused.
                for (const TKdzsTrade& t : FTrades)
                    if (t.TogetherId == parcel &&
                        QSet<QString>{t.ReceiverSecret, t.MobileSecret}.contains(ms) &&
                        QSet<QString>{t.ReceiverSecret, t.MobileSecret}.contains(rs))
                        ofParcel = true;
                if (!ofParcel) {
                    why = QStringLiteral("secrets of another parcel: ") + text;
                    break;
                }
                // Each secret is decrypted under the key it came with.
                data.append(QJsonObject{{QStringLiteral("tids"), o.value(QStringLiteral("tids"))},
                                        {QStringLiteral("decryMobile"), Decrypt(ms)},
                                        {QStringLiteral("decryReceiver"), Decrypt(rs)}});
            }
            if (!why.isEmpty()) {
                Refuse(res, r.Path, QStringLiteral("decryData ") + why);
                return;
            }
            // data holds one entry per element, in request order.
            Reply(res, Ok(data));
        });
}
