/*
 * Wraps the SQLite C API for one database file. Statements are prepared with bound parameters and
 * then either run to their end (DoSql, DoSqlTransaction, DoInTransaction) or left stepping in a
 * caller's query (DoQuery). SetConnected(true) opens the connection on demand, and the connection
 * closes after each statement unless a transaction is running or queries are still open on it.
 * Open queries are listed in FOpenQueries and report back through QueryClosed, which carries out
 * any close deferred by FClosePending. Engine failures become ESQLite3Error with the result code
 * and the engine's message.
 */
#include "sqlite_base.h"

#include <QFileInfo>
#include <sqlite3.h>

ESQLite3Error::ESQLite3Error(int Code, const QString& Message)
    : std::runtime_error(
          QStringLiteral("SQLite3 Error %1 - %2").arg(Code).arg(Message).toStdString()),
      FCode(Code), FMessage(Message) {}

// ---------------------------------------------------------------- query

TOstrelSqliteQuery::~TOstrelSqliteQuery() {
    // Finalizes the statement and, through QueryClosed, may close a connection whose close was
    // deferred until this query ended.
    Close();
}

void TOstrelSqliteQuery::Close() {
    if (!FStmt)
        return;
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FEof = true;
    // FDb is cleared before the callback, so a second Close or the destructor finds FStmt null and
    // returns at once; the database is told of each query only once.
    TOstrelSqlite* db = FDb;
    FDb = nullptr;
    if (db)
        db->QueryClosed(this);
}

void TOstrelSqliteQuery::Next() {
    if (!FStmt || FEof)
        return;
    // SQLITE_ROW leaves Eof false. SQLITE_DONE sets Eof quietly. Any other code also sets Eof,
    // then raises the message of the statement's own connection.
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return;
    FEof = true;
    if (rc != SQLITE_DONE)
        throw ESQLite3Error(rc, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(FStmt))));
}

int TOstrelSqliteQuery::ColumnIndex(const QString& Name) const {
    // Reading after Eof raises here instead of touching a finished statement.
    if (!FStmt || FEof)
        throw ESQLite3Error(SQLITE_MISUSE, QStringLiteral("No current row"));
    const int n = sqlite3_column_count(FStmt);
    // Linear, case-insensitive search over the result's columns: "NAME" finds column "name". When
    // two columns share a name, the first one wins.
    for (int i = 0; i < n; ++i) {
        if (Name.compare(QString::fromUtf8(sqlite3_column_name(FStmt, i)), Qt::CaseInsensitive) ==
            0)
            return i;
    }
    throw ESQLite3Error(SQLITE_ERROR, QStringLiteral("Field '%1' not found").arg(Name));
}

qint64 TOstrelSqliteQuery::FieldAsInt64(const QString& Name) const {
    return static_cast<qint64>(sqlite3_column_int64(FStmt, ColumnIndex(Name)));
}

int TOstrelSqliteQuery::FieldAsInteger(const QString& Name) const {
    // static_cast narrows the 64-bit value, so values outside the int range do not keep their
    // number.
    return static_cast<int>(FieldAsInt64(Name));
}

QString TOstrelSqliteQuery::FieldAsText(const QString& Name) const {
    const int i = ColumnIndex(Name);
    // A NULL column gives a null pointer and reads as empty text. The byte count is taken after
    // the text call, so it measures the UTF-8 bytes just produced, embedded NULs included.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, i));
}

bool TOstrelSqliteQuery::FieldIsNull(const QString& Name) const {
    return sqlite3_column_type(FStmt, ColumnIndex(Name)) == SQLITE_NULL;
}

// ---------------------------------------------------------------- database

TOstrelSqlite::TOstrelSqlite() = default;

TOstrelSqlite::~TOstrelSqlite() {
    // A query that outlives us keeps its statement: sqlite3_close_v2 keeps
    // the handle alive until such statements are finalized.
    for (TOstrelSqliteQuery* q : FOpenQueries)
        q->FDb = nullptr;
    // The queries above no longer point back to this object, so closing them later calls nothing
    // on a destroyed database.
    if (FHandle)
        sqlite3_close_v2(FHandle);
}

