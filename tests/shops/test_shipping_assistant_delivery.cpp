// The shipping assistant's delivery queue and batches against the simulated
// service: when batches go and with whose cookie, the workbook they upload
// (read back by python3-xlrd once), the outcomes reported through
// OnGetResult, and the batch workbook's file.
#include "kdzs_fixture.h"
#include "xls_workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace {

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
    EXPECT_TRUE(mgr->LastShop().isEmpty());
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

TEST_F(KdzsDelivery, EachBatchHasAWorkbookOfItsOwnKeptWhenItStopsBeforeItsResult) {
    // Two batches in one run, the first of which the service then refuses.
    sim.InjectFault(QStringLiteral("/batchImportDelivery/batchDelivery"),
                    {200, "{\"result\":0,\"message\":\"系统繁忙\"}", false, 1});
    mgr->BeginDeliver();
    Deliver(a, tradesA, 0, 2);
    Deliver(b, tradesB, 0, 2);
    mgr->EndDeliver();
    const QStringList names = sim.UploadedFileNames();
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(names[0], names[1]);
    // The name the service sees: a whole number from 0 to 9998 and ".xls".
    static const QRegularExpression form(QStringLiteral("^(0|[1-9][0-9]{0,3})\\.xls$"));
    for (const QString& n : names) {
        EXPECT_TRUE(form.match(n).hasMatch()) << n.toStdString();
        EXPECT_LT(n.chopped(4).toInt(), 9999);
    }
    // The refused batch's workbook stays for the seller to import by hand;
    // the delivered one's went after its result.
    EXPECT_EQ(QDir(mgr->WorkDir).entryList(QDir::Files), QStringList{names[0]});
    QFile kept(QDir(mgr->WorkDir).filePath(names[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), sim.UploadedWorkbooks()[0]);
    // Its rows say they were not delivered; the others were.
    ASSERT_EQ(results.size(), 4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].strcode, tradesA[i].Tid);
        EXPECT_FALSE(results[i].success);
        EXPECT_EQ(results[i].msg, QStringLiteral("未发货：提交发货失败"));
        EXPECT_EQ(results[2 + i].strcode, tradesB[i].Tid);
        EXPECT_EQ(results[2 + i].msg, QStringLiteral("发货成功"));
    }
    EXPECT_TRUE(sim.IsWaiting(tradesA[0].Tid));
    EXPECT_FALSE(sim.IsWaiting(tradesB[0].Tid));
}

// The workbook a batch kept after its upload failed, imported by hand on
// the service's site, ships the orders it names with their couriers and
// numbers. Delivered again, they are refused as shipped already: each order
// here is a trade of its own, and reads that reason alone.
TEST_F(KdzsDelivery, AKeptWorkbookImportedByHandShipsWhatItNames) {
    sim.InjectFault(QStringLiteral("/batchImportDelivery/uploadExcel"), {502, {}, false, 1});
    mgr->BeginDeliver();
    Deliver(a, tradesA, 0, 2);
    mgr->EndDeliver();
    ASSERT_EQ(results.size(), 2);
    for (const TResultInfo& r : results)
        EXPECT_EQ(r.msg, QStringLiteral("未发货：上传发货表格失败"));
    const QStringList kept = QDir(mgr->WorkDir).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile book(QDir(mgr->WorkDir).filePath(kept[0]));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));

    EXPECT_FALSE(sim.ImportByHand("no workbook").isEmpty());
    EXPECT_TRUE(sim.IsWaiting(tradesA[0].Tid));
    EXPECT_EQ(sim.ImportByHand(book.readAll()), QString());
    for (int i = 0; i < 2; ++i) {
        const TDeliverInfo d = DeliverOf(tradesA[i], KShopA);
        EXPECT_FALSE(sim.IsWaiting(tradesA[i].Tid)) << i;
        EXPECT_EQ(sim.Trade(tradesA[i].Tid).Courier, QStringLiteral("圆通")) << i;
        EXPECT_EQ(sim.Trade(tradesA[i].Tid).MailNo, d.expnum) << i;
    }
    EXPECT_TRUE(sim.IsWaiting(tradesA[2].Tid));

    results.clear();
    mgr->BeginDeliver();
    Deliver(a, tradesA, 0, 2);
    mgr->EndDeliver();
    ASSERT_EQ(results.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].strcode, tradesA[i].Tid);
        EXPECT_FALSE(results[i].success);
        EXPECT_EQ(results[i].msg, QStringLiteral("订单已发货"));
    }
}

