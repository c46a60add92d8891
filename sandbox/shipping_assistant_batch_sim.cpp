// The simulated shipping-assistant service: the batch import of a delivery
// workbook (random token, upload, analyze, list, delivery, results). The
// workbook is read back with the program's workbook layer, as strictly as
// the service's import: the template's sheets and header, one delivery per
// row, columns D and E empty.
#include "shipping_assistant_sim.h"
#include "xls_workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <httplib.h>

namespace {

using simulated::Reply;

// Builds the success envelope with result 100 and an empty message. The "data" key is added only
// when Data is neither undefined nor null, so Ok() with no argument gives just result and message.
QJsonObject Ok(const QJsonValue& Data = QJsonValue()) {
    QJsonObject o{{QStringLiteral("result"), 100}, {QStringLiteral("message"), QString()}};
    if (!Data.isUndefined() && !Data.isNull())
        o.insert(QStringLiteral("data"), Data);
    return o;
}

// Builds a refusal envelope: the given result code and message, with no "data" key.
QJsonObject Failed(int Result, const QString& Message) {
    return {{QStringLiteral("result"), Result}, {QStringLiteral("message"), Message}};
}

// The six titles that row 0 of Sheet1 must hold, one per column from A to F, in this order. The
// list is built once on first use.
const QStringList& Header() {
    static const QStringList h = {QStringLiteral("订单编号"),     QStringLiteral("快递公司"),
                                  QStringLiteral("快递单号"),     QStringLiteral("商家编码"),
                                  QStringLiteral("规格商家编码"), QStringLiteral("店铺旺旺")};
    return h;
}

// Couriers the import knows, by their short names.
bool KnownCourier(const QString& Name) {
    // Matches only whole short names, by exact and case-sensitive comparison. A name with extra
    // spaces or a longer company name counts as unknown.
    static const QStringList known = {
        QStringLiteral("圆通"), QStringLiteral("中通"), QStringLiteral("韵达"),
        QStringLiteral("申通"), QStringLiteral("顺丰"), QStringLiteral("邮政"),
        QStringLiteral("极兔"), QStringLiteral("百世"), QStringLiteral("德邦"),
        QStringLiteral("京东"), QStringLiteral("天天"), QStringLiteral("EMS")};
    return known.contains(Name);
}

// The rows of a delivery workbook, or the reason it is refused.
QString ReadWorkbook(const QByteArray& Bytes, QList<QStringList>& Rows) {
    // Returns an empty string when the workbook is accepted and Rows is filled. Rows is appended
    // to and never cleared, so a refusal at a later row leaves the earlier rows in it. Callers
    // must check the returned reason before using Rows.
    TXlsWorkbook book;
    try {
        // A load failure arrives as EXlsWorkbookError, and its reason becomes the refusal text.
        book.LoadFromBytes(Bytes);
    } catch (const EXlsWorkbookError& e) {
        return QStringLiteral("not a workbook: ") + e.Reason();
    }
    // Requires exactly three sheets, named Sheet1, Sheet2 and Sheet3 in that order.
    if (book.SheetCount() != 3 || book.Sheet(0).Name() != u"Sheet1" ||
        book.Sheet(1).Name() != u"Sheet2" || book.Sheet(2).Name() != u"Sheet3")
        return QStringLiteral("sheets");
    if (book.Sheet(1).CellCount() != 0 || book.Sheet(2).CellCount() != 0)
        return QStringLiteral("Sheet2/Sheet3 not empty");
    const TXlsSheet& s = book.Sheet(0);
    // Text takes the column first and then the row, and row 0 is the header.
    for (int c = 0; c < Header().size(); ++c)
        if (s.Text(c, 0) != Header()[c])
            return QStringLiteral("header column %1: %2").arg(c).arg(s.Text(c, 0));
    // last becomes the highest row index holding any cell. Every row from 1 up to it is read, so a
    // blank row in the middle is refused for its missing order number. A sheet with only the
    // header leaves last at 0 and ends in "no rows".
    int last = 0;
    for (const TXlsCell& cell : s.Cells()) {
        // Column F is index 5, so any cell further right refuses the whole workbook.
        if (cell.Col > 5)
            return QStringLiteral("cell beyond column F");
        last = std::max(last, cell.Row);
    }
    for (int row = 1; row <= last; ++row) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << s.Text(c, row);
        // Reported row numbers are 1-based, as a spreadsheet shows them: index 1 is reported as
        // row 2.
        if (cells[0].isEmpty())
            return QStringLiteral("row %1 without order number").arg(row + 1);
        // Columns D and E are indexes 3 and 4; any text in either refuses the workbook.
        if (!cells[3].isEmpty() || !cells[4].isEmpty())
            return QStringLiteral("row %1: columns D/E").arg(row + 1);
        Rows << cells;
    }
    return Rows.isEmpty() ? QStringLiteral("no rows") : QString();
}

} // namespace

