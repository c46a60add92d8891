/*
 * These tests cover TOstrelSqlite and the TOstrelSqliteQuery cursor it fills. The cases show that
 * DoSql and the transaction calls leave Connected false, while DoQuery leaves it true, and that
 * the next call reconnects as needed. A close requested while a query is open waits until the
 * query is read and closed. A query stays readable after its database object is gone. Errors
 * arrive as ESQLite3Error, and a failed transaction leaves none of its writes behind.
 */
#include "sqlite_base.h"
#include "test_util.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary directory. Path names a file in it, t.db by default.
class SqliteBase : public ::testing::Test {
  protected:
    QString Path(const QString& Name = QStringLiteral("t.db")) const { return FDir.filePath(Name); }
    QTemporaryDir FDir;
};

// An unreadable file gives empty bytes rather than an exception, so the comparison fails plainly.
QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Naming a missing file creates it at once: the file exists before any statement runs.
TEST_F(SqliteBase, NamingMissingFileCreatesDatabaseExistingFileIsUntouched) {
    {
        TOstrelSqlite db;
        db.SetDBFileName(Path());
        EXPECT_EQ(db.DBFileName(), Path());
        EXPECT_TRUE(QFile::exists(Path()));
        db.DoSql(QStringLiteral("create table t(a integer)"));
        db.DoSql(QStringLiteral("insert into t values(1)"));
    }
    const QByteArray before = ReadFile(Path());
    // "SQLite format 3" is the standard header every SQLite database file begins with.
    ASSERT_TRUE(before.startsWith("SQLite format 3"));
    {
        TOstrelSqlite db;
        // Naming an existing file opens no connection, and the bytes compared below show the file
        // was not rewritten.
        db.SetDBFileName(Path());
        EXPECT_FALSE(db.Connected());
    }
    EXPECT_EQ(ReadFile(Path()), before);

    // The folder does not exist, so SetDBFileName itself throws; no statement is needed.
    TOstrelSqlite bad;
    EXPECT_THROW(bad.SetDBFileName(FDir.filePath(QStringLiteral("no/such/folder/x.db"))),
                 ESQLite3Error);
}

// 8589934593 is 2^33+1 and -5000000000 is below -2^31. Both need 64 bits, so a 32-bit read would
// change them.
TEST_F(SqliteBase, ChineseTextAnd64BitIntegersRoundTrip) {
    TOstrelSqlite db;
    db.SetDBFileName(Path());
    db.DoSql(QStringLiteral("create table t(n integer, s text)"));
    db.DoSql(QStringLiteral("insert into t values(8589934593, '店铺“甲”')"));
    // The parameters are bound, so the quotes, semicolon and "drop" are stored as plain text, not
    // run as SQL.
    db.DoSql(QStringLiteral("insert into t values(?, ?)"),
             {QVariant::fromValue<qint64>(-5000000000LL), QStringLiteral("乙\"'; drop")});
    TOstrelSqliteQuery q;
    db.DoQuery(q, QStringLiteral("select * from t order by rowid"));
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsInt64(QStringLiteral("N")), 8589934593LL); // names without regard to case
    EXPECT_EQ(q.FieldAsText(QStringLiteral("s")), QStringLiteral("店铺“甲”"));
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsInt64(QStringLiteral("n")), -5000000000LL);
    EXPECT_EQ(q.FieldAsText(QStringLiteral("s")), QStringLiteral("乙\"'; drop"));
    // An unknown column name throws instead of giving an empty value.
    EXPECT_THROW(q.FieldAsText(QStringLiteral("missing")), ESQLite3Error);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(SqliteBase, FailedStatementClosesAndNextStatementWorks) {
    TOstrelSqlite db;
    db.SetDBFileName(Path());
    db.DoSql(QStringLiteral("create table t(a integer)"));
    try {
        db.DoSql(QStringLiteral("insert into nosuch values(1)"));
        FAIL() << "no error";
    } catch (const ESQLite3Error& e) {
        // Code 1 is SQLite's generic error code. The message is "SQLite3 Error <code> - " followed
        // by text.
        EXPECT_TRUE(
            QString::fromStdString(e.what()).startsWith(QStringLiteral("SQLite3 Error 1 - ")))
            << e.what();
    }
    // The failure closed the connection; the insert below shows the next statement reopens it.
    EXPECT_FALSE(db.Connected());
    db.DoSql(QStringLiteral("insert into t values(7)"));
    TOstrelSqliteQuery q;
    db.DoQuery(q, QStringLiteral("select a from t"));
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("a")), 7);
}

