// Order records as texts, so that what two readers of one answer give can be
// compared record by record, field by field.
#pragma once

#include "shared_types.h"

#include <QList>
#include <QStringList>

// Every field of an order record as a text.
inline QStringList OrderFields(const TOrderInfo& o) {
    return {QString::number(o.goodsID),
            o.Name,
            o.orderid,
            o.ordersn,
            o.rec_name,
            o.rec_province,
            o.rec_city,
            o.rec_district,
            o.rec_Addrs,
            o.rec_tel,
            o.paytime,
            o.buymemo,
            o.shipment_id,
            o.order_amount,
            o.goods_amount,
            o.refund,
            o.refundID};
}

// The records of List, each as OrderFields gives it.
inline QList<QStringList> OrderRecords(const QList<TOrderInfo>& List) {
    QList<QStringList> out;
    for (const TOrderInfo& o : List)
        out << OrderFields(o);
    return out;
}
