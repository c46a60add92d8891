// The purchase ledger's file as the program wrote it before entries had
// days, numbers and claims a state: a later program still reads it.
#pragma once

#include "sqlite_base.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// File written in the earlier layout, holding these purchases of the shop
// Shop (order number, courier, tracking number, each as it was written),
// all bought at Bought (seconds since the epoch).
inline void WriteEarlierLedger(const QString& File, const QString& Shop,
                               const QList<QStringList>& Purchases, qint64 Bought) {
    QDir().mkpath(QFileInfo(File).absolutePath());
    TOstrelSqlite db;
    db.SetDBFileName(File);
    db.DoSql(QStringLiteral(
        "create table purchases(shop text not null, ordersn text not null, courier text not "
        "null, tracking text not null, bought integer not null, primary key(shop, ordersn))"));
    db.DoSql(QStringLiteral(
        "create table unknown_purchases(shop text not null, ordersn text not null, since "
        "integer not null, claim text not null, primary key(shop, ordersn))"));
    for (const QStringList& p : Purchases)
        db.DoSql(QStringLiteral("insert into purchases values(?, ?, ?, ?, ?)"),
                 {Shop, p.value(0), p.value(1), p.value(2), Bought});
}