TEST_F(KdzsDelivery, WorkbookNameIsOneNoFileHasYet) {
    // Every number but one is taken by workbooks left in the folder.
    QDir().mkpath(mgr->WorkDir);
    for (int n = 0; n < 9999; ++n) {
        if (n == 4711)
            continue;
        QFile f(QDir(mgr->WorkDir).filePath(QStringLiteral("%1.xls").arg(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    mgr->BeginDeliver();
    Deliver(a, tradesA, 0, 1);
    mgr->EndDeliver();
    EXPECT_EQ(sim.UploadedFileNames(), QStringList{QStringLiteral("4711.xls")});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].msg, QStringLiteral("发货成功"));
    // With no number left the batch cannot be written: its rows say so and
    // the error ends the run.
    QFile f(QDir(mgr->WorkDir).filePath(QStringLiteral("4711.xls")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    results.clear();
    mgr->BeginDeliver();
    Deliver(a, tradesA, 1, 1);
    EXPECT_THROW(mgr->EndDeliver(), EXlsWorkbookError);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].strcode, tradesA[1].Tid);
    EXPECT_EQ(results[0].msg, QStringLiteral("未发货：发货表格无法写入"));
    EXPECT_EQ(sim.UploadedFileNames().size(), 1);
}

// A workbook the batch cannot write ends the run in the seller's words,
// the workbook's own reason after them; nothing is uploaded or left behind.
TEST_F(KdzsDelivery, WorkbookThatCannotBeWrittenIsSaidInTheSellersWords) {
    mgr->BeginDeliver();
    TDeliverInfo d = DeliverOf(tradesA[0], KShopA);
    d.expnum = QString(40000, u'9'); // more than a cell holds
    TResultInfo res;
    mgr->Deliver(a, d, res);
    try {
        mgr->EndDeliver();
        ADD_FAILURE() << "nothing raised";
    } catch (const EXlsWorkbookError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("发货表格无法写入（")))
            << e.what();
    }
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].msg, QStringLiteral("未发货：发货表格无法写入"));
    EXPECT_TRUE(sim.UploadedFileNames().isEmpty());
    EXPECT_TRUE(QDir(mgr->WorkDir).entryList(QDir::Files).isEmpty());
}

