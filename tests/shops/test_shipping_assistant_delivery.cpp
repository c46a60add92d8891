// The shipping assistant's delivery queue and batches against the simulated
// service: when batches go and with whose cookie, the workbook they upload
// (read back by python3-xlrd once), the outcomes reported through
// OnGetResult, and the batch workbook's file.
#include "http_client.h"
#include "kdzs_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

const QString KShopA = QStringLiteral("甲店旺旺");
const QString KShopB = QStringLiteral("乙店旺旺");
constexpr qint64 KIdA = 5500001;
constexpr qint64 KIdB = 5500002;

class KdzsDelivery : public KdzsFixture {
  protected:
    void SetUp() override {
        KdzsFixture::SetUp();
        a = AddShop(KIdA, KShopA);
        b = AddShop(KIdB, KShopB);
        tradesA = Waiting(KIdA, 210);
        tradesB = Waiting(KIdB, 30);
    }
    // Delivers n trades of a shop; answers the batch sizes uploaded while
    // the calls ran.
    QList<int> Deliver(int Index, const QList<TKdzsTrade>& Trades, int First, int Count) {
        const qsizetype before = sim.UploadedRows().size();
        const QString shop = mgr->getShopInfo(Index).Name;
        for (int i = First; i < First + Count; ++i) {
            TResultInfo res;
            res.strcode = QStringLiteral("kept");
            mgr->Deliver(Index, DeliverOf(Trades[i], shop), res);
            EXPECT_TRUE(res.success);
            EXPECT_EQ(res.msg, QStringLiteral("等待发货..."));
            EXPECT_EQ(res.strcode, QStringLiteral("kept"));
        }
        return Sizes(before);
    }
    QList<int> End() {
        const qsizetype before = sim.UploadedRows().size();
        mgr->EndDeliver();
        return Sizes(before);
    }
    QList<int> Sizes(qsizetype From) const {
        QList<int> sizes;
        const auto rows = sim.UploadedRows();
        for (qsizetype i = From; i < rows.size(); ++i)
            sizes << static_cast<int>(rows[i].size());
        return sizes;
    }

    int a = 0, b = 0;
    QList<TKdzsTrade> tradesA, tradesB;
};

} // namespace

TEST_F(KdzsDelivery, BatchesGoAtShopChangeAtOneHundredAndAtTheEnd) {
    using L = QList<int>;
    // 100 of one shop: the 100th call sends them before it returns.
    mgr->BeginDeliver();
    EXPECT_EQ(Deliver(a, tradesA, 0, 99), L{});
    EXPECT_EQ(Deliver(a, tradesA, 99, 1), L{100});
    EXPECT_TRUE(mgr->DeliverQueue().isEmpty());
    // A 101st starts a new queue.
    EXPECT_EQ(Deliver(a, tradesA, 100, 1), L{});
    EXPECT_EQ(mgr->DeliverQueue().size(), 1);
    EXPECT_EQ(End(), L{1});
    EXPECT_EQ(results.size(), 101);

    // Shop A then shop B: B's first call sends A's queue with A's cookie.
    mgr->BeginDeliver();
    EXPECT_EQ(mgr->LastIndex(), -1);
    EXPECT_EQ(Deliver(a, tradesA, 101, 3), L{});
    EXPECT_EQ(Deliver(b, tradesB, 0, 1), L{3});
    EXPECT_EQ(sim.UploadedRows().last()[0][5], KShopA);
    EXPECT_EQ(Deliver(b, tradesB, 1, 1), L{});
    EXPECT_EQ(End(), L{2});
    EXPECT_EQ(sim.UploadedRows().last()[0][5], KShopB);
    // The queue keeps its entries after the end, until the next run.
    EXPECT_EQ(mgr->DeliverQueue().size(), 2);

    // Exactly 100 of A, then one of B: nothing left to send at the change.
    mgr->BeginDeliver();
    EXPECT_TRUE(mgr->DeliverQueue().isEmpty());
    EXPECT_EQ(Deliver(a, tradesA, 104, 100), L{100});
    EXPECT_EQ(Deliver(b, tradesB, 2, 1), L{});
    EXPECT_EQ(End(), L{1});

    // A run without deliveries sends nothing.
    mgr->BeginDeliver();
    EXPECT_EQ(End(), L{});

    // Every delivery was shipped with the number it was given.
    for (int i = 0; i < 204; ++i) {
        EXPECT_FALSE(sim.IsWaiting(tradesA[i].Tid)) << i;
        EXPECT_EQ(sim.Trade(tradesA[i].Tid).MailNo, DeliverOf(tradesA[i], KShopA).expnum);
    }
    for (const TResultInfo& r : results) {
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.msg, QStringLiteral("发货成功"));
        EXPECT_EQ(r.intcode, 0);
    }
    EXPECT_EQ(results.size(), 101 + 5 + 101);
    EXPECT_EQ(results[0].strcode, tradesA[0].Tid);
}

