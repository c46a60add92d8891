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
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <functional>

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

namespace {

const QString KShopGone = QStringLiteral("未发货：店铺已不在店铺列表中，请先登录店铺");

} // namespace

void TTBShop_KDZS::BeginDeliver() {
    TShopManagerBase::BeginDeliver();
    FDevilerList.clear();
    FLastShop.clear();
}

void TTBShop_KDZS::EndDeliver() {
    TShopManagerBase::EndDeliver();
    if (!FDevilerList.isEmpty())
        SendQueue();
}

void TTBShop_KDZS::Deliver(int Aindex, const TDeliverInfo& kdinfo, TResultInfo& res) {
    // The shop at Aindex now; the queue remembers it by name.
    const QString shop = [&] {
        const auto hold = ShopDB()->HoldList();
        return getShopInfo(Aindex).Name;
    }();
    if (!FDevilerList.isEmpty() && FLastShop != shop) {
        // The queue holds the previous shop's deliveries: they go with its
        // own cookie text.
        SendQueue();
        FDevilerList.clear();
    }
    FDevilerList.append(kdinfo);
    FLastShop = shop;
    res.success = true;
    res.msg = QStringLiteral("等待发货...");
    if (FDevilerList.size() >= KBatchLimit) {
        SendQueue();
        FDevilerList.clear();
    }
}