// A batch that stops on the way says of each order that it was not
// delivered and where it stopped, or that its outcome is unknown once the
// delivery may have happened. A request that imports or ships is sent once,
// also when the service acts and then loses the connection.
TEST_F(KdzsDelivery, BatchThatStopsSaysWhereForEachOrder) {
    const auto body = [](const char* Json) { return TKdzsFault{200, Json, false, 1}; };
    TKdzsFault lost;
    lost.LoseAnswer = true;
    const TKdzsFault drop{200, {}, true, 1};
    const QString expired =
        QStringLiteral("{\"result\":101,\"message\":\"登录已失效，请重新登录\"}");
    const QString unknown = QStringLiteral("网络故障（发货结果未知，请到店铺后台核对）");
    TKdzsFault gateway;
    gateway.Status = 504;
    gateway.ActThenAnswer = true;
    struct TCase {
        const char* step;
        TKdzsFault fault;
        bool raises;
        QString text;
        bool kept;    // the workbook stays in the folder
        bool shipped; // the service shipped the order
    };
    const TCase cases[] = {
        {"getRandom", {500, {}, false, 1}, false, QStringLiteral("未发货：获取导入批次失败"), true},
        {"getRandom", body("{\"result\":100,\"data\":\"\"}"), false,
         QStringLiteral("未发货：获取导入批次失败"), true},
        {"uploadExcel", body("<html/>"), false, QStringLiteral("未发货：上传发货表格失败"), true},
        {"uploadExcel", body(expired.toUtf8()), false, QStringLiteral("店铺登录已失效，未发货"),
         true},
        {"uploadExcel", lost, true, QStringLiteral("网络故障（未发货）"), true},
        {"getList", {500, {}, false, 1}, false, QStringLiteral("未发货：读取导入结果失败"), true},
        {"getList", body(expired.toUtf8()), false, QStringLiteral("店铺登录已失效，未发货"), true},
        {"getList", drop, true, QStringLiteral("网络故障（未发货）"), true},
        // A refusal of the delivery request says that nothing shipped; a
        // server error does not: the service (or a gateway in front of it,
        // after the service shipped) gives it whatever happened behind it.
        {"batchDelivery", {403, {}, false, 1}, false, QStringLiteral("未发货：提交发货失败"), true},
        {"batchDelivery", {500, {}, false, 1}, false, unknown, true},
        {"batchDelivery", gateway, false, unknown, true, true},
        {"batchDelivery", body(expired.toUtf8()), false, QStringLiteral("店铺登录已失效，未发货"),
         true},
        {"batchDelivery", lost, true, unknown, true, true},
        // An answer that cannot be read says nothing of what the service did.
        {"batchDelivery", body("<html/>"), false, unknown, true},
        {"getDeliveryResult", body("{\"result\":100}"), false,
         QStringLiteral("发货结果未知：查询发货结果失败，请到店铺后台核对"), false, true},
        {"getDeliveryResult", body(expired.toUtf8()), false,
         QStringLiteral("店铺登录已失效，发货结果未知，请到店铺后台核对"), false, true},
        {"getDeliveryResult", body("{\"result\":100,\"data\":{\"dataList\":[]}}"), false,
         QStringLiteral("发货结果未知，请到店铺后台核对"), false, true},
        {"getDeliveryResult", drop, true, unknown, false, true},
    };
    const QString steps[] = {QStringLiteral("getRandom"),     QStringLiteral("uploadExcel"),
                             QStringLiteral("analyze"),       QStringLiteral("getList"),
                             QStringLiteral("batchDelivery"), QStringLiteral("getDeliveryResult")};
    int n = 0;
    for (const TCase& c : cases) {
        const QString step = QString::fromLatin1(c.step);
        SCOPED_TRACE(step.toStdString() + " " + c.text.toStdString());
        sim.ClearRequests();
        QDir(mgr->WorkDir).removeRecursively();
        sim.InjectFault(QStringLiteral("/batchImportDelivery/") + step, c.fault);
        results.clear();
        mgr->BeginDeliver();
        const TKdzsTrade& t = tradesA[n++];
        Deliver(a, tradesA, n - 1, 1);
        EXPECT_EQ(EndDeliverRaised(), c.raises);
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].strcode, t.Tid);
        EXPECT_FALSE(results[0].success);
        EXPECT_EQ(results[0].msg, c.text);
        EXPECT_EQ(sim.IsWaiting(t.Tid), !c.shipped);
        // The batch went no further, and nothing was sent twice.
        bool after = false;
        for (const QString& s : steps) {
            const qsizetype sent =
                sim.RequestsTo(QStringLiteral("/batchImportDelivery/") + s).size();
            EXPECT_EQ(sent, after ? 0 : 1) << s.toStdString();
            after = after || s == step;
        }
        EXPECT_EQ(QDir(mgr->WorkDir).entryList(QDir::Files).size(), c.kept ? 1 : 0);
        sim.ClearFaults();
    }
}

// A sign-in that has run out by the time the batch goes: the service
// refuses its first step, and the seller reads it in every row.
TEST_F(KdzsDelivery, ExpiredSignInIsSaidInEveryRowOfTheBatch) {
    mgr->BeginDeliver();
    Deliver(a, tradesA, 0, 3);
    sim.RevokeSessions();
    mgr->EndDeliver();
    AllowedRejections << QStringLiteral("/batchImportDelivery/getRandom: no session (qnquerystring "
                                        "\"%1\")")
                             .arg(TTBShop_KDZS::GetQnQueryString(mgr->getShopInfo(a).Cookie));
    ASSERT_EQ(results.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i].strcode, tradesA[i].Tid);
        EXPECT_FALSE(results[i].success);
        EXPECT_EQ(results[i].msg, QStringLiteral("店铺登录已失效，未发货"));
    }
}

