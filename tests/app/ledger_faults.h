// Faults of the purchase ledger's file, as a disk that fills up: inserts
// into one of its tables fail from now on, while everything else still
// works.
#pragma once

#include "sqlite_base.h"

#include <QString>

// Table: "purchases" (a purchase cannot be recorded) or "unknown_purchases"
// (an order cannot be claimed before its purchase).
inline void FailLedgerInserts(const QString& File, const QString& Table) {
    TOstrelSqlite db;
    db.SetDBFileName(File);
    db.DoSql(QStringLiteral("create trigger full_%1 before insert on %1 begin "
                            "select raise(fail, 'database or disk is full'); end")
                 .arg(Table));
}
