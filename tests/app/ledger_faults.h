// Faults of the purchase ledger's file, as a disk that fills up: inserts
// into one of its tables fail from now on, while everything else still
// works.
#pragma once

#include "sqlite_base.h"

#include <QString>
#include <QStringList>

// Table: "purchases" (a purchase cannot be recorded) or "unknown_purchases"
// (an order cannot be claimed before its purchase).
inline void FailLedgerInserts(const QString& File, const QString& Table) {
    TOstrelSqlite db;
    db.SetDBFileName(File);
    db.DoSql(QStringLiteral("create trigger full_%1 before insert on %1 begin "
                            "select raise(fail, 'database or disk is full'); end")
                 .arg(Table));
}

// The tables FailLedgerChanges makes refuse changes, and the changes.
inline const QStringList KLedgerTables = {QStringLiteral("purchases"),
                                          QStringLiteral("unknown_purchases"),
                                          QStringLiteral("order_numbers")};
inline const QStringList KLedgerChanges = {QStringLiteral("insert"), QStringLiteral("update"),
                                           QStringLiteral("delete")};

// Every change of the ledger's tables fails from now on (the file still
// reads), until LiftLedgerFaults.
inline void FailLedgerChanges(const QString& File) {
    TOstrelSqlite db;
    db.SetDBFileName(File);
    for (const QString& table : KLedgerTables)
        for (const QString& change : KLedgerChanges)
            db.DoSql(QStringLiteral("create trigger refuse_%1_%2 before %1 on %2 begin "
                                    "select raise(fail, 'database or disk is full'); end")
                         .arg(change, table));
}

// The file takes every change again (the triggers of FailLedgerInserts and
// FailLedgerChanges are gone).
inline void LiftLedgerFaults(const QString& File) {
    TOstrelSqlite db;
    db.SetDBFileName(File);
    for (const QString& table : KLedgerTables) {
        db.DoSql(QStringLiteral("drop trigger if exists full_%1").arg(table));
        for (const QString& change : KLedgerChanges)
            db.DoSql(QStringLiteral("drop trigger if exists refuse_%1_%2").arg(change, table));
    }
}