// The service reports by trade id; a trade of several orders is listed by
// the number of its first order, and its outcome reaches that row.
TEST_F(KdzsDelivery, OutcomesOfTradesOfSeveralOrdersReachTheirRows) {
    QList<TKdzsTrade> trades;
    for (int i = 0; i < 3; ++i) {
        trades << WithTwoOrders(TSimKdzs::MakeTrade(KIdA, 500 + i, KKdzsNow.addDays(-1)));
    }
    sim.AddTrades(trades);
    sim.FailDelivery(trades[1].Tid, QStringLiteral("运单号已被使用"));
    sim.RejectImport(trades[2].Tid, QStringLiteral("订单已退款"));
    // Fetched first: the service names trades, and the fetch tells which
    // trade each listed order stands for.
    QList<TOrderInfo> fetched;
    mgr->getOrderList(a, fetched);
    mgr->BeginDeliver();
    for (const TKdzsTrade& t : trades) {
        TDeliverInfo d = DeliverOf(t, KShopA);
        d.ordersn = t.Orders[0].Oid;
        TResultInfo res;
        mgr->Deliver(a, d, res);
    }
    // A single-order trade in the same batch still reports by its number.
    Deliver(a, tradesA, 0, 1);
    mgr->EndDeliver();
    ASSERT_EQ(results.size(), 4);
    const struct {
        QString number;
        bool success;
        QString msg;
    } expected[] = {
        {trades[2].Orders[0].Oid, false, QStringLiteral("订单已退款")},
        {trades[0].Orders[0].Oid, true, QStringLiteral("发货成功")},
        {trades[1].Orders[0].Oid, false, QStringLiteral("运单号已被使用")},
        {tradesA[0].Tid, true, QStringLiteral("发货成功")},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i].strcode, expected[i].number) << i;
        EXPECT_EQ(results[i].success, expected[i].success) << i;
        EXPECT_EQ(results[i].msg, expected[i].msg) << i;
    }
    EXPECT_FALSE(sim.IsWaiting(trades[0].Tid));
    EXPECT_TRUE(sim.IsWaiting(trades[2].Tid));
}

// Parcels of several trades of several orders each: a row holds its
// parcel's first order, the service names trades, in lists whose order is
// its own. Whatever that order, and whether the import lists a parcel's
// other trades too, every outcome reaches the row of its own parcel, and
// only a row whose parcel's trades all shipped reads "发货成功": where the
// import takes the row's trade alone, a parcel of two went out in part.
TEST_F(KdzsDelivery, OutcomesReachTheRowsOfTheirOwnParcels) {
    int first = 600;
    for (const bool whole : {false, true}) {
        for (const bool reordered : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "whole parcels " << whole << ", lists reordered " << reordered);
            // Shipped; refused at the import; failing at the delivery (its
            // first trade); shipped; and a parcel whose second trade the
            // import refuses (listed only where it takes whole parcels).
            const QList<QList<TKdzsTrade>> parcels = {
                Parcel(KIdA, first, 2), Parcel(KIdA, first + 2, 1), Parcel(KIdA, first + 3, 2),
                Parcel(KIdA, first + 5, 1), Parcel(KIdA, first + 6, 2)};
            first += 8;
            for (const auto& p : parcels)
                sim.AddTrades(p);
            sim.ClearFaults();
            sim.RejectImport(parcels[1][0].Tid, QStringLiteral("订单已退款"));
            sim.FailDelivery(parcels[2][0].Tid, QStringLiteral("运单号已被使用"));
            sim.RejectImport(parcels[4][1].Tid, QStringLiteral("订单已关闭"));
            sim.ImportWholeParcels(whole);
            sim.ListImportLastFirst(reordered);
            sim.ListResultsLastFirst(reordered);

            QList<TOrderInfo> fetched;
            mgr->getOrderList(a, fetched);
            QList<TOrderInfo> rows;
            for (const auto& p : parcels)
                for (const TOrderInfo& o : fetched)
                    if (o.goodsID == p[0].TogetherId)
                        rows << o;
            ASSERT_EQ(rows.size(), parcels.size());
            results.clear();
            mgr->BeginDeliver();
            for (const TOrderInfo& row : rows) {
                TResultInfo res;
                mgr->Deliver(a, DeliverOfRow(row, KShopA), res);
            }
            mgr->EndDeliver();

            const QString partial =
                QStringLiteral("部分发货：包裹中其余订单未发货，请到店铺后台核对");
            const struct {
                bool success;
                QString msg;
            } expected[] = {
                {whole, whole ? QStringLiteral("发货成功") : partial},
                {false, QStringLiteral("订单已退款")},
                // Where the import takes the row's trade alone, the other
                // trade of the parcel was never named: it waits.
                {false,
                 whole ? QStringLiteral("运单号已被使用")
                       : QStringLiteral("运单号已被使用；包裹中其余订单未发货，请到店铺后台核对")},
                {true, QStringLiteral("发货成功")},
                {false, whole ? QStringLiteral("订单已关闭") : partial},
            };
            // One outcome per row, by its own number, and nothing else.
            ASSERT_EQ(results.size(), rows.size());
            QHash<QString, TResultInfo> byNumber;
            for (const TResultInfo& r : results)
                byNumber.insert(r.strcode, r);
            for (qsizetype i = 0; i < rows.size(); ++i) {
                SCOPED_TRACE(i);
                ASSERT_TRUE(byNumber.contains(rows[i].ordersn));
                EXPECT_EQ(byNumber[rows[i].ordersn].success, expected[i].success);
                EXPECT_EQ(byNumber[rows[i].ordersn].msg, expected[i].msg);
            }
            // The service holds what the rows say.
            EXPECT_FALSE(sim.IsWaiting(parcels[0][0].Tid));
            EXPECT_EQ(sim.IsWaiting(parcels[0][1].Tid), !whole);
            EXPECT_TRUE(sim.IsWaiting(parcels[1][0].Tid));
            EXPECT_TRUE(sim.IsWaiting(parcels[2][0].Tid));
            EXPECT_FALSE(sim.IsWaiting(parcels[3][0].Tid));
            EXPECT_TRUE(sim.IsWaiting(parcels[4][1].Tid));
        }
    }
}