// Maps the request's "random" to an index in FBatches through this session's own map. The result
// is -1 when the session never got that random, including a random issued to another session.
int TSimKdzs::BatchIndex(const TSession& Session, const TRecordedRequest& R) const {
    return Session.Batches.value(R.Param(QStringLiteral("random")), -1);
}

// Companion rows are dropped first, so a second analysis does not add a row's parcel twice.
void TSimKdzs::Analyze(TBatch& Batch) {
    // Analysed again, the batch starts from its workbook's rows.
    Batch.Rows.removeIf([](const TBatchRow& Row) { return Row.Companion; });
    // next starts at the highest remaining row id, so companion ids continue past it. For rows
    // 1001 to 1003, the first companion gets 1004.
    int next = 0;
    for (const TBatchRow& row : Batch.Rows)
        next = std::max(next, row.Id);
    // Holds the trade ids already listed in this batch, companions included, so that a later row
    // naming one of them gets the duplicate message.
    QSet<QString> seen;
    QList<TBatchRow> listed;
    // Each row is copied by value. Its results go into listed, which replaces Batch.Rows at the
    // end.
    for (TBatchRow row : Batch.Rows) {
        const QString number = row.Cells[0];
        TKdzsTrade* t = FindTrade(number);
        // Without a matching trade, the row's tid is its order number as written.
        row.Tid = t ? t->Tid : number;
        // The shop is found by the trade's TaobaoId; if several shops match, the last one wins.
        const TKdzsShop* shop = nullptr;
        for (const TKdzsShop& s : FShops)
            if (t && s.TaobaoId == t->TaobaoId)
                shop = &s;
        // The row's checks and each trade's, in the order the import makes
        // them; a trade of the row's parcel shares the row's.
        QString order, shipment;
        // Order-level problems: an unknown trade or shop, or a seller nick in column F that
        // differs from the shop's.
        if (!t || !shop)
            order = QStringLiteral("订单不存在");
        else if (shop->Nick != row.Cells[5])
            order = QStringLiteral("订单不属于店铺") + row.Cells[5];
        // Shipment-level problems: an unknown courier in column B, or a blank tracking number in
        // column C.
        if (!KnownCourier(row.Cells[1]))
            shipment = QStringLiteral("快递公司不存在：") + row.Cells[1];
        else if (row.Cells[2].trimmed().isEmpty())
            shipment = QStringLiteral("快递单号不能为空");
        // Picks a trade's message in priority order: order problem, already shipped, duplicate,
        // shipment problem, then the entry in FRejectImport. QHash::value gives an empty string
        // when there is no entry, and an empty message means the trade may be delivered.
        const auto tradeMessage = [&](const TKdzsTrade& Trade) {
            if (!order.isEmpty())
                return order;
            if (Trade.Shipped)
                return QStringLiteral("订单已发货");
            if (seen.contains(Trade.Tid))
                return QStringLiteral("订单重复");
            if (!shipment.isEmpty())
                return shipment;
            return FRejectImport.value(Trade.Tid);
        };
        // Without a trade, order is always set, so the row carries the order problem.
        row.Message = t ? tradeMessage(*t) : order;
        // The row's own trade comes first among its parcel's.
        QList<const TKdzsTrade*> parcel;
        // Companions are gathered only when FWholeParcels is set. They are unshipped trades with
        // the same TaobaoId and TogetherId as the row's trade, other than that trade itself.
        if (t && FWholeParcels)
            for (const TKdzsTrade& other : FTrades)
                if (other.TaobaoId == t->TaobaoId && other.TogetherId == t->TogetherId &&
                    other.Tid != t->Tid && !other.Shipped)
                    parcel << &other;
        // The row's trade is marked seen only after its message is chosen, so it is not counted as
        // a duplicate of itself. A second row with the same order number then gets the duplicate
        // message.
        if (t)
            seen.insert(t->Tid);
        listed << row;
        for (const TKdzsTrade* other : parcel) {
            // A companion copies the row's cells, including courier and tracking number, and gets
            // a fresh id. The Companion flag lets the next analysis remove it.
            TBatchRow companion = row;
            companion.Id = ++next;
            companion.Tid = other->Tid;
            companion.Message = tradeMessage(*other);
            companion.Companion = true;
            seen.insert(other->Tid);
            listed << companion;
        }
    }
    Batch.Rows = listed;
    Batch.Analyzed = true;
}

