// A thin access class over one SQLite database file: it names the file
// (creating it when missing), runs one statement at a time with the
// connection opened just for that statement, and binds a forward-only query
// for a caller that reads rows by column name.
//
// The class has no lock of its own: a caller that uses one object from two
// threads must keep them apart (the shop store does).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// An error of the engine: a file that cannot be created or opened, a
// statement that does not compile or run. The text reads
// "SQLite3 Error <code> - <message>".
class ESQLite3Error : public std::runtime_error {
  public:
    ESQLite3Error(int Code, const QString& Message);
    int Code() const { return FCode; }
    QString Message() const { return FMessage; }

  private:
    int FCode;
    QString FMessage;
};

// Values bound to the "?" parameters of a statement, in order: a QString is
// bound as UTF-8 text, an integer type as a 64-bit integer, a double as a
// real, a null or invalid QVariant as NULL.
using TSqlParams = QList<QVariant>;

class TOstrelSqlite;

// A forward-only query: DoQuery opens it on the first row; read fields by
// column name (case-insensitive), Next() moves on until Eof(). Destroying or
// closing the query finalizes its statement; until then the connection that
// runs it stays open.
class TOstrelSqliteQuery {
  public:
    TOstrelSqliteQuery() = default;
    ~TOstrelSqliteQuery();
    TOstrelSqliteQuery(const TOstrelSqliteQuery&) = delete;
    TOstrelSqliteQuery& operator=(const TOstrelSqliteQuery&) = delete;

    bool Active() const { return FStmt != nullptr; }
    bool Eof() const { return FEof; }
    void Next();
    void Close();

    // Raises ESQLite3Error for an unknown column or when no row is current.
    qint64 FieldAsInt64(const QString& Name) const;
    int FieldAsInteger(const QString& Name) const;
    // UTF-8 text of the column; NULL reads as an empty text.
    QString FieldAsText(const QString& Name) const;
    bool FieldIsNull(const QString& Name) const;

  private:
    friend class TOstrelSqlite;
    int ColumnIndex(const QString& Name) const;

    TOstrelSqlite* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
    bool FEof = true;
};

class TOstrelSqlite {
  public:
    TOstrelSqlite();
    // Closes the connection. Queries still open on it stay readable until
    // they are closed.
    ~TOstrelSqlite();
    TOstrelSqlite(const TOstrelSqlite&) = delete;
    TOstrelSqlite& operator=(const TOstrelSqlite&) = delete;

    QString DBFileName() const { return FDBFilename; }
    // Names the file; when no file of that name exists, creates an empty
    // database there and leaves it open until the next DoSql closes it.
    void SetDBFileName(const QString& Value);

    // Opens the connection, runs S (one statement, as UTF-8 text) with Params
    // bound, and closes the connection again, also when the statement fails.
    void DoSql(const QString& S, const TSqlParams& Params = {});
    // Runs the statements in one transaction on one connection: either all of
    // them take effect or, when one fails, none does (and its error rises).
    void DoSqlTransaction(const QList<QPair<QString, TSqlParams>>& Statements);
    // Runs Body in one transaction (begun IMMEDIATE, so no other connection
    // writes meanwhile) on one connection: the statements and queries Body
    // runs on this object share it, and either all of Body's changes take
    // effect or, when Body raises, none does (and the error rises). Not
    // nested.
    void DoInTransaction(const std::function<void()>& Body);
    // Opens the connection and the query on S; the connection stays open for
    // the caller to read the rows.
    void DoQuery(TOstrelSqliteQuery& Aquery, const QString& S, const TSqlParams& Params = {});

    // The open/close switch. Closing while a query is still open on the
    // connection is deferred until the last such query is closed.
    bool Connected() const { return FHandle != nullptr && !FClosePending; }
    void SetConnected(bool Value);

  private:
    friend class TOstrelSqliteQuery;
    void Open(bool Create);
    void CloseNow();
    void QueryClosed(TOstrelSqliteQuery* Query);
    [[noreturn]] void RaiseError(int Code) const;
    sqlite3_stmt* Prepare(const QString& S, const TSqlParams& Params);

    sqlite3* FHandle = nullptr;
    QString FDBFilename;
    QList<TOstrelSqliteQuery*> FOpenQueries; // open on this connection
    bool FClosePending = false;
    bool FInTransaction = false;
};