TEST_F(SqliteBase, StatementWhileQueryOpenKeepsTheQueryReadable) {
    TOstrelSqlite db;
    db.SetDBFileName(Path());
    db.DoSql(QStringLiteral("create table t(a integer)"));
    for (int i = 1; i <= 3; ++i)
        db.DoSql(QStringLiteral("insert into t values(?)"), {i});
    TOstrelSqliteQuery q;
    db.DoQuery(q, QStringLiteral("select a from t order by a"));
    // The statement asks to close the connection: it must wait for the query.
    db.DoSql(QStringLiteral("create table u(b integer)"));
    EXPECT_FALSE(db.Connected());
    QList<int> seen;
    while (!q.Eof()) {
        seen << q.FieldAsInteger(QStringLiteral("a"));
        q.Next();
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    // Closing the query lets the deferred close happen; the statement after it shows the database
    // still works.
    q.Close();
    db.DoSql(QStringLiteral("insert into u values(1)"));
}

// The second statement binds a null into a not-null column, so it fails after the delete has run.
// A count of 1 afterwards shows the delete was rolled back.
TEST_F(SqliteBase, FailedTransactionLeavesNothingBehind) {
    TOstrelSqlite db;
    db.SetDBFileName(Path());
    db.DoSql(QStringLiteral("create table t(a integer not null)"));
    db.DoSql(QStringLiteral("insert into t values(1)"));
    EXPECT_THROW(db.DoSqlTransaction({{QStringLiteral("delete from t"), {}},
                                      {QStringLiteral("insert into t values(?)"), {QVariant()}}}),
                 ESQLite3Error);
    EXPECT_FALSE(db.Connected());
    TOstrelSqliteQuery q;
    db.DoQuery(q, QStringLiteral("select count(*) as n from t"));
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("n")), 1);
    q.Close();

    // With a valid value, both statements commit together: one row holding 2.
    db.DoSqlTransaction(
        {{QStringLiteral("delete from t"), {}}, {QStringLiteral("insert into t values(?)"), {2}}});
    db.DoQuery(q, QStringLiteral("select a from t"));
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("a")), 2);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// A transaction whose work reads before it writes, on one connection; a
// failure in its body takes back everything it wrote.
TEST_F(SqliteBase, TransactionBodyReadsAndWritesOnOneConnection) {
    TOstrelSqlite db;
    db.SetDBFileName(Path());
    db.DoSql(QStringLiteral("create table t(a integer not null)"));
    // other is a second object on the same file, so its count shows whether the commit is visible
    // outside the transaction.
    TOstrelSqlite other;
    other.SetDBFileName(Path());
    const auto count = [](TOstrelSqlite& D) {
        TOstrelSqliteQuery q;
        D.DoQuery(q, QStringLiteral("select count(*) as n from t"));
        return q.FieldAsInteger(QStringLiteral("n"));
    };
    // Inside the body, Connected stays true, and the body's query sees its own insert. Read and
    // write share the transaction's connection.
    db.DoInTransaction([&] {
        if (count(db) == 0)
            db.DoSql(QStringLiteral("insert into t values(1)"));
        EXPECT_TRUE(db.Connected());
        EXPECT_EQ(count(db), 1);
    });
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(count(other), 1);

    // The body's own exception passes out unchanged, and the insert of 3 is rolled back.
    EXPECT_THROW(db.DoInTransaction([&] {
        db.DoSql(QStringLiteral("insert into t values(3)"));
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(count(db), 1);
    // Starting a transaction inside another throws ESQLite3Error.
    EXPECT_THROW(db.DoInTransaction([&] { db.DoInTransaction([] {}); }), ESQLite3Error);
}

TEST_F(SqliteBase, QueryOutlivingItsDatabaseStaysReadable) {
    TOstrelSqliteQuery q;
    {
        TOstrelSqlite db;
        db.SetDBFileName(Path());
        db.DoSql(QStringLiteral("create table t(a integer)"));
        db.DoSql(QStringLiteral("insert into t values(1),(2)"));
        db.DoQuery(q, QStringLiteral("select a from t order by a"));
    }
    // The database object is gone, yet both rows and Close still work on the query.
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("a")), 1);
    q.Next();
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("a")), 2);
    q.Close();
    EXPECT_FALSE(q.Active());
}