// Marks the trade shipped with the row's courier and tracking number, unless its tid is in
// FFailDelivery. A row without a trade changes nothing. At the call sites shown here, FMutex is
// already held.
void TSimKdzs::Ship(const TBatchRow& Row) {
    TKdzsTrade* t = FindTrade(Row.Tid);
    if (t && !FFailDelivery.contains(t->Tid)) {
        t->Shipped = true;
        t->Courier = Row.Cells[1];
        t->MailNo = Row.Cells[2];
    }
}

// Runs a whole import without HTTP. The workbook is read, row ids start at 1, the rows are
// analysed, and every row with an empty message is shipped. The batch is never stored in FBatches.
// The return value is the refusal reason, or empty.
QString TSimKdzs::ImportByHand(const QByteArray& Workbook) {
    QList<QStringList> rows;
    const QString why = ReadWorkbook(Workbook, rows);
    if (!why.isEmpty())
        return why;
    std::lock_guard<std::mutex> lock(FMutex);
    TBatch batch;
    int id = 0;
    for (const QStringList& cells : rows)
        batch.Rows.append({++id, cells, QString(), QString()});
    Analyze(batch);
    for (const TBatchRow& row : batch.Rows)
        if (row.Message.isEmpty())
            Ship(row);
    return {};
}

