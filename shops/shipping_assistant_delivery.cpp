// Receiver decryption and batch delivery of the shipping-assistant platform:
// deliveries are queued per shop and sent as a workbook to the service's
// batch import; each order's outcome is reported through OnGetResult.
#include "event_pump.h"
#include "http_client.h"
#include "json.h"
#include "shipping_assistant.h"
#include "shipping_assistant_answers.h"
#include "shop_requests.h"
#include "string_list.h"
#include "xls_workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace kdzs;

namespace {

// A queue that reaches this many deliveries is sent at once.
constexpr int KBatchLimit = 100;
// Batch workbooks are named by a whole number below this.
constexpr int KBatchNames = 9999;

QString JsonString(const QString& Text) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

} // namespace

// ------------------------------------------------------------------ receiver

TAddrInfo TTBShop_KDZS::DecodeReciever(const QString& shopname, const QString& ordersn,
                                       const QString& hid) {
    Q_UNUSED(ordersn);
    TAddrInfo addr;
    // Found and read under one hold of the list: a sign-in re-adding its
    // shops meanwhile cannot hand us another shop's cookies.
    const TShopInfo shop = ShopByName(shopname);
    const auto client = NewClient(shop.Cookie);
    const QStringList parts = SplitDelimitedText(hid, u',');
    if (parts.size() != 3)
        return addr;
    // The two secrets travel under each other's key: the service answers the
    // name under "decryMobile" and the phone under "decryReceiver".
    const QString entry = QStringLiteral("{\"tids\":") + JsonString(parts[0]) +
                          QStringLiteral(",\"mobileSecret\":") + JsonString(parts[1]) +
                          QStringLiteral(",\"receiverSecret\":") + JsonString(parts[2]) + u'}';
    THttpResponse r;
    WithNetworkText([&] {
        r = client->Post(HostUrl(ApiOrigin() + QStringLiteral("/user/decryBlurData")),
                         {QStringLiteral("decryData=[") + entry + u']'});
    });
    if (r.StatusCode != 200)
        return addr;
    const TJsonObject root = TryRoot(r);
    if (!Succeeded(root, true))
        return addr;
    const TJsonArray data = root.value(QStringLiteral("data")).toArray();
    if (data.isEmpty())
        return addr;
    const TJsonObject first = data.at(0).toObject();
    addr.Tel = JsonText(first, QStringLiteral("decryReceiver"));
    addr.Name = JsonText(first, QStringLiteral("decryMobile"));
    return addr;
}

// ------------------------------------------------------------------ queue

void TTBShop_KDZS::BeginDeliver() {
    TShopManagerBase::BeginDeliver();
    FDevilerList.clear();
    FlastIndex = -1;
}

void TTBShop_KDZS::EndDeliver() {
    TShopManagerBase::EndDeliver();
    if (!FDevilerList.isEmpty())
        SendDeliverList(getShopInfo(FlastIndex).Cookie);
}

void TTBShop_KDZS::Deliver(int Aindex, const TDeliverInfo& kdinfo, TResultInfo& res) {
    if (FlastIndex != -1 && FlastIndex != Aindex && !FDevilerList.isEmpty()) {
        // The queue holds the previous shop's deliveries: they go with its
        // own cookie text.
        SendDeliverList(getShopInfo(FlastIndex).Cookie);
        FDevilerList.clear();
    }
    FDevilerList.append(kdinfo);
    FlastIndex = Aindex;
    res.success = true;
    res.msg = QStringLiteral("等待发货...");
    if (FDevilerList.size() >= KBatchLimit) {
        SendDeliverList(getShopInfo(Aindex).Cookie);
        FDevilerList.clear();
    }
}

// ------------------------------------------------------------------ workbook

bool TTBShop_KDZS::MakeDeliverXls(const QString& FileName) const {
    QFile res(QStringLiteral(":/TAOBAOXLS"));
    if (!res.open(QIODevice::ReadOnly))
        throw EXlsWorkbookError(QStringLiteral("发货模板缺失"));
    TXlsWorkbook book;
    book.LoadFromStream(res);
    TXlsSheet& sheet = book.Sheet(0);
    int row = 1;
    for (const TDeliverInfo& d : FDevilerList) {
        QString courier = d.expname;
        courier.remove(QStringLiteral("快递"));
        sheet.SetText(0, row, d.ordersn);
        sheet.SetText(1, row, courier);
        sheet.SetText(2, row, d.expnum);
        sheet.SetText(5, row, d.strcode);
        ++row;
    }
    book.SaveToFile(FileName);
    return true;
}

