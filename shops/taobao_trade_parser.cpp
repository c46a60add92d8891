/*
 * Reads the shipping-assistant service's trade-detail answer into order records, one per package,
 * from the first order of the package's first trade. The text form tries the single-pass reader
 * and falls back to the document tree only when that reader declines the text. Both forms end in
 * ReadPackages, which walks "data"."packages" and, on request, fills per-record lists of trade ids
 * and of every number the package may be listed under again.
 */
#include "taobao_trade_parser.h"

#include "json.h"
#include "string_list.h"
#include "taobao_answer_reader.h"

#include <utility>

namespace {

void ReadPackages(const TJsonObject& Root, QList<TOrderInfo>& ol, QList<QStringList>* Trades,
                  QList<QStringList>* Numbers) {
    const TJsonArray packages = Root.value(QLatin1StringView("data"))
                                    .toObject()
                                    .value(QLatin1StringView("packages"))
                                    .toArray();
    // Reserves for the records this call may add on top of those already in ol.
    ol.reserve(ol.size() + packages.size());
    const auto text = [](const TJsonObject& From, const char* Name) {
        return JsonText(From.value(QLatin1StringView(Name)));
    };
    const auto ordersOf = [](const TJsonValue& Trade) {
        return Trade.toObject().value(QLatin1StringView("orders")).toArray();
    };
    for (const TJsonValue& v : packages) {
        const TJsonObject p = v.toObject();
        const TJsonArray trades = p.value(QLatin1StringView("trades")).toArray();
        if (trades.isEmpty())
            continue;
        const TJsonArray orders = ordersOf(trades.at(0));
        if (orders.isEmpty())
            continue;
        const TJsonObject o = orders.at(0).toObject();
        TOrderInfo r;
        r.ordersn = text(o, "oid");
        // The order number serves as the order id too.
        r.orderid = r.ordersn;
        r.Name = text(o, "title");
        const TJsonValue together = p.value(QLatin1StringView("togetherId"));
        // goodsID holds the package's togetherId, which also opens the shipment handle.
        r.goodsID = JsonInt(together);
        r.rec_name = text(p, "receiverName");
        r.rec_province = text(p, "receiverState");
        r.rec_city = text(p, "receiverCity");
        r.rec_district = text(p, "receiverDistrict");
        r.rec_Addrs = text(p, "receiverAddress");
        r.rec_tel = text(p, "receiverMobile");
        r.paytime = text(p, "payTime");
        r.shipment_id =
            TaobaoShipmentHandle(r.goodsID, text(p, "receiverSecret"), text(p, "mobileSecret"));
        r.order_amount = text(o, "price");
        r.goods_amount = text(o, "totalFee");
        ol.append(std::move(r));
        // Without either list asked for, the trades are not walked past the first.
        if (!Trades && !Numbers)
            continue;
        QStringList tids, numbers;
        // Keeps each number once and drops empty ones: a trade "T1" whose orders are "O1" and "T1"
        // gives [T1, O1].
        const auto addNumber = [&numbers](const QString& Number) {
            if (!Number.isEmpty() && !numbers.contains(Number))
                numbers.append(Number);
        };
        for (const TJsonValue& t : trades) {
            QString tid = text(t.toObject(), "tid");
            addNumber(tid);
            if (!tid.isEmpty())
                tids.append(std::move(tid));
            if (Numbers)
                for (const TJsonValue& order : ordersOf(t))
                    addNumber(text(order.toObject(), "oid"));
        }
        // One list per record appended here and in the same order, so a list sits beside its
        // record.
        if (Trades)
            Trades->append(std::move(tids));
        if (Numbers)
            Numbers->append(std::move(numbers));
    }
}

} // namespace

QString TaobaoShipmentHandle(qint64 TogetherId, const QString& ReceiverSecret,
                             const QString& MobileSecret) {
    return JoinDelimitedText({QString::number(TogetherId), ReceiverSecret, MobileSecret}, u',');
}

void ParseTaobaoTrades(const QString& Text, QList<TOrderInfo>& ol, QList<QStringList>* Trades,
                       QList<QStringList>* Numbers) {
    // The single-pass reader first; the tree for what it leaves alone (and
    // for the error of a text that is not JSON).
    const QByteArray utf8 = Text.toUtf8();
    bool success = false;
    // AnyResult is true, so records are read whatever "result" says and success is not consulted;
    // since a false answer appends nothing, the tree pass below cannot duplicate records.
    if (ReadTradeDetailAnswer(utf8, success, ol, true, Trades, Numbers))
        return;
    // The tree parse raises EJsonError for text that is not a JSON object.
    ReadPackages(JsonParseObjectUtf8(utf8), ol, Trades, Numbers);
}

void ParseTaobaoTrades(const TJsonObject& Root, QList<TOrderInfo>& ol, QList<QStringList>* Trades,
                       QList<QStringList>* Numbers) {
    ReadPackages(Root, ol, Trades, Numbers);
}