void TSimKdzs::BatchRoutes() {
    const QStringList randomAndApi = {QStringLiteral("random"), QStringLiteral("api_name")};
    const QStringList withIds = {QStringLiteral("ids"), QStringLiteral("random"),
                                 QStringLiteral("api_name")};

    // Issues a random from 100000000 up to, but not including, 999999999. The session maps it to
    // the index of the batch appended next. That batch is created under the lock, so the index
    // matches the append.
    FApi.Post("/batchImportDelivery/getRandom", [this](const httplib::Request& req,
                                                       httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        TSession* session = Check(req, res, r, {QStringLiteral("api_name")},
                                  QStringLiteral("get_send_trade_getRandom"));
        if (!session)
            return;
        QString random;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            random = QString::number(QRandomGenerator::global()->bounded(100000000, 999999999));
            TBatch b;
            b.Random = random;
            session->Batches.insert(random, static_cast<int>(FBatches.size()));
            FBatches.append(b);
        }
        Reply(res, Ok(random));
    });

    FApi.Post("/batchImportDelivery/uploadExcel", [this](const httplib::Request& req,
                                                         httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        TSession* session = Check(req, res, r, {}, QString());
        if (!session)
            return;
        // The query exactly as the client writes it.
        const QStringList query = r.Query.split(u'&');
        if (query.size() != 3 || !query[0].startsWith(QLatin1String("kdzsTaobaoToken=")) ||
            !query[1].startsWith(QLatin1String("random=")) ||
            !query[2].startsWith(QLatin1String("Filedata="))) {
            Refuse(res, r.Path, QStringLiteral("query ") + r.Query);
            return;
        }
        if (r.Param(QStringLiteral("kdzsTaobaoToken")) != session->Token) {
            Refuse(res, r.Path, QStringLiteral("kdzsTaobaoToken"));
            return;
        }
        // Requires a single file part named Filedata with the spreadsheet content type. Its file
        // name must equal the Filedata query value and end in ".xls".
        if (r.Files.size() != 1 || r.Files[0].Name != u"Filedata" ||
            r.Files[0].ContentType != u"application/vnd.ms-excel" ||
            r.Files[0].FileName != r.Param(QStringLiteral("Filedata")) ||
            !r.Files[0].FileName.endsWith(QLatin1String(".xls"))) {
            Refuse(res, r.Path, QStringLiteral("file part"));
            return;
        }
        QList<QStringList> rows;
        // The workbook is read before the lock is taken, but its verdict is applied only after the
        // random check. A stale random is therefore reported even when the file is also bad.
        const QString why = ReadWorkbook(r.Files[0].Content, rows);
        std::lock_guard<std::mutex> lock(FMutex);
        const int b = BatchIndex(*session, r);
        // Each random allows one upload; a second upload with the same random is refused.
        if (b < 0 || FBatches[b].Uploaded) {
            FRejections << r.Path + QStringLiteral(": random");
            Reply(res, Failed(0, QStringLiteral("上传已失效，请重新上传")));
            return;
        }
        if (!why.isEmpty()) {
            FRejections << r.Path + QStringLiteral(": ") + why;
            Reply(res, Failed(0, QStringLiteral("文件格式错误，请使用模板导入")));
            return;
        }
        TBatch& batch = FBatches[b];
        batch.Uploaded = true;
        // Row ids start at 1000 × (batch index + 1) + 1; for batch index 1 they are 2001, 2002 and
        // so on.
        int id = 1000 * (b + 1);
        for (const QStringList& cells : rows)
            batch.Rows.append({++id, cells, QString(), QString()});
        // Kept so tests can read back the rows, names and bytes that arrived.
        FUploaded << rows;
        FUploadedNames << r.Files[0].FileName;
        FUploadedBytes << r.Files[0].Content;
        Reply(res, Ok());
    });

    FApi.Post("/batchImportDelivery/analyze",
              [this, randomAndApi](const httplib::Request& req, httplib::Response& res) {
                  if (Fault(req, res))
                      return;
                  const TRecordedRequest r = TSimServer::Record(req);
                  TSession* session = Check(req, res, r, randomAndApi,
                                            QStringLiteral("get_send_trade_analyze"), true);
                  if (!session)
                      return;
                  std::lock_guard<std::mutex> lock(FMutex);
                  const int b = BatchIndex(*session, r);
                  // Analysis requires an upload. It may be repeated, and each run rebuilds the
                  // rows from the workbook.
                  if (b < 0 || !FBatches[b].Uploaded) {
                      FRejections << r.Path + QStringLiteral(": random");
                      Reply(res, Failed(0, QStringLiteral("请先上传文件")));
                      return;
                  }
                  Analyze(FBatches[b]);
                  Reply(res, Ok());
              });

    FApi.Post("/batchImportDelivery/getList",
              [this, randomAndApi](const httplib::Request& req, httplib::Response& res) {
                  if (Fault(req, res))
                      return;
                  const TRecordedRequest r = TSimServer::Record(req);
                  TSession* session = Check(req, res, r, randomAndApi,
                                            QStringLiteral("get_send_trade_getList"), true);
                  if (!session)
                      return;
                  std::lock_guard<std::mutex> lock(FMutex);
                  const int b = BatchIndex(*session, r);
                  if (b < 0 || !FBatches[b].Analyzed) {
                      FRejections << r.Path + QStringLiteral(": not analyzed");
                      Reply(res, Failed(0, QStringLiteral("请先解析文件")));
                      return;
                  }
                  QJsonArray list;
                  // Rows are listed in batch order, or reversed when FListLastFirst is set.
                  // "message" is present only for rows with a problem.
                  for (const TBatchRow& row : FBatches[b].Rows) {
                      QJsonObject e{{QStringLiteral("id"), row.Id},
                                    {QStringLiteral("tid"), row.Tid},
                                    {QStringLiteral("companyName"), row.Cells[1]},
                                    {QStringLiteral("mailNo"), row.Cells[2]},
                                    {QStringLiteral("sellerNick"), row.Cells[5]}};
                      if (!row.Message.isEmpty())
                          e.insert(QStringLiteral("message"), row.Message);
                      if (FListLastFirst)
                          list.prepend(e);
                      else
                          list.append(e);
                  }
                  Reply(res, Ok(QJsonObject{{QStringLiteral("dataList"), list}}));
              });

    FApi.Post("/batchImportDelivery/batchDelivery", [this, withIds](const httplib::Request& req,
                                                                    httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        TSession* session =
            Check(req, res, r, withIds, QStringLiteral("get_send_trade_batchDelivery"), true);
        if (!session)
            return;
        std::lock_guard<std::mutex> lock(FMutex);
        const int b = BatchIndex(*session, r);
        if (b < 0 || !FBatches[b].Analyzed) {
            FRejections << r.Path + QStringLiteral(": not analyzed");
            Reply(res, Failed(0, QStringLiteral("请先解析文件")));
            return;
        }
        TBatch& batch = FBatches[b];
        QList<int> ids;
        // ids is comma-separated. Each id must name a row of this batch with an empty message, and
        // no id may repeat. A single bad id refuses the whole request before anything is shipped,
        // and an empty ids value splits to one empty id, which is refused.
        for (const QString& id : r.Param(QStringLiteral("ids")).split(u',')) {
            const auto row =
                std::find_if(batch.Rows.cbegin(), batch.Rows.cend(),
                             [&](const TBatchRow& x) { return QString::number(x.Id) == id; });
            if (row == batch.Rows.cend() || !row->Message.isEmpty() || ids.contains(row->Id)) {
                FRejections << r.Path + QStringLiteral(": ids ") + r.Param(QStringLiteral("ids"));
                Reply(res, Failed(0, QStringLiteral("发货数据有误")));
                return;
            }
            ids << row->Id;
        }
        // Shipping starts only after every id has passed, so each lookup here finds its row.
        for (int id : ids)
            Ship(*std::find_if(batch.Rows.cbegin(), batch.Rows.cend(),
                               [&](const TBatchRow& x) { return x.Id == id; }));
        // Delivered is replaced by the ids of this request, in request order.
        batch.Delivered = ids;
        Reply(res, Ok());
    });

    FApi.Post("/batchImportDelivery/getDeliveryResult", [this, withIds](const httplib::Request& req,
                                                                        httplib::Response& res) {
        if (Fault(req, res))
            return;
        const TRecordedRequest r = TSimServer::Record(req);
        TSession* session =
            Check(req, res, r, withIds, QStringLiteral("get_send_trade_getDeliveryResult"), true);
        if (!session)
            return;
        std::lock_guard<std::mutex> lock(FMutex);
        const int b = BatchIndex(*session, r);
        QStringList sent;
        if (b >= 0)
            for (int id : FBatches[b].Delivered)
                sent << QString::number(id);
        // The result request must repeat the delivered ids exactly, order included. After
        // delivering 1001,1003, the value "1003,1001" is refused.
        if (sent.isEmpty() || sent.join(u',') != r.Param(QStringLiteral("ids"))) {
            FRejections << r.Path + QStringLiteral(": ids ") + r.Param(QStringLiteral("ids"));
            Reply(res, Failed(0, QStringLiteral("没有发货记录")));
            return;
        }
        QJsonArray list;
        // Results follow the batch's row order, not the order of the ids, and are reversed when
        // FResultsLastFirst is set.
        for (const TBatchRow& row : FBatches[b].Rows) {
            if (!FBatches[b].Delivered.contains(row.Id))
                continue;
            const auto add = [&](const QJsonObject& Entry) {
                if (FResultsLastFirst)
                    list.prepend(Entry);
                else
                    list.append(Entry);
            };
            QJsonObject e{{QStringLiteral("id"), row.Id}, {QStringLiteral("tid"), row.Tid}};
            const auto fail = FFailDelivery.constFind(row.Tid);
            // Status 3 for a shipped trade, 2 for one listed in FFailDelivery; that entry's text
            // becomes "message" when it is not empty.
            if (fail == FFailDelivery.constEnd()) {
                e.insert(QStringLiteral("status"), 3);
            } else {
                e.insert(QStringLiteral("status"), 2);
                if (!fail.value().isEmpty())
                    e.insert(QStringLiteral("message"), fail.value());
            }
            add(e);
        }
        Reply(res, Ok(QJsonObject{{QStringLiteral("dataList"), list}}));
    });
}
