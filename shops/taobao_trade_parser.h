// The trade-detail answer of the shipping-assistant service read into order
// records: one record per merged parcel ("package"), built from the first
// order of the package's first trade, whose shipment handle names the whole
// parcel ("togetherId,receiverSecret,mobileSecret").
#pragma once

#include "json.h"
#include "shared_types.h"

#include <QList>
#include <QString>
#include <QStringList>

// The shipment handle of a package: its "togetherId", "receiverSecret" and
// "mobileSecret" joined by commas as a delimited list writes them, so that a
// secret holding a comma, a quote or a blank comes back whole when the
// handle is split (plain secrets join as they are: "1234,r,m").
QString TaobaoShipmentHandle(qint64 TogetherId, const QString& ReceiverSecret,
                             const QString& MobileSecret);

// Appends one record per package of the answer Text to ol. Raises EJsonError
// when Text is not a JSON object; a package without trades or orders is
// skipped, as is an answer without "packages". Trades, when given, gets one
// list beside each record appended: the ids ("tid") of the package's trades
// in the answer's order, a trade without one left out; the service reports
// a delivery by the id of the trade, and a package may hold several.
// Numbers, when given, gets one list beside each record too: every number
// under which a later fetch may list the package again, that is each
// trade's id followed by the numbers ("oid") of all its orders, trade by
// trade in the answer's order, each number once, empty ones left out.
void ParseTaobaoTrades(const QString& Text, QList<TOrderInfo>& ol,
                       QList<QStringList>* Trades = nullptr, QList<QStringList>* Numbers = nullptr);
// The same from the answer's JSON root object.
void ParseTaobaoTrades(const TJsonObject& Root, QList<TOrderInfo>& ol,
                       QList<QStringList>* Trades = nullptr, QList<QStringList>* Numbers = nullptr);