TEST_F(KdzsDelivery, WorkbookRowsAsXlrdReadsThem) {
    mgr->BeginDeliver();
    const struct {
        const char* courier;
        const char* column;
    } couriers[] = {{"中通快递", "中通"}, {"快递", ""}, {"EMS快递快递", "EMS"}, {"圆通", "圆通"}};
    for (int i = 0; i < 4; ++i) {
        TResultInfo res;
        mgr->Deliver(a, DeliverOf(tradesA[i], KShopA, QString::fromUtf8(couriers[i].courier)), res);
    }
    mgr->EndDeliver();
    const auto books = sim.UploadedWorkbooks();
    ASSERT_EQ(books.size(), 1);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("batch.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(books[0]);
    f.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(DRAVIK_TESTS_DIR "/workbook/xlrd_dump.py"), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_TRUE(dump.value(QStringLiteral("warnings")).toArray().isEmpty());
    const QJsonArray sheets = dump.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Sheet1"));
    std::map<std::pair<int, int>, QString> cells;
    for (const QJsonValue& v : sheets[0].toObject().value(QStringLiteral("cells")).toArray()) {
        const QJsonArray c = v.toArray();
        EXPECT_EQ(c[2].toInt(), 1); // text cells only
        cells[std::make_pair(c[0].toInt(), c[1].toInt())] = c[3].toString();
    }
    const QStringList header = {QStringLiteral("订单编号"),     QStringLiteral("快递公司"),
                                QStringLiteral("快递单号"),     QStringLiteral("商家编码"),
                                QStringLiteral("规格商家编码"), QStringLiteral("店铺旺旺")};
    std::map<std::pair<int, int>, QString> expected;
    for (int c = 0; c < 6; ++c)
        expected[std::make_pair(0, c)] = header[c];
    for (int i = 0; i < 4; ++i) {
        expected[std::make_pair(i + 1, 0)] = tradesA[i].Tid;
        if (*couriers[i].column)
            expected[std::make_pair(i + 1, 1)] = QString::fromUtf8(couriers[i].column);
        expected[std::make_pair(i + 1, 2)] = DeliverOf(tradesA[i], KShopA).expnum;
        expected[std::make_pair(i + 1, 5)] = KShopA;
    }
    EXPECT_EQ(cells, expected);
    // The service refused the row without a courier at its import.
    ASSERT_EQ(results.size(), 4);
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].strcode, tradesA[1].Tid);
    EXPECT_EQ(results[0].msg, QStringLiteral("快递公司不存在："));
}

TEST_F(KdzsDelivery, OutcomesOfTheImportAndTheDelivery) {
    sim.RejectImport(tradesA[1].Tid, QStringLiteral("订单已退款"));
    sim.FailDelivery(tradesA[2].Tid, QString());
    sim.FailDelivery(tradesA[3].Tid, QStringLiteral("运单号已被使用"));
    mgr->BeginDeliver();
    Deliver(a, tradesA, 0, 5);
    mgr->EndDeliver();
    const struct {
        int trade;
        bool success;
        const char* msg;
    } expected[] = {
        {1, false, "订单已退款"}, // from the list, at once
        {0, true, "发货成功"},        {2, false, "发货失败"},
        {3, false, "运单号已被使用"}, {4, true, "发货成功"},
    };
    ASSERT_EQ(results.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(results[i].strcode, tradesA[expected[i].trade].Tid) << i;
        EXPECT_EQ(results[i].success, expected[i].success) << i;
        EXPECT_EQ(results[i].msg, QString::fromUtf8(expected[i].msg)) << i;
    }
    const auto delivery = sim.RequestsTo(QStringLiteral("/batchImportDelivery/batchDelivery"));
    ASSERT_EQ(delivery.size(), 1);
    EXPECT_EQ(delivery[0].Param(QStringLiteral("ids")).split(u',').size(), 4);
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/batchImportDelivery/getDeliveryResult"))[0].Param(
                  QStringLiteral("ids")),
              delivery[0].Param(QStringLiteral("ids")));

    // A batch whose every row the import refuses: each reported, no delivery.
    results.clear();
    sim.ClearFaults();
    for (int i = 10; i < 13; ++i)
        sim.RejectImport(tradesA[i].Tid, QStringLiteral("订单状态已改变"));
    mgr->BeginDeliver();
    Deliver(a, tradesA, 10, 3);
    mgr->EndDeliver();
    ASSERT_EQ(results.size(), 3);
    for (const TResultInfo& r : results)
        EXPECT_EQ(r.msg, QStringLiteral("订单状态已改变"));
    EXPECT_EQ(sim.RequestsTo(QStringLiteral("/batchImportDelivery/batchDelivery")).size(), 1);
}