QString TTBShop_KDZS::NewBatchFile() const {
    const QString dir = WorkDir.isEmpty()
                            ? QCoreApplication::applicationDirPath() + QStringLiteral("/tmp")
                            : WorkDir;
    QDir().mkpath(dir);
    // The service reads the name in the upload's address: a whole number
    // from 0 to 9998 and ".xls". A number whose file exists (a batch of
    // another running program, a stopped batch's workbook kept for the
    // seller) is passed over; the file is created exclusively, so no two
    // batches share it. Random numbers first, then every number in turn.
    const auto take = [&dir](int Number, QString& Path) {
        Path = QDir(dir).filePath(QStringLiteral("%1.xls").arg(Number));
        QFile f(Path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!f.exists())
            throw EXlsWorkbookError(QStringLiteral("无法创建发货文件：") + Path);
        return false;
    };
    QString path;
    for (int i = 0; i < 64; ++i)
        if (take(QRandomGenerator::global()->bounded(KBatchNames), path))
            return path;
    const int first = QRandomGenerator::global()->bounded(KBatchNames);
    for (int i = 0; i < KBatchNames; ++i)
        if (take((first + i) % KBatchNames, path))
            return path;
    throw EXlsWorkbookError(QStringLiteral("发货文件夹已满：") + dir);
}

// ------------------------------------------------------------------ batch

void TTBShop_KDZS::ReportResult(bool Success, const QString& Msg, const QString& Number) {
    if (!OnGetResult)
        return;
    TResultInfo r;
    r.success = Success;
    r.msg = Msg;
    r.strcode = Number;
    r.intcode = 0;
    OnGetResult(this, r);
}

namespace {

// How far a batch got: what a transport failure leaves its orders in.
enum class TBatchStep { Workbook, Import, Delivery, Result };

// The rows of one batch (the queue, in the workbook's order) and what has
// been reported of each. The service reports by trade id ("tid"), the rows
// hold order numbers ("oid"): an order of a trade of several orders has a
// number of its own. The import's list names one entry per workbook row, in
// its order, with the row's trade id: so each row learns its trade.
class TBatchRows {
  public:
    explicit TBatchRows(const QList<TDeliverInfo>& Queue) : FQueue(Queue) {
        for (const TDeliverInfo& d : Queue)
            FRows.append({d.ordersn, false, false});
    }
    qsizetype Count() const { return FRows.size(); }
    const QString& Number(qsizetype Row) const { return FQueue[Row].ordersn; }
    bool Said(qsizetype Row) const { return FRows[Row].Said; }
    void SetSaid(qsizetype Row) { FRows[Row].Said = true; }
    void SetSent(qsizetype Row) { FRows[Row].Sent = true; }
    // The import's list stands row for row when it has one entry per row
    // and no entry names the order of another row of another trade (nothing
    // else fixes the list's order: read in another order, one row's outcome
    // would reach another).
    bool Listed(const TJsonArray& List) {
        if (List.size() != FRows.size())
            return false;
        QStringList tids;
        for (const TJsonValue& v : List)
            tids << JsonText(v.toObject(), QStringLiteral("tid"));
        for (qsizetype i = 0; i < tids.size(); ++i)
            for (qsizetype j = 0; j < FRows.size(); ++j)
                if (j != i && !tids[i].isEmpty() && tids[i] == Number(j) && tids[j] != tids[i])
                    return false;
        for (qsizetype i = 0; i < tids.size(); ++i)
            if (!tids[i].isEmpty())
                FRows[i].Tid = tids[i];
        FListed = true;
        return true;
    }
    // The rows of trade Tid that nothing was said of yet: among those sent
    // for delivery when the list stood row for row, else every row whose
    // trade or order number it is.
    QList<qsizetype> RowsOf(const QString& Tid) const {
        QList<qsizetype> rows;
        for (qsizetype i = 0; i < FRows.size(); ++i)
            if (!FRows[i].Said && (!FListed || FRows[i].Sent) &&
                (FRows[i].Tid == Tid || Number(i) == Tid))
                rows << i;
        return rows;
    }