// A row whose trades the service does not name cannot be told shipped or
// not: it reads that its outcome is unknown, never "发货成功", and an
// outcome that names no row is reported by its trade id.
TEST_F(KdzsDelivery, RowNoEntryNamesReadsThatItsOutcomeIsUnknown) {
    const QString unknown = QStringLiteral("发货结果未知，请到店铺后台核对");
    sim.ImportWholeParcels(true);
    // A trade of several orders that no fetch of this manager listed: the
    // service reports it by a trade id no row holds.
    const QList<TKdzsTrade> unfetched = Parcel(KIdA, 700, 1);
    // A parcel of two trades whose delivery result names the first only.
    const QList<TKdzsTrade> parcel = Parcel(KIdA, 701, 2);
    sim.AddTrades(parcel);
    QList<TOrderInfo> fetched;
    mgr->getOrderList(a, fetched);
    sim.AddTrades(unfetched);
    const auto row = std::find_if(fetched.cbegin(), fetched.cend(), [&](const TOrderInfo& o) {
        return o.goodsID == parcel[0].TogetherId;
    });
    ASSERT_NE(row, fetched.cend());

    mgr->BeginDeliver();
    TResultInfo res;
    TDeliverInfo lone = DeliverOf(unfetched[0], KShopA);
    lone.ordersn = unfetched[0].Orders[0].Oid;
    mgr->Deliver(a, lone, res);
    mgr->EndDeliver();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].strcode, unfetched[0].Tid);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[1].strcode, lone.ordersn);
    EXPECT_FALSE(results[1].success);
    EXPECT_EQ(results[1].msg, unknown);
    EXPECT_FALSE(sim.IsWaiting(unfetched[0].Tid));

    results.clear();
    sim.InjectFault(QStringLiteral("/batchImportDelivery/getDeliveryResult"),
                    ResultNamingOnly(parcel[0].Tid));
    mgr->BeginDeliver();
    mgr->Deliver(a, DeliverOfRow(*row, KShopA), res);
    mgr->EndDeliver();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].strcode, row->ordersn);
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].msg, unknown);
}

// The import's list in another order than the workbook's rows: each order
// still gets its own outcome, never another row's.
TEST_F(KdzsDelivery, ImportListInAnotherOrderGivesEachOrderItsOwnOutcome) {
    sim.ListImportLastFirst(true);
    sim.RejectImport(tradesA[1].Tid, QStringLiteral("订单已退款"));
    mgr->BeginDeliver();
    Deliver(a, tradesA, 0, 2);
    mgr->EndDeliver();
    QHash<QString, TResultInfo> byNumber;
    for (const TResultInfo& r : results)
        byNumber.insert(r.strcode, r);
    ASSERT_EQ(byNumber.size(), 2);
    EXPECT_TRUE(byNumber[tradesA[0].Tid].success);
    EXPECT_EQ(byNumber[tradesA[0].Tid].msg, QStringLiteral("发货成功"));
    EXPECT_FALSE(sim.IsWaiting(tradesA[0].Tid));
    EXPECT_FALSE(byNumber[tradesA[1].Tid].success);
    EXPECT_EQ(byNumber[tradesA[1].Tid].msg, QStringLiteral("订单已退款"));
    EXPECT_TRUE(sim.IsWaiting(tradesA[1].Tid));
}