void TOstrelSqlite::RaiseError(int Code) const {
    // The connection's own message is used when a handle exists; otherwise the generic text for
    // the code.
    const QString msg = FHandle ? QString::fromUtf8(sqlite3_errmsg(FHandle))
                                : QString::fromUtf8(sqlite3_errstr(Code));
    throw ESQLite3Error(Code, msg);
}

void TOstrelSqlite::Open(bool Create) {
    // An already open handle is reused; reopening only cancels a pending deferred close.
    if (FHandle) {
        FClosePending = false;
        return;
    }
    const QByteArray path = FDBFilename.toUtf8();
    const int flags =
        SQLITE_OPEN_READWRITE | (Create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle. Its message is read first, then the handle is
        // closed so it does not leak.
        const QString msg =
            h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (h)
            sqlite3_close(h);
        throw ESQLite3Error(rc, msg);
    }
    // Another connection to the file (a second program instance) may hold a
    // lock for a moment: wait for it rather than fail at once.
    sqlite3_busy_timeout(h, 5000);
    FHandle = h;
    FClosePending = false;
}

void TOstrelSqlite::CloseNow() {
    if (!FHandle)
        return;
    // Reached only when no query of this object is open on the handle, because SetConnected and
    // QueryClosed check FOpenQueries first.
    sqlite3_close(FHandle);
    FHandle = nullptr;
    FClosePending = false;
}

void TOstrelSqlite::SetConnected(bool Value) {
    // Opening never creates the file; only SetDBFileName does that.
    if (Value) {
        Open(false);
        return;
    }
    // A transaction keeps its connection until it ends.
    if (FInTransaction)
        return;
    if (!FOpenQueries.isEmpty())
        FClosePending = true; // closed when the last query is done with it
    else
        CloseNow();
}

void TOstrelSqlite::QueryClosed(TOstrelSqliteQuery* Query) {
    // Called from a query's Close. The deferred close happens only when this was the last open
    // query.
    FOpenQueries.removeAll(Query);
    if (FOpenQueries.isEmpty() && FClosePending)
        CloseNow();
}

void TOstrelSqlite::SetDBFileName(const QString& Value) {
    // Renaming with queries still open raises before anything changes. Setting the same name again
    // keeps the current connection.
    if (Value != FDBFilename) {
        if (!FOpenQueries.isEmpty())
            throw ESQLite3Error(SQLITE_BUSY,
                                QStringLiteral("A query is still open on %1").arg(FDBFilename));
        SetConnected(false);
    }
    FDBFilename = Value;
    if (!QFileInfo::exists(Value)) {
        // Creating the database writes nothing until a statement runs; force
        // the file into existence so that it is really there.
        Open(true);
        char* err = nullptr;
        // The result rows are not wanted; the statement only forces the new file to be written.
        // The error text is freed unused, and only the code is raised.
        const int rc = sqlite3_exec(FHandle, "PRAGMA user_version;", nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK)
            RaiseError(rc);
    }
}

sqlite3_stmt* TOstrelSqlite::Prepare(const QString& S, const TSqlParams& Params) {
    const QByteArray sql = S.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in S is compiled; any text after it is ignored.
    int rc =
        sqlite3_prepare_v2(FHandle, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(FHandle));
        sqlite3_finalize(stmt);
        throw ESQLite3Error(rc, msg);
    }
    // Empty or comment-only text compiles to no statement.
    if (!stmt)
        throw ESQLite3Error(SQLITE_MISUSE, QStringLiteral("Empty statement"));
    // Parameters bind from 1, so Params {5, "a"} binds integer 5 to the first "?" and text "a" to
    // the second. Passing more parameters than the statement has makes the bind fail with a range
    // error, which is raised.
    for (int i = 0; i < Params.size(); ++i) {
        const QVariant& v = Params[i];
        const int n = i + 1;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(stmt, n);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        // A bool binds as the integer 0 or 1.
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, n, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, n, v.toDouble());
            break;
        default: {
            if (v.isNull()) {
                rc = sqlite3_bind_null(stmt, n);
                break;
            }
            // Types not listed above, such as qulonglong or QDateTime, bind as their toString()
            // text. SQLITE_TRANSIENT makes SQLite copy the bytes, so the local array may go away
            // afterwards.
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, n, text.constData(),
                                     static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(FHandle));
            sqlite3_finalize(stmt);
            throw ESQLite3Error(rc, msg);
        }
    }
    return stmt;
}