TEST_F(KdzsDelivery, EachBatchHasAWorkbookOfItsOwnRemovedAfterTheUpload) {
    // Two batches in one run, one of which the service then refuses.
    sim.InjectFault(QStringLiteral("/batchImportDelivery/batchDelivery"),
                    {200, "{\"result\":0,\"message\":\"系统繁忙\"}", false, 1});
    mgr->BeginDeliver();
    Deliver(a, tradesA, 0, 2);
    Deliver(b, tradesB, 0, 2);
    mgr->EndDeliver();
    const QStringList names = sim.UploadedFileNames();
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(names[0], names[1]);
    for (const QString& n : names) {
        EXPECT_TRUE(n.endsWith(QStringLiteral(".xls")));
        EXPECT_FALSE(QFile::exists(QDir(mgr->WorkDir).filePath(n))) << n.toStdString();
    }
    EXPECT_TRUE(QDir(mgr->WorkDir).entryList(QDir::Files).isEmpty());
    // The refused batch reports nothing: its rows keep waiting.
    EXPECT_EQ(results.size(), 2);
    EXPECT_TRUE(sim.IsWaiting(tradesA[0].Tid));
    EXPECT_FALSE(sim.IsWaiting(tradesB[0].Tid));
}

TEST_F(KdzsDelivery, FailuresOnTheWay) {
    struct TCase {
        const char* path;
        TKdzsFault fault;
        bool raises;
        const char* lastRequest; // the last step that was asked
    };
    const TCase cases[] = {
        {"/batchImportDelivery/getRandom", {500, {}, false, 1}, false, "getRandom"},
        {"/batchImportDelivery/getRandom",
         {200, "{\"result\":100,\"data\":\"\"}", false, 1},
         false,
         "getRandom"},
        {"/batchImportDelivery/uploadExcel", {200, "<html/>", false, 1}, false, "uploadExcel"},
        {"/batchImportDelivery/getList", {500, {}, false, 1}, false, "getList"},
        {"/batchImportDelivery/getList", {200, {}, true, 1}, true, "getList"},
        {"/batchImportDelivery/getDeliveryResult",
         {200, "{\"result\":100}", false, 1},
         false,
         "getDeliveryResult"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        sim.ClearRequests();
        sim.InjectFault(QString::fromLatin1(c.path), c.fault);
        results.clear();
        mgr->BeginDeliver();
        Deliver(a, tradesA, n, 1);
        ++n;
        bool raised = false;
        try {
            mgr->EndDeliver();
        } catch (const ENetHTTPClientException& e) {
            raised = true;
            EXPECT_EQ(e.Reason(), QStringLiteral("网络故障"));
        }
        EXPECT_EQ(raised, c.raises) << c.path;
        EXPECT_TRUE(results.isEmpty()) << c.path;
        const QString steps[] = {
            QStringLiteral("getRandom"),     QStringLiteral("uploadExcel"),
            QStringLiteral("analyze"),       QStringLiteral("getList"),
            QStringLiteral("batchDelivery"), QStringLiteral("getDeliveryResult")};
        QString last;
        for (const QString& s : steps)
            if (!sim.RequestsTo(QStringLiteral("/batchImportDelivery/") + s).isEmpty())
                last = s;
        EXPECT_EQ(last, QString::fromLatin1(c.lastRequest)) << c.path;
        EXPECT_TRUE(QDir(mgr->WorkDir).entryList(QDir::Files).isEmpty()) << c.path;
        sim.ClearFaults();
    }
}
