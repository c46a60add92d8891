/*
 * Tests the shop store TShopDb, which keeps one SQLite table per shop platform and an in-memory
 * list that follows the file. Most tests use the ShopDb fixture, which opens a fresh file in a
 * temporary folder for spf_PDD_DDDD. The tests inspect results two ways: through the store's own
 * list and ReloadShops, and through TRawDb, a bare SQLite connection that reads rows or adds
 * triggers behind the store's back. Covered are table naming, replacement by name, how cookies and
 * large ids are stored, ticks across reloads, deletion, two managers sharing a table, exact-name
 * matching, quotes in values, refused writes, bad indexes, hand-made files and use from two
 * threads.
 */
#include "encode_decode.h"
#include "sqlite_base.h"
#include "test_util.h"
#include "shop_store.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

// Reads or writes the file behind the store's back, the way another program
// (or an older version of ours) would.
class TRawDb {
  public:
    explicit TRawDb(const QString& Path) {
        // SQLITE_OPEN_CREATE makes the file if it is missing, so TRawDb can build a whole file
        // before any store opens it.
        sqlite3_open_v2(Path.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr);
    }
    ~TRawDb() { sqlite3_close(FDb); }
    void Exec(const QString& Sql) {
        char* err = nullptr;
        // Exec may run several statements in one text. On failure, err holds SQLite's message and
        // is passed into the assertion.
        const int rc = sqlite3_exec(FDb, Sql.toUtf8().constData(), nullptr, nullptr, &err);
        // err stays null on success, hence the empty fallback. sqlite3_free accepts null.
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        // A failing ASSERT here returns only from Exec, not from the calling test, but gtest still
        // marks the test failed.
        ASSERT_EQ(rc, SQLITE_OK) << msg.toStdString();
    }
    // Every row of Sql, each column as text; integers keep their type name
    // in front ("i:") so that a number stored as text shows.
    QList<QStringList> Rows(const QString& Sql) {
        QList<QStringList> out;
        sqlite3_stmt* st = nullptr;
        // A statement that does not prepare yields an empty list, so it reads like an empty table.
        if (sqlite3_prepare_v2(FDb, Sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const QString text =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
                // For example, the integer 2 reads "i:2" while the text "2" reads "2".
                row << (sqlite3_column_type(st, i) == SQLITE_INTEGER ? QStringLiteral("i:") + text
                                                                     : text);
            }
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }

  private:
    sqlite3* FDb = nullptr;
};

// Defaults are id 1, cookie "a=1" and no address. Selected, Enabled and RefId keep TShopInfo's own
// defaults.
TShopInfo Shop(const QString& Name, qint64 Id = 1, const QString& Cookie = QStringLiteral("a=1"),
               const QString& Addr = QString()) {
    TShopInfo s;
    s.ID = Id;
    s.Name = Name;
    s.Cookie = Cookie;
    s.refAddr = Addr;
    return s;
}

QStringList Names(const TShopDb& Db) {
    QStringList out;
    for (const TShopInfo& s : Db.ShopList())
        out << s.Name;
    return out;
}

class ShopDb : public ::testing::Test {
  protected:
    // Each test gets its own empty file, removed with FDir. SetShoptype comes before LoadFromFile,
    // as in every test here, so the store opens the spf_PDD_DDDD table.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FPath = FDir.filePath(QStringLiteral("Multishops.db"));
        FDb.SetShoptype(spf_PDD_DDDD);
        FDb.LoadFromFile(FPath);
    }
    QTemporaryDir FDir;
    QString FPath;
    TShopDb FDb;
};

} // namespace

TEST(ShopDbTable, NameByShoptype) {
    TShopDb db;
    // Before any SetShoptype, the table name is "pdd".
    EXPECT_EQ(db.TableName(), QStringLiteral("pdd"));
    const struct {
        TShopPlatform Type;
        const char* Table;
    } cases[] = {
        {spf_TB_KDZS, "taobao_kdzs"}, {spf_PDD_MAIN, "pdd_main"}, {spf_PDD_DDDD, "pdd_dddd"}};
    for (const auto& c : cases) {
        db.SetShoptype(c.Type);
        EXPECT_EQ(db.TableName(), QString::fromLatin1(c.Table));
        EXPECT_EQ(db.Shoptype(), c.Type);
    }
    // A value outside the named platforms falls back to the same table as spf_PDD_DDDD.
    db.SetShoptype(static_cast<TShopPlatform>(7));
    EXPECT_EQ(db.TableName(), QStringLiteral("pdd_dddd"));
}