  private:
    struct TRow {
        QString Tid;
        bool Said;
        bool Sent;
    };
    const QList<TDeliverInfo>& FQueue;
    QList<TRow> FRows;
    bool FListed = false;
};

// The batch's workbook: kept in the folder when the batch stops before its
// result step, so that the seller can import it by hand; removed once the
// result is asked for, and when it could not be written whole.
struct TBatchWorkbook {
    QString Name;
    bool Remove = false;
    ~TBatchWorkbook() {
        if (Remove && !Name.isEmpty())
            QFile::remove(Name);
    }
};

// The answer's "result" says that the shop's sign-in has run out.
bool SignInExpired(int Status, const TJsonObject& Root) {
    return Status == 200 && JsonInt(Root, QStringLiteral("result")) == 101;
}

const QString KExpired = QStringLiteral("店铺登录已失效，未发货");

} // namespace

void TTBShop_KDZS::SendDeliverList(const QString& ck) {
    TBatchRows rows(FDevilerList);
    const auto say = [&](qsizetype Row, bool Success, const QString& Msg) {
        rows.SetSaid(Row);
        ReportResult(Success, Msg, rows.Number(Row));
    };
    // Every row nothing was said of yet gets Text: how the batch ended for it.
    const auto stop = [&](const QString& Text) {
        for (qsizetype i = 0; i < rows.Count(); ++i)
            if (!rows.Said(i))
                say(i, false, Text);
    };
    // An outcome of a trade reaches each of its rows; one of no row is
    // reported by the trade id, as the service names it.
    const auto trade = [&](const QString& Tid, bool Success, const QString& Msg) {
        const QList<qsizetype> of = rows.RowsOf(Tid);
        if (of.isEmpty())
            ReportResult(Success, Msg, Tid);
        for (qsizetype i : of)
            say(i, Success, Msg);
    };

    TBatchStep step = TBatchStep::Workbook;
    TBatchWorkbook file;
    try {
        file.Name = NewBatchFile();
        file.Remove = true; // until it is written whole
        if (!MakeDeliverXls(file.Name))
            return stop(QStringLiteral("未发货：发货表格无法写入"));
        file.Remove = false;
        step = TBatchStep::Import;

        const auto client = NewClient(ck);
        const QString api = ApiOrigin() + QStringLiteral("/batchImportDelivery/");
        struct TAnswer {
            int Status;
            TJsonObject Root;
            bool Unreadable; // status 200, but no JSON object came
        };
        const auto post = [&](const char* Path, const QStringList& Form, bool Once = false) {
            client->SendOnce = Once;
            const THttpResponse r = client->Post(HostUrl(api + QString::fromLatin1(Path)), Form);
            TAnswer a{r.StatusCode, {}, false};
            if (r.StatusCode == 200) {
                try {
                    a.Root = ReadRoot(r);
                } catch (const std::exception&) {
                    a.Unreadable = true;
                }
            }
            return a;
        };

        const TAnswer random =
            post("getRandom", {QStringLiteral("api_name=get_send_trade_getRandom")});
        const QString token = random.Status == 200 && Succeeded(random.Root, true)
                                  ? JsonText(random.Root, QStringLiteral("data"))
                                  : QString();
        if (token.isEmpty())
            return stop(SignInExpired(random.Status, random.Root)
                            ? KExpired
                            : QStringLiteral("未发货：获取导入批次失败"));

        // The workbook as a multipart form: the client's form type must not
        // stand in for the multipart one. The upload imports the orders: it
        // is sent once.
        client->ContentType.clear();
        client->SendOnce = true;
        TMultipartFormData upload;
        upload.AddFile(QStringLiteral("Filedata"), file.Name,
                       QStringLiteral("application/vnd.ms-excel"));
        const THttpResponse u =
            client->Post(HostUrl(api + QStringLiteral("uploadExcel?kdzsTaobaoToken=") +
                                 GetQnQueryString(ck) + QStringLiteral("&random=") + token +
                                 QStringLiteral("&Filedata=") + QFileInfo(file.Name).fileName()),
                         upload);
        const TJsonObject uploaded = u.StatusCode == 200 ? TryRoot(u) : TJsonObject();
        if (u.StatusCode != 200 || !Succeeded(uploaded, false))
            return stop(SignInExpired(u.StatusCode, uploaded)
                            ? KExpired
                            : QStringLiteral("未发货：上传发货表格失败"));
        PumpSleep(100);

        post("analyze", {QStringLiteral("random=") + token,
                         QStringLiteral("api_name=get_send_trade_analyze")});

        const TAnswer list = post("getList", {QStringLiteral("random=") + token,
                                              QStringLiteral("api_name=get_send_trade_getList")});
        if (list.Status != 200 || SignInExpired(list.Status, list.Root))
            return stop(SignInExpired(list.Status, list.Root)
                            ? KExpired
                            : QStringLiteral("未发货：读取导入结果失败"));
        const TJsonArray entries = list.Root.value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("dataList"))
                                       .toArray();
        const bool rowForRow = rows.Listed(entries);
        QString ids;
        // Walked in order: an entry is found by stepping from the first.
        qsizetype i = -1;
        for (const TJsonValue& v : entries) {
            ++i;
            const TJsonObject e = v.toObject();
            if (e.contains(QStringLiteral("message"))) {
                const QString msg = JsonText(e, QStringLiteral("message"));
                if (rowForRow)
                    say(i, false, msg);
                else
                    trade(JsonText(e, QStringLiteral("tid")), false, msg);
            } else {
                ids += JsonText(e, QStringLiteral("id")) + u',';
                if (rowForRow)
                    rows.SetSent(i);
            }
        }
        if (ids.isEmpty())
            return stop(QStringLiteral("未发货：读取导入结果失败"));
        ids.chop(1);

        step = TBatchStep::Delivery;
        const TAnswer batch = post("batchDelivery",
                                   {QStringLiteral("ids=") + ids, QStringLiteral("random=") + token,
                                    QStringLiteral("api_name=get_send_trade_batchDelivery")},
                                   true);
        // An answer that cannot be read does not say that nothing shipped.
        if (batch.Unreadable)
            return stop(ShipOutcomeUnknownText());
        if (batch.Status != 200 || !Succeeded(batch.Root, false))
            return stop(SignInExpired(batch.Status, batch.Root)
                            ? KExpired
                            : QStringLiteral("未发货：提交发货失败"));
        PumpSleep(100);

        // The orders went to delivery: the workbook has served its turn.
        step = TBatchStep::Result;
        file.Remove = true;
        const TAnswer result = post(
            "getDeliveryResult", {QStringLiteral("ids=") + ids, QStringLiteral("random=") + token,
                                  QStringLiteral("api_name=get_send_trade_getDeliveryResult")});
        if (result.Status != 200 || !Succeeded(result.Root, true))
            return stop(SignInExpired(result.Status, result.Root)
                            ? QStringLiteral("店铺登录已失效，发货结果未知，请到店铺后台核对")
                            : QStringLiteral("发货结果未知：查询发货结果失败，请到店铺后台核对"));
        for (const TJsonValue& v : result.Root.value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("dataList"))
                                       .toArray()) {
            const TJsonObject e = v.toObject();
            const QString tid = JsonText(e, QStringLiteral("tid"));
            if (JsonInt(e, QStringLiteral("status")) == 3)
                trade(tid, true, QStringLiteral("发货成功"));
            else
                trade(tid, false,
                      e.contains(QStringLiteral("message")) ? JsonText(e, QStringLiteral("message"))
                                                            : QStringLiteral("发货失败"));
        }
        // The result is asked for once: an order it does not name may or may
        // not have been shipped.
        stop(QStringLiteral("发货结果未知，请到店铺后台核对"));
    } catch (const ENetHTTPClientException& e) {
        const bool shipping =
            step == TBatchStep::Result || (step == TBatchStep::Delivery && e.RequestSent());
        stop(shipping ? ShipOutcomeUnknownText() : QStringLiteral("网络故障（未发货）"));
        // The run ends with the seller's text.
        throw ENetHTTPClientException(QStringLiteral("网络故障"));
    } catch (const EXlsWorkbookError& e) {
        stop(QStringLiteral("未发货：发货表格无法写入"));
        // The run ends with the seller's text; the workbook's own reason
        // follows it.
        throw EXlsWorkbookError(QStringLiteral("发货表格无法写入（%1）").arg(e.Reason()));
    }
}
