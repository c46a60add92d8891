#include "taobao_trade_parser.h"

#include "json.h"
#include "string_list.h"
#include "taobao_answer_reader.h"

#include <utility>

namespace {

void ReadPackages(const TJsonObject& Root, QList<TOrderInfo>& ol, QList<QStringList>* Trades) {
    const TJsonArray packages = Root.value(QLatin1StringView("data"))
                                    .toObject()
                                    .value(QLatin1StringView("packages"))
                                    .toArray();
    ol.reserve(ol.size() + packages.size());
    for (const TJsonValue& v : packages) {
        const TJsonObject p = v.toObject();
        const TJsonArray trades = p.value(QLatin1StringView("trades")).toArray();
        if (trades.isEmpty())
            continue;
        const TJsonArray orders =
            trades.at(0).toObject().value(QLatin1StringView("orders")).toArray();
        if (orders.isEmpty())
            continue;
        const TJsonObject o = orders.at(0).toObject();
        const auto text = [](const TJsonObject& From, const char* Name) {
            return JsonText(From.value(QLatin1StringView(Name)));
        };
        TOrderInfo r;
        r.ordersn = text(o, "oid");
        r.orderid = r.ordersn;
        r.Name = text(o, "title");
        const TJsonValue together = p.value(QLatin1StringView("togetherId"));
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
        if (Trades) {
            QStringList tids;
            for (const TJsonValue& t : trades) {
                QString tid = text(t.toObject(), "tid");
                if (!tid.isEmpty())
                    tids.append(std::move(tid));
            }
            Trades->append(std::move(tids));
        }
    }
}

} // namespace

QString TaobaoShipmentHandle(qint64 TogetherId, const QString& ReceiverSecret,
                             const QString& MobileSecret) {
    return JoinDelimitedText({QString::number(TogetherId), ReceiverSecret, MobileSecret}, u',');
}

QString TaobaoHandleParcel(const QString& Handle) {
    return SplitDelimitedText(Handle, u',').value(0);
}

void ParseTaobaoTrades(const QString& Text, QList<TOrderInfo>& ol, QList<QStringList>* Trades) {
    // The single-pass reader first; the tree for what it leaves alone (and
    // for the error of a text that is not JSON).
    const QByteArray utf8 = Text.toUtf8();
    bool success = false;
    if (ReadTradeDetailAnswer(utf8, success, ol, true, Trades))
        return;
    ReadPackages(JsonParseObjectUtf8(utf8), ol, Trades);
}

void ParseTaobaoTrades(const TJsonObject& Root, QList<TOrderInfo>& ol, QList<QStringList>* Trades) {
    ReadPackages(Root, ol, Trades);
}
