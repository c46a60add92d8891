// Receiver decryption and batch delivery of the shipping-assistant platform:
// deliveries are queued per shop and sent as a workbook to the service's
// batch import; each order's outcome is reported through OnGetResult.
#include "event_pump.h"
#include "http_client.h"
#include "json.h"
#include "shipping_assistant.h"
#include "shipping_assistant_answers.h"
#include "string_list.h"
#include "xls_workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <atomic>

using namespace kdzs;

namespace {

// A queue that reaches this many deliveries is sent at once.
constexpr int KBatchLimit = 100;

QString JsonString(const QString& Text) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

// Removes the batch workbook when the batch ends, however it ends.
struct TRemoveFile {
    QString Name;
    ~TRemoveFile() {
        if (!Name.isEmpty())
            QFile::remove(Name);
    }
};

} // namespace

// ------------------------------------------------------------------ receiver

TAddrInfo TTBShop_KDZS::DecodeReciever(const QString& shopname, const QString& ordersn,
                                       const QString& hid) {
    Q_UNUSED(ordersn);
    TAddrInfo addr;
    const TShopInfo shop = getShopInfo(GetShopIndexByName(shopname));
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
    // Two batches never share a name, in this run or beside another running
    // program: the process id and a counter make it unique, and the name is
    // taken by creating the file before the workbook is written into it. The
    // name goes into the upload's address as it is: digits and "_" only.
    static std::atomic<quint64> serial{0};
    for (;;) {
        const QString name = QStringLiteral("%1_%2_%3.xls")
                                 .arg(QRandomGenerator::global()->bounded(9999))
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(++serial);
        const QString path = QDir(dir).filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!f.exists())
            throw EXlsWorkbookError(QStringLiteral("无法创建发货文件：") + path);
    }
}

// ------------------------------------------------------------------ batch

void TTBShop_KDZS::ReportResult(bool Success, const QString& Msg, const QString& Tid) {
    if (!OnGetResult)
        return;
    TResultInfo r;
    r.success = Success;
    r.msg = Msg;
    r.strcode = Tid;
    r.intcode = 0;
    OnGetResult(this, r);
}

void TTBShop_KDZS::SendDeliverList(const QString& ck) {
    WithNetworkText([&] {
        TRemoveFile file{NewBatchFile()};
        if (!MakeDeliverXls(file.Name))
            return;
        const auto client = NewClient(ck);
        const QString api = ApiOrigin() + QStringLiteral("/batchImportDelivery/");
        const auto post = [&](const char* Path, const QStringList& Form) {
            const THttpResponse r = client->Post(HostUrl(api + QString::fromLatin1(Path)), Form);
            return std::make_pair(r.StatusCode, r.StatusCode == 200 ? TryRoot(r) : TJsonObject());
        };

        const auto [rs, random] =
            post("getRandom", {QStringLiteral("api_name=get_send_trade_getRandom")});
        const QString token = rs == 200 && Succeeded(random, true)
                                  ? JsonText(random, QStringLiteral("data"))
                                  : QString();
        if (token.isEmpty())
            return;

        // The workbook as a multipart form: the client's form type must not
        // stand in for the multipart one.
        client->ContentType.clear();
        TMultipartFormData upload;
        upload.AddFile(QStringLiteral("Filedata"), file.Name,
                       QStringLiteral("application/vnd.ms-excel"));
        const THttpResponse u =
            client->Post(HostUrl(api + QStringLiteral("uploadExcel?kdzsTaobaoToken=") +
                                 GetQnQueryString(ck) + QStringLiteral("&random=") + token +
                                 QStringLiteral("&Filedata=") + QFileInfo(file.Name).fileName()),
                         upload);
        if (u.StatusCode != 200 || !Succeeded(TryRoot(u), false))
            return;
        PumpSleep(100);

        post("analyze", {QStringLiteral("random=") + token,
                         QStringLiteral("api_name=get_send_trade_analyze")});

        const auto [ls, list] =
            post("getList", {QStringLiteral("random=") + token,
                             QStringLiteral("api_name=get_send_trade_getList")});
        if (ls != 200)
            return;
        QString ids;
        for (const TJsonValue& v : list.value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("dataList"))
                                       .toArray()) {
            const TJsonObject e = v.toObject();
            if (e.contains(QStringLiteral("message")))
                ReportResult(false, JsonText(e, QStringLiteral("message")),
                             JsonText(e, QStringLiteral("tid")));
            else
                ids += JsonText(e, QStringLiteral("id")) + u',';
        }
        if (ids.isEmpty())
            return;
        ids.chop(1);

        const auto [bs, batch] =
            post("batchDelivery", {QStringLiteral("ids=") + ids, QStringLiteral("random=") + token,
                                   QStringLiteral("api_name=get_send_trade_batchDelivery")});
        if (bs != 200 || !Succeeded(batch, false))
            return;
        PumpSleep(100);

        const auto [ds, result] = post(
            "getDeliveryResult", {QStringLiteral("ids=") + ids, QStringLiteral("random=") + token,
                                  QStringLiteral("api_name=get_send_trade_getDeliveryResult")});
        if (ds != 200 || !Succeeded(result, true))
            return;
        for (const TJsonValue& v : result.value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("dataList"))
                                       .toArray()) {
            const TJsonObject e = v.toObject();
            const QString tid = JsonText(e, QStringLiteral("tid"));
            if (JsonInt(e, QStringLiteral("status")) == 3)
                ReportResult(true, QStringLiteral("发货成功"), tid);
            else
                ReportResult(false,
                             e.contains(QStringLiteral("message"))
                                 ? JsonText(e, QStringLiteral("message"))
                                 : QStringLiteral("发货失败"),
                             tid);
        }
    });
}