void TTBShop_KDZS::SendQueue() {
    TShopInfo shop;
    if (FindShop(FLastShop, shop)) {
        SendDeliverList(shop.Cookie);
        return;
    }
    // Deleted meanwhile: no other shop's sign-in may carry these orders.
    for (const TDeliverInfo& d : FDevilerList)
        ReportResult(false, KShopGone, d.ordersn);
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

// What a row says while a trade of its package has not gone out.
const QString KRestWaits = QStringLiteral("包裹中其余订单未发货，请到店铺后台核对");

// How far a batch got: what a transport failure leaves its orders in.
enum class TBatchStep { Workbook, Import, Delivery, Result };

// What the service said of one trade of a batch.
struct TTradeOutcome {
    bool Sent = false;    // the import listed it for delivery
    bool Refused = false; // the import listed it with a reason
    QString RefusedText;
    bool Answered = false; // the delivery result names it
    bool Shipped = false;
    bool Failed = false;
    QString FailedText;
};

// The rows of one batch (the queue, in the workbook's order) and what the
// service said of their trades. The service names trades ("tid"); a row
// holds the number of the first order of its package's first trade, and a
// package may hold several trades of several orders each. A trade id names
// a row when it is the row's number or one of the trades of the package the
// row was fetched from. Nothing else ties the service's entries to rows: its
// lists come in an order of its own.
//
// A row delivered again from the same list names the same order: when an
// earlier batch shipped that order's trade and the import took it alone,
// the import now refuses it as shipped already while the rest of the
// package still waits. A trade an earlier batch reported shipped is
// shipped, whatever the import says of it now.
class TBatchRows {
  public:
    // Package gives the trades of the package a shipment handle names and
    // those of them earlier batches reported shipped.
    TBatchRows(const QList<TDeliverInfo>& Queue,
               const std::function<void(const QString&, QStringList&, QStringList&)>& Package) {
        for (const TDeliverInfo& d : Queue) {
            TRow row{d.ordersn, d.msg, {}, {}, false};
            Package(d.msg, row.Trades, row.ShippedBefore);
            FRows.append(std::move(row));
        }
    }
    qsizetype Count() const { return FRows.size(); }
    const QString& Number(qsizetype Row) const { return FRows[Row].Number; }
    const QString& Handle(qsizetype Row) const { return FRows[Row].Handle; }
    bool Said(qsizetype Row) const { return FRows[Row].Said; }
    void SetSaid(qsizetype Row) { FRows[Row].Said = true; }
    // Whether trade Tid is one of a row of the batch.
    bool Names(const QString& Tid) const {
        for (qsizetype i = 0; i < FRows.size(); ++i)
            if (Names(Tid, i))
                return true;
        return false;
    }
    // An entry of the import's list: for delivery, or refused with Reason.
    void Listed(const QString& Tid, bool Refused, const QString& Reason) {
        TTradeOutcome& t = Trade(Tid);
        if (!Refused) {
            t.Sent = true;
        } else if (!t.Refused) {
            t.Refused = true;
            t.RefusedText = Reason;
        }
    }
    // An entry of the delivery result; a trade reported shipped once is
    // shipped.
    void Answered(const QString& Tid, bool Shipped, const QString& Reason) {
        TTradeOutcome& t = Trade(Tid);
        t.Answered = true;
        if (Shipped) {
            t.Shipped = true;
        } else if (!t.Failed) {
            t.Failed = true;
            t.FailedText = Reason;
        }
    }
    // After the import's list: true for a row the import named only to
    // refuse (none of its trades goes to delivery), with what the row reads
    // (Msg, Shipped): the reason of its first refused trade that had not
    // shipped before (see Reason); when all of them had, what the package
    // check says.
    bool Refused(qsizetype Row, bool& Shipped, QString& Msg) const {
        bool refused = false;
        QString quoted;
        for (const QString& tid : FNamed) {
            if (!Names(tid, Row))
                continue;
            const TTradeOutcome& t = FTrades.constFind(tid).value();
            if (t.Sent)
                return false;
            refused = true;
            if (quoted.isEmpty() && !ShippedBefore(Row, tid))
                quoted = tid;
        }
        if (!refused)
            return false;
        if (!quoted.isEmpty()) {
            Shipped = false;
            Msg = Reason(Row, quoted, FTrades.constFind(quoted)->RefusedText);
        } else {
            Shipped = PackageCheck(Row, Msg);
        }
        return true;
    }
    // After the delivery result: shipped when every trade of the row that
    // went to delivery is reported shipped, the import refused none of its
    // others (but those shipped before) and, for a row whose package is
    // known, every trade of the package is reported shipped by this batch or
    // an earlier one; Msg the reason otherwise (see Reason). A row with a
    // trade sent and not reported, or with no trade the service named, may
    // or may not have been shipped. A package whose other trades the service
    // never named (an import that takes the workbook's trade alone) went out
    // in part: its other trades still wait.
    bool Outcome(qsizetype Row, QString& Msg) const {
        const QString unknown = QStringLiteral("发货结果未知，请到店铺后台核对");
        QString failed;
        QString refused;
        bool delivered = false;
        for (const QString& tid : FNamed) {
            if (!Names(tid, Row))
                continue;
            const TTradeOutcome& t = FTrades.constFind(tid).value();
            if (t.Sent && !t.Answered) {
                Msg = unknown;
                return false;
            }
            if (t.Answered) {
                delivered = true;
                if (!t.Shipped && failed.isEmpty())
                    failed = tid;
            } else if (refused.isEmpty() && !ShippedBefore(Row, tid)) {
                refused = tid;
            }
        }
        if (!delivered) {
            Msg = unknown;
        } else if (!failed.isEmpty()) {
            Msg = Reason(Row, failed, FTrades.constFind(failed)->FailedText);
        } else if (!refused.isEmpty()) {
            Msg = Reason(Row, refused, FTrades.constFind(refused)->RefusedText);
        } else {
            return PackageCheck(Row, Msg);
        }
        return false;
    }
    // The trades of the row that this batch's result reports shipped.
    QStringList ShippedNow(qsizetype Row) const {
        QStringList shipped;
        for (const QString& tid : FNamed)
            if (Names(tid, Row) && FTrades.constFind(tid)->Shipped)
                shipped << tid;
        return shipped;
    }

  private:
    struct TRow {
        QString Number;
        QString Handle;
        QStringList Trades;        // of its package, as fetched
        QStringList ShippedBefore; // of them, reported shipped by earlier batches
        bool Said;
    };
    bool ShippedBefore(qsizetype Row, const QString& Tid) const {
        return FRows[Row].ShippedBefore.contains(Tid);
    }
    // Whether trade Tid is known shipped: this batch's result or an earlier
    // one reported it so.
    bool KnownShipped(qsizetype Row, const QString& Tid) const {
        const auto t = FTrades.constFind(Tid);
        return (t != FTrades.cend() && t->Shipped) || ShippedBefore(Row, Tid);
    }
    // What a row reads that quotes the service's reason Text for its trade
    // Tid (a refusal, a failed delivery). The reason speaks of that trade
    // alone, and a refusal such as "shipped already" reads as if the row had
    // gone out: while another trade of the row's package is not known
    // shipped, the row says that the rest of its package has not gone.
    QString Reason(qsizetype Row, const QString& Tid, const QString& Text) const {
        for (const QString& other : FRows[Row].Trades)
            if (other != Tid && !KnownShipped(Row, other))
                return Text + u'；' + KRestWaits;
        return Text;
    }
    // "发货成功" when every trade of the row's package is reported shipped
    // by this batch's result or an earlier one (a row whose package no fetch
    // listed has no other trade); the package went out in part otherwise.
    bool PackageCheck(qsizetype Row, QString& Msg) const {
        for (const QString& tid : FRows[Row].Trades) {
            if (!KnownShipped(Row, tid)) {
                Msg = QStringLiteral("部分发货：") + KRestWaits;
                return false;
            }
        }
        Msg = QStringLiteral("发货成功");
        return true;
    }
    bool Names(const QString& Tid, qsizetype Row) const {
        return !Tid.isEmpty() && (FRows[Row].Number == Tid || FRows[Row].Trades.contains(Tid));
    }
    // The outcome of trade Tid; the trades in the order the service first
    // named them, so that a row's reason is the first it gave.
    TTradeOutcome& Trade(const QString& Tid) {
        if (!FTrades.contains(Tid))
            FNamed << Tid;
        return FTrades[Tid];
    }

    QList<TRow> FRows;
    QHash<QString, TTradeOutcome> FTrades;
    QStringList FNamed;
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
    // The queue's shop: its packages are the ones its rows name.
    const QString queueShop = FLastShop;
    TBatchRows rows(FDevilerList,
                    [&](const QString& Handle, QStringList& Trades, QStringList& Shipped) {
                        const TPackage p = FPackages.value(PackageKey(queueShop, Handle));
                        Trades = p.Trades;
                        Shipped = p.Shipped;
                    });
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
        QString ids;
        for (const TJsonValue& v : entries) {
            const TJsonObject e = v.toObject();
            const QString tid = JsonText(e, QStringLiteral("tid"));
            const bool refused = e.contains(QStringLiteral("message"));
            const QString reason = JsonText(e, QStringLiteral("message"));
            if (!refused)
                ids += JsonText(e, QStringLiteral("id")) + u',';
            if (rows.Names(tid))
                rows.Listed(tid, refused, reason);
            else if (refused)
                ReportResult(false, reason, tid); // no row of ours: by the trade id
        }
        // The rows the import refused as a whole are said at once.
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            bool shipped = false;
            QString msg;
            if (!rows.Said(i) && rows.Refused(i, shipped, msg))
                say(i, shipped, msg);
        }
        if (ids.isEmpty())
            return stop(QStringLiteral("未发货：读取导入结果失败"));
        ids.chop(1);

        step = TBatchStep::Delivery;
        const TAnswer batch = post("batchDelivery",
                                   {QStringLiteral("ids=") + ids, QStringLiteral("random=") + token,
                                    QStringLiteral("api_name=get_send_trade_batchDelivery")},
                                   true);
        // An answer that cannot be read does not say that nothing shipped,
        // nor does a status other than a refusal of the request (4xx): a
        // server error, or a gateway's after the request got through, comes
        // whatever the service did behind it.
        const bool refusedRequest = batch.Status >= 400 && batch.Status < 500;
        if (batch.Unreadable || (batch.Status != 200 && !refusedRequest))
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
            const bool shipped = JsonInt(e, QStringLiteral("status")) == 3;
            const QString failure = e.contains(QStringLiteral("message"))
                                        ? JsonText(e, QStringLiteral("message"))
                                        : QStringLiteral("发货失败");
            if (rows.Names(tid))
                rows.Answered(tid, shipped, failure);
            else // no row of ours: by the trade id
                ReportResult(shipped, shipped ? QStringLiteral("发货成功") : failure, tid);
        }
        // The package of each row remembers the trades shipped now, for a
        // later batch of the same row; a fetch tells anew what waits.
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            if (rows.Handle(i).isEmpty())
                continue;
            QStringList& shipped = FPackages[PackageKey(queueShop, rows.Handle(i))].Shipped;
            for (const QString& tid : rows.ShippedNow(i))
                if (!shipped.contains(tid))
                    shipped << tid;
        }
        // Each row by what was said of its own trades. The result is asked for
        // once: a row whose trades it does not name may or may not have been
        // shipped.
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            if (rows.Said(i))
                continue;
            QString msg;
            const bool shipped = rows.Outcome(i, msg);
            say(i, shipped, msg);
        }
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