TEST_F(ShopDb, ReplacingShopOfSameNameMovesItToEndAndWritesUsed1) {
    FDb.AddShop(Shop(QStringLiteral("甲"), 1));
    FDb.AddShop(Shop(QStringLiteral("乙"), 2));
    // 甲 is unticked before it is replaced, to show the replacement writes Used 1 regardless.
    FDb.SelectShop(0, false);
    TShopInfo again = Shop(QStringLiteral("甲"), 3, QStringLiteral("b=2"));
    again.Selected = false;
    again.Enabled = true;
    again.RefId = 9;
    // The name 甲 is already listed, so its old entry is removed and the new one appended: the list
    // becomes 乙, 甲.
    FDb.AddShop(again);
    EXPECT_EQ(Names(FDb), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    // The list keeps the record as given; the file has Used 1.
    EXPECT_TRUE(FDb.getShopInfo(1).Enabled);
    EXPECT_FALSE(FDb.getShopInfo(1).Selected);
    EXPECT_EQ(FDb.getShopInfo(1).RefId, 9);
    TRawDb raw(FPath);
    // Ordered by Id, the new 甲 row comes after 乙 and carries ShopId 3. Only two rows remain, so
    // the old 甲 row is gone from the file too.
    EXPECT_EQ(
        raw.Rows(QStringLiteral("select ShopName, ShopId, Used from pdd_dddd order by Id")),
        (QList<QStringList>{{QStringLiteral("乙"), QStringLiteral("i:2"), QStringLiteral("i:1")},
                            {QStringLiteral("甲"), QStringLiteral("i:3"), QStringLiteral("i:1")}}));
}

TEST_F(ShopDb, StoredFormsReadBackInFull) {
    // 57 bytes fill 19 groups of three, that is 76 Base64 characters, one full line.
    const QString cookie57(57, u'c');                                      // one full Base64 line
    // 154 UTF-8 bytes: three for 名, one for "=" and 150 for the v's. That is more than one line
    // holds.
    const QString cookieLong = QStringLiteral("名=") + QString(150, u'v'); // several lines
    FDb.AddShop(
        Shop(QStringLiteral("big"), 3000000000123LL, cookie57, QStringLiteral("省 市 区 路 人 1")));
    FDb.AddShop(Shop(QStringLiteral("long"), 2147483648LL, cookieLong));

    TRawDb raw(FPath);
    const auto rows = raw.Rows(QStringLiteral("select ShopId, Cookie from pdd_dddd order by Id"));
    ASSERT_EQ(rows.size(), 2);
    // Stored as an integer, not as text.
    EXPECT_EQ(rows[0][0], QStringLiteral("i:3000000000123"));
    // 76 Base64 characters plus a CRLF line ending make 78.
    EXPECT_EQ(rows[0][1].size(), 78);
    EXPECT_TRUE(rows[0][1].endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(rows[0][1], Base64EncodeText(cookie57));
    // The first line break comes after the 76th character, so the stored cookie spans several
    // lines.
    EXPECT_EQ(rows[1][1].indexOf(QStringLiteral("\r\n")), 76);
    EXPECT_EQ(rows[1][1], Base64EncodeText(cookieLong));

    // ReloadShops reads the rows back; the decoded cookies must match the originals exactly, so
    // the line breaks are undone.
    FDb.ReloadShops();
    ASSERT_EQ(FDb.ShopCount(), 2);
    EXPECT_EQ(FDb.getShopInfo(0).ID, 3000000000123LL);
    EXPECT_EQ(FDb.getShopInfo(0).Cookie, cookie57);
    EXPECT_EQ(FDb.getShopInfo(0).refAddr, QStringLiteral("省 市 区 路 人 1"));
    // 2147483648 is one past the largest signed 32-bit value.
    EXPECT_EQ(FDb.getShopInfo(1).ID, 2147483648LL);
    EXPECT_EQ(FDb.getShopInfo(1).Cookie, cookieLong);
}

TEST_F(ShopDb, TickSurvivesReloadAndReloadedShopsAreDisabledWithoutRefId) {
    for (const char* n : {"a", "b", "c"}) {
        TShopInfo s = Shop(QString::fromLatin1(n));
        s.Enabled = true;
        s.RefId = 42;
        FDb.AddShop(s);
    }
    // Ticks are set by index and by name.
    FDb.SelectShop(1, false);
    FDb.SelectShop(QStringLiteral("c"), true);
    // An unknown name is ignored: no exception and no change.
    FDb.SelectShop(QStringLiteral("nobody"), false);

    // A second manager on the same file sees only what was written to it.
    TShopDb other;
    other.SetShoptype(spf_PDD_DDDD);
    other.LoadFromFile(FPath);
    ASSERT_EQ(other.ShopCount(), 3);
    const bool ticked[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        const TShopInfo s = other.getShopInfo(i);
        EXPECT_EQ(s.Selected, ticked[i]) << i;
        // Enabled and RefId were set on all three shops but come back false and 0 from the file.
        EXPECT_FALSE(s.Enabled) << i;
        EXPECT_EQ(s.RefId, 0) << i;
    }
}

TEST_F(ShopDb, DeleteDisabledLeavesEnabledShopsAndOtherTables) {
    // A manager on the pdd_main table holding a shop of the same name "a". The deletions below in
    // pdd_dddd must leave it alone.
    TShopDb main;
    main.SetShoptype(spf_PDD_MAIN);
    main.LoadFromFile(FPath);
    main.AddShop(Shop(QStringLiteral("a")));

    for (const char* n : {"a", "b", "c", "d"})
        FDb.AddShop(Shop(QString::fromLatin1(n)));
    // Enabling works by index and by name; only "b" and "d" end up enabled.
    FDb.SetEnable(1, true);
    FDb.SetEnable(QStringLiteral("d"), true);
    FDb.SetEnable(17, true); // out of range: nothing
    // After this, b is index 0 and d is index 1, which the next two calls use.
    FDb.DeleteDisabled();
    EXPECT_EQ(Names(FDb), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    FDb.SetEnable(0, false);
    FDb.SetEnable(1, false);
    FDb.DeleteDisabled();
    // Disabling the two survivors and deleting again empties both the list and the table.
    EXPECT_EQ(FDb.ShopCount(), 0);

    TRawDb raw(FPath);
    EXPECT_TRUE(raw.Rows(QStringLiteral("select * from pdd_dddd")).isEmpty());
    main.ReloadShops();
    // main's reload still lists its own "a".
    EXPECT_EQ(Names(main), QStringList{QStringLiteral("a")});
}

TEST_F(ShopDb, BothManagersOfTheSharedTableListTheSameShops) {
    FDb.AddShop(Shop(QStringLiteral("拼多多店")));
    TShopDb taobao; // the shipping-assistant manager also stores in "pdd_dddd"
    taobao.SetShoptype(spf_PDD_DDDD);
    taobao.LoadFromFile(FPath);
    taobao.AddShop(Shop(QStringLiteral("淘宝店")));
    // Until reloaded, FDb does not list what taobao added.
    FDb.ReloadShops();
    EXPECT_EQ(Names(FDb), Names(taobao));
    EXPECT_EQ(Names(FDb).size(), 2);

    // A shop the other manager stored, signed in again here before a reload:
    // still one row of that name.
    TShopDb late;
    late.SetShoptype(spf_PDD_DDDD);
    late.LoadFromFile(FPath);
    // late loaded the file before FDb added 新店, so its own list does not hold that name yet.
    FDb.AddShop(Shop(QStringLiteral("新店"), 1));
    late.AddShop(Shop(QStringLiteral("新店"), 2));
    late.ReloadShops();
    // late's add still replaced FDb's row in the file, not just its own list, so one row of that
    // name remains.
    EXPECT_EQ(Names(late).count(QStringLiteral("新店")), 1);
    // The later add wins: ID 2.
    EXPECT_EQ(late.getShopInfo(late.GetShopIndexByName(QStringLiteral("新店"))).ID, 2);
}

TEST_F(ShopDb, NamesMatchExactlyAndOnlyByCase) {
    FDb.AddShop(Shop(QStringLiteral("Shop")));
    FDb.AddShop(Shop(QStringLiteral("shop")));
    // Names differing only in case are two shops.
    EXPECT_EQ(FDb.ShopCount(), 2);
    EXPECT_EQ(FDb.GetShopIndexByName(QStringLiteral("shop")), 1);
    // No match by another case or by a prefix.
    EXPECT_EQ(FDb.GetShopIndexByName(QStringLiteral("SHOP")), -1);
    EXPECT_EQ(FDb.GetShopIndexByName(QStringLiteral("Sho")), -1);
    FDb.DeleteShop(QStringLiteral("SHOP"));
    // Deleting a name that is not listed removes nothing.
    EXPECT_EQ(FDb.ShopCount(), 2);
}

// Values were once pasted between double quotes into the SQL text: a quote
// ended the text early, and a name equal to a column name was read as that
// column (so deleting the shop "ShopName" deleted every shop).
TEST_F(ShopDb, QuotesAndColumnNamesAreStoredAsTheyAre) {
    const QString quoted = QStringLiteral("老\"王\"的店");
    const QString addr = QStringLiteral("浙江 杭州 西湖 \"文三路\" 张三 138");
    // Quotes appear in the name, the cookie and the address.
    FDb.AddShop(Shop(quoted, 5, QStringLiteral("k=\"v\""), addr));
    FDb.AddShop(Shop(QStringLiteral("ShopName"), 6));
    FDb.AddShop(Shop(QStringLiteral("Cookie"), 7));
    // The cookie is saved by a name that equals a column name.
    FDb.SaveCookie(QStringLiteral("Cookie"), QStringLiteral("z=9"));
    FDb.SelectShop(QStringLiteral("ShopName"), false);
    // Only the shop named "ShopName" goes; the reload below shows the other two intact.
    FDb.DeleteShop(QStringLiteral("ShopName"));

    FDb.ReloadShops();
    ASSERT_EQ(Names(FDb), (QStringList{quoted, QStringLiteral("Cookie")}));
    EXPECT_EQ(FDb.getShopInfo(0).refAddr, addr);
    EXPECT_EQ(FDb.getShopInfo(0).Cookie, QStringLiteral("k=\"v\""));
    // The quoted shop stays ticked: the untick reached only "ShopName".
    EXPECT_TRUE(FDb.getShopInfo(0).Selected);
    EXPECT_EQ(FDb.getShopInfo(1).Cookie, QStringLiteral("z=9"));
}

TEST_F(ShopDb, FailedInsertKeepsTheOldShopInFileAndMemory) {
    FDb.AddShop(Shop(QStringLiteral("a"), 1, QStringLiteral("old=1")));
    FDb.AddShop(Shop(QStringLiteral("b"), 2));
    {
        // The scope closes the raw connection before the store writes again.
        TRawDb raw(FPath);
        raw.Exec(QStringLiteral("create trigger refuse before insert on pdd_dddd when "
                                "new.ShopId = 666 begin select raise(abort, 'refused'); end;"));
    }
    // The name "a" is listed, so this is a replacement whose insert the trigger refuses.
    EXPECT_THROW(FDb.AddShop(Shop(QStringLiteral("a"), 666, QStringLiteral("new=1"))),
                 ESQLite3Error);
    // The list keeps the old "a" first, with its old cookie; the failed replacement removed
    // nothing.
    EXPECT_EQ(Names(FDb), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(FDb.getShopInfo(0).Cookie, QStringLiteral("old=1"));
    // The file agrees after a reload.
    FDb.ReloadShops();
    EXPECT_EQ(Names(FDb), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(FDb.getShopInfo(0).Cookie, QStringLiteral("old=1"));
}

TEST_F(ShopDb, IndexOutOfRange) {
    FDb.AddShop(Shop(QStringLiteral("a")));
    // getShopInfo, SelectShop and SaveCookie throw out_of_range for a bad index.
    EXPECT_THROW(FDb.getShopInfo(1), std::out_of_range);
    EXPECT_THROW(FDb.getShopInfo(-1), std::out_of_range);
    EXPECT_THROW(FDb.SelectShop(1, false), std::out_of_range);
    EXPECT_THROW(FDb.SaveCookie(1, QStringLiteral("x")), std::out_of_range);
    // DeleteShop and SetShopId ignore a bad index.
    FDb.DeleteShop(1);
    FDb.DeleteShop(-1);
    FDb.SetShopId(1, 5);
    // SetShopId changes only the list; the reload brings back the stored ID 1.
    FDb.SetShopId(0, 5000000000LL); // memory only
    EXPECT_EQ(FDb.ShopCount(), 1);
    EXPECT_EQ(FDb.getShopInfo(0).ID, 5000000000LL);
    FDb.ReloadShops();
    EXPECT_EQ(FDb.getShopInfo(0).ID, 1);
}

TEST(ShopDbFile, MissingFolderRaises) {
    QTemporaryDir dir;
    TShopDb db;
    db.SetShoptype(spf_PDD_DDDD);
    // SQLite cannot create a file in a folder that does not exist, so LoadFromFile throws and the
    // list stays empty.
    EXPECT_THROW(db.LoadFromFile(dir.filePath(QStringLiteral("none/Multishops.db"))),
                 ESQLite3Error);
    EXPECT_EQ(db.ShopCount(), 0);
}

// A file made by hand with the statements the store itself runs (its own
// table layout; values written into the texts, as in the store files already
// on the sellers' machines) opens and lists every row.
TEST(ShopDbFile, HandMadeFileWithTheStoresOwnStatementsOpensAndLists) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Multishops.db"));
    const QString cookie = QStringLiteral("PDDAccessToken=ABC; api_uid=rBUU") + QString(40, u'x');
    {
        TRawDb raw(path);
        // The same layout for two tables; Used defaults to 1.
        for (const char* table : {"pdd_dddd", "pdd_main"})
            raw.Exec(QStringLiteral("Create Table IF NOT EXISTS %1(Id INTEGER PRIMARY KEY  "
                                    "AUTOINCREMENT,ShopId Integer, ShopName TEXT,RefAddr Text "
                                    ",Cookie TEXT ,Used INTEGER Default 1  );")
                         .arg(QString::fromLatin1(table)));
        // Values are written between double quotes, which SQLite takes as text when they name no
        // column.
        const QString insert = QStringLiteral("Insert into %1(ShopId, ShopName ,Cookie,Refaddr "
                                              ",Used) values(%2,\"%3\",\"%4\",\"%5\",1 );");
        raw.Exec(insert.arg(QStringLiteral("pdd_dddd"), QStringLiteral("4294967297"),
                            QStringLiteral("旗舰店"), Base64EncodeText(cookie),
                            QStringLiteral("广东省 深圳市 南山区 科技园1号 李四 13800000000")));
        raw.Exec(insert.arg(QStringLiteral("pdd_dddd"), QStringLiteral("12"),
                            QStringLiteral("小店"), Base64EncodeText(QStringLiteral("a=1")),
                            QString()));
        // A row in the other table, which the pdd_dddd store must not list.
        raw.Exec(insert.arg(QStringLiteral("pdd_main"), QStringLiteral("13"),
                            QStringLiteral("后台店"), QString(), QString()));
        // Used 0 makes 小店 read as unticked.
        raw.Exec(QStringLiteral("update pdd_dddd set Used=0 where Shopname=\"小店\";"));
        // A row with empty columns and a cookie with characters outside the
        // Base64 alphabet.
        raw.Exec(QStringLiteral("Insert into pdd_dddd(ShopName) values(\"空\");"));
        // The last expectation below shows how this malformed cookie text reads back.
        raw.Exec(QStringLiteral("Insert into pdd_dddd(ShopId, ShopName, Cookie) "
                                "values(15, \"坏\", \"YT0x*#\r\n\");"));
    }
    TShopDb db;
    db.SetShoptype(spf_PDD_DDDD);
    db.LoadFromFile(path);
    // Only pdd_dddd rows are listed, in Id order; 后台店 from pdd_main is absent.
    ASSERT_EQ(Names(db), (QStringList{QStringLiteral("旗舰店"), QStringLiteral("小店"),
                                      QStringLiteral("空"), QStringLiteral("坏")}));
    const TShopInfo a = db.getShopInfo(0);
    EXPECT_EQ(a.ID, 4294967297LL);
    EXPECT_EQ(a.Cookie, cookie);
    EXPECT_EQ(a.refAddr, QStringLiteral("广东省 深圳市 南山区 科技园1号 李四 13800000000"));
    EXPECT_TRUE(a.Selected);
    EXPECT_FALSE(db.getShopInfo(1).Selected);
    EXPECT_EQ(db.getShopInfo(1).Cookie, QStringLiteral("a=1"));
    const TShopInfo empty = db.getShopInfo(2);
    // A NULL ShopId reads 0, and a NULL cookie or address reads empty.
    EXPECT_EQ(empty.ID, 0);
    EXPECT_TRUE(empty.Cookie.isEmpty());
    EXPECT_TRUE(empty.refAddr.isEmpty());
    EXPECT_TRUE(empty.Selected); // Used defaults to 1
    EXPECT_EQ(db.getShopInfo(3).Cookie, QStringLiteral("a=1"));
}

// The sign-in worker adds shops while the UI thread reads the list; run this
// under ThreadSanitizer too (DRAVIK_TSAN).
TEST_F(ShopDb, WorkerAddsShopsWhileMainThreadReads) {
    // 60 names. Every tenth shop is added twice, and the second add replaces the first, so 60
    // shops remain.
    constexpr int count = 60;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            TShopInfo s = Shop(QStringLiteral("店%1").arg(i), i);
            s.Selected = true;
            FDb.AddShop(s);
            if (i % 10 == 0)
                FDb.AddShop(s); // replaces: the shop moves to the end
        }
        done = true;
    });
    int reads = 0;
    // reads == 0 makes the reader run at least once, even if the worker finishes first.
    while (!done || reads == 0) {
        const int n = FDb.ShopCount();
        if (n > 0) {
            // The last entry always has a 店 name, whether it is a fresh add or a replacement.
            const TShopInfo last = FDb.getShopInfo(n - 1);
            EXPECT_TRUE(last.Name.startsWith(QStringLiteral("店")));
        }
        int selected = 0;
        for (const TShopInfo& s : FDb.ShopList())
            selected += s.Selected ? 1 : 0;
        EXPECT_LE(selected, count);
        // When n was 0, -1 is still allowed, since the worker may add 店0 between the two reads.
        EXPECT_GE(FDb.GetShopIndexByName(QStringLiteral("店0")), n > 0 ? 0 : -1);
        if (n > 0)
            FDb.SetEnable(0, true);
        if (n > 0 && reads % 4 == 0)
            FDb.SelectShop(0, true); // a statement of the UI thread on the same connection
        ++reads;
    }
    worker.join();
    // In memory and, after the reload, in the file: exactly 60.
    EXPECT_EQ(FDb.ShopCount(), count);
    FDb.ReloadShops();
    EXPECT_EQ(FDb.ShopCount(), count);
}

// The list follows the file: a refused tick or cookie change leaves the shop
// in memory as it is in the file.
TEST_F(ShopDb, RefusedUpdateLeavesTheListAsTheFile) {
    TShopInfo a = Shop(QStringLiteral("a"), 1, QStringLiteral("old=1"));
    a.Selected = true;
    FDb.AddShop(a);
    {
        TRawDb raw(FPath);
        // The trigger refuses every update to the table.
        raw.Exec(QStringLiteral("create trigger refuse before update on pdd_dddd begin "
                                "select raise(abort, 'refused'); end;"));
    }
    // Both the tick and the cookie change throw ESQLite3Error.
    EXPECT_THROW(FDb.SelectShop(0, false), ESQLite3Error);
    EXPECT_THROW(FDb.SaveCookie(0, QStringLiteral("new=1")), ESQLite3Error);
    // The list keeps the tick and the old cookie, and the reload below shows the file holds the
    // same.
    EXPECT_TRUE(FDb.getShopInfo(0).Selected);
    EXPECT_EQ(FDb.getShopInfo(0).Cookie, QStringLiteral("old=1"));
    FDb.ReloadShops();
    EXPECT_TRUE(FDb.getShopInfo(0).Selected);
    EXPECT_EQ(FDb.getShopInfo(0).Cookie, QStringLiteral("old=1"));
}
