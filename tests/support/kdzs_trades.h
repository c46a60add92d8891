// Trades of the simulated shipping assistant as the Taobao tests build
// them: trades of two orders, and merged parcels of such trades.
#pragma once

#include "shipping_assistant_sim.h"

#include <QDateTime>
#include <QList>

// The orders of a trade of several orders are numbered this far from its
// trade id (the service writes order numbers as 64-bit numbers).
inline constexpr qint64 KOtherOrders = 300000000000000000;

// The trade with two orders whose numbers are not its id.
inline TKdzsTrade WithTwoOrders(TKdzsTrade t) {
    t.Orders = {{QString::number(t.Tid.toLongLong() + KOtherOrders), QStringLiteral("上衣"),
                 QStringLiteral("9.90"), QStringLiteral("9.90")},
                {QString::number(t.Tid.toLongLong() + 2 * KOtherOrders), QStringLiteral("裤子"),
                 QStringLiteral("19.90"), QStringLiteral("19.90")}};
    return t;
}

// A parcel of Trades trades of the shop Id, numbered from First, each of
// two orders whose numbers are not the trade's id, paid at Paid.
inline QList<TKdzsTrade> Parcel(qint64 Id, int First, int Trades, const QDateTime& Paid) {
    QList<TKdzsTrade> parcel;
    for (int i = 0; i < Trades; ++i) {
        TKdzsTrade t = WithTwoOrders(TSimKdzs::MakeTrade(Id, First + i, Paid));
        if (!parcel.isEmpty())
            t.TogetherId = parcel[0].TogetherId;
        parcel << t;
    }
    return parcel;
}