namespace {

// Runs a prepared statement to its end and finalizes it; returns the first
// failing result code or SQLITE_OK.
int RunToEnd(sqlite3_stmt* Stmt) {
    // Result rows are stepped past and discarded. The statement is finalized whether it succeeds
    // or fails.
    int rc;
    do {
        rc = sqlite3_step(Stmt);
    } while (rc == SQLITE_ROW);
    sqlite3_finalize(Stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

void TOstrelSqlite::DoSql(const QString& S, const TSqlParams& Params) {
    SetConnected(true);
    // In the catch, the connection is closed before the error rises again. Inside DoInTransaction,
    // SetConnected(false) does nothing, so the statement shares the transaction's connection.
    try {
        sqlite3_stmt* stmt = Prepare(S, Params);
        const int rc = RunToEnd(stmt);
        if (rc != SQLITE_OK)
            RaiseError(rc);
    } catch (...) {
        SetConnected(false);
        throw;
    }
    SetConnected(false);
}

void TOstrelSqlite::DoSqlTransaction(const QList<QPair<QString, TSqlParams>>& Statements) {
    DoInTransaction([&] {
        for (const auto& st : Statements) {
            // A Prepare or step failure leaves Body by exception, and DoInTransaction then rolls
            // back.
            const int rc = RunToEnd(Prepare(st.first, st.second));
            if (rc != SQLITE_OK)
                RaiseError(rc);
        }
    });
}

void TOstrelSqlite::DoInTransaction(const std::function<void()>& Body) {
    if (FInTransaction)
        throw ESQLite3Error(SQLITE_MISUSE, QStringLiteral("A transaction is already running"));
    SetConnected(true);
    // FInTransaction is set before BEGIN so that SetConnected(false) calls made by Body's DoSql
    // leave the handle open. BEGIN IMMEDIATE takes the write lock at once, waiting up to the 5000
    // ms busy time-out.
    FInTransaction = true;
    bool begun = false;
    try {
        int rc = sqlite3_exec(FHandle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            RaiseError(rc);
        begun = true;
        Body();
        rc = sqlite3_exec(FHandle, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            RaiseError(rc);
    } catch (...) {
        // A failed COMMIT also leads here. ROLLBACK runs only when BEGIN succeeded and the engine
        // has not already ended the transaction, which sqlite3_get_autocommit reports.
        if (begun && !sqlite3_get_autocommit(FHandle))
            sqlite3_exec(FHandle, "ROLLBACK", nullptr, nullptr, nullptr);
        // The flag is cleared before SetConnected(false) so that the close really happens.
        FInTransaction = false;
        SetConnected(false);
        throw;
    }
    FInTransaction = false;
    SetConnected(false);
}

void TOstrelSqlite::DoQuery(TOstrelSqliteQuery& Aquery, const QString& S,
                            const TSqlParams& Params) {
    // The query's previous statement is finalized first, which may finish a deferred close of the
    // connection it used.
    Aquery.Close();
    SetConnected(true);
    sqlite3_stmt* stmt = Prepare(S, Params);
    Aquery.FDb = this;
    Aquery.FStmt = stmt;
    Aquery.FEof = false;
    // The query is registered before the first step, so its Close below can unregister it. A
    // result with no rows keeps the query registered with Eof true, and the connection stays open
    // until the caller closes it.
    FOpenQueries.append(&Aquery);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return;
    Aquery.FEof = true;
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(FHandle));
        Aquery.Close();
        throw ESQLite3Error(rc, msg);
    }
}
