// Sign-in, shops, sign-in state, the request set-up and the trade fetch of
// the shipping-assistant platform (deliveries: shipping_assistant_delivery).
#include "shipping_assistant.h"
#include "shipping_assistant_answers.h"

#include "clock.h"
#include "event_pump.h"
#include "http_client.h"
#include "json.h"
#include "popup_page.h"
#include "service_hosts.h"
#include "shop_requests.h"
#include "string_list.h"
#include "taobao_answer_reader.h"
#include "taobao_trade_parser.h"
#include "text_helpers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

namespace {

// The assistant's app on Taobao's authorisation page.
const char* const KClientId = "80285135";
const char* const KLandingPath = "/newIndex/index.xhtml";
// The trade query's members sent empty, between "random" and "customType".
// clang-format off
const char* const KEmptyQueryMembers[] = {
    "buyerMessage", "buyerNick", "numIid", "buyerPhone", "stall", "colorIncluding",
    "colorNotIncluding", "flagValue", "groupFlag", "goodsTotalNum", "payment", "printStatus",
    "receiverName", "refundStatus", "labelId", "sellAttribute", "quickQuery", "sellerMemo",
    "tradeFrom", "shortNameIncluding", "shortNameNotIncluding", "itemShortTitleIncluding",
    "itemShortTitleNotIncluding", "skuIncluding", "skuNotIncluding", "tid", "tradeNum", "type",
    "tradeWeight", "weightRange"};
// clang-format on

// File-name mask matching without regard to letter case: "*" stands for any
// text, "?" for any single character.
bool MatchesMask(QStringView Text, QStringView Mask) {
    qsizetype t = 0, m = 0, star = -1, mark = 0;
    while (t < Text.size()) {
        if (m < Mask.size() && Mask[m] == u'*') {
            star = m++;
            mark = t;
        } else if (m < Mask.size() &&
                   (Mask[m] == u'?' || Mask[m].toCaseFolded() == Text[t].toCaseFolded())) {
            ++m;
            ++t;
        } else if (star >= 0) {
            m = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (m < Mask.size() && Mask[m] == u'*')
        ++m;
    return m == Mask.size();
}

} // namespace

namespace kdzs {

// "host[:port]" of an origin setting.
QString AuthorityOf(const QString& Origin) {
    const QUrl u(Origin);
    return u.port() >= 0 ? u.host() + u':' + QString::number(u.port()) : u.host();
}

QString ApiOrigin() {
    return ServiceOrigin(QStringLiteral("kdzs_api"));
}

// Reads an answer's JSON root; an answer that is no JSON object raises the
// seller's text (the order fetch shows it).
TJsonObject ReadRoot(const THttpResponse& r) {
    TJsonValue doc;
    try {
        doc = ParseAnswerJson(r);
    } catch (const EJsonError&) {
    }
    if (!doc.isObject())
        throw std::runtime_error("快递助手返回的数据无法识别");
    return doc.toObject();
}

// The answer's JSON root, or an empty object when it is not JSON.
TJsonObject TryRoot(const THttpResponse& r) {
    try {
        return ReadRoot(r);
    } catch (const std::exception&) {
        return {};
    }
}

bool Succeeded(const TJsonObject& Root, bool NeedData) {
    return (!NeedData || JsonHas(Root, QStringLiteral("data"))) &&
           JsonInt(Root, QStringLiteral("result")) == 100;
}

} // namespace kdzs

using namespace kdzs;

TTBShop_KDZS::TTBShop_KDZS() {
    // The shops of this platform share the order-printing service's table,
    // where stores written by earlier versions keep them.
    ShopDB()->SetShoptype(spf_PDD_DDDD);
}

TTBShop_KDZS::~TTBShop_KDZS() {
    CloseSignIns();
}

QString TTBShop_KDZS::Domain() const {
    std::lock_guard<std::mutex> lock(FDomainMutex);
    return FDomain;
}

QString TTBShop_KDZS::HostUrl(const QString& url) const {
    const QString domain = Domain();
    if (domain.isEmpty())
        return url;
    QString out = url;
    out.replace(AuthorityOf(ApiOrigin()), domain, Qt::CaseInsensitive);
    return out;
}

QString TTBShop_KDZS::GetQnQueryString(const QString& ck) {
    for (const QString& item : SplitDelimitedText(ck, u';')) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = eq >= 0 ? item.left(eq) : item;
        if (name.startsWith(QLatin1String("rsid_")))
            return eq >= 0 ? item.mid(eq + 1) : QString();
    }
    return {};
}

QString TTBShop_KDZS::SignInUrl() {
    return ServiceOrigin(QStringLiteral("taobao_auth")) +
           QStringLiteral("/authorize?response_type=code&client_id=") +
           QString::fromLatin1(KClientId) + QStringLiteral("&redirect_uri=http://") +
           AuthorityOf(ServiceOrigin(QStringLiteral("kdzs_route"))) +
           QStringLiteral("/forward.jsp");
}

bool TTBShop_KDZS::IsLandingUrl(const QString& sUrl) {
    const QUrl domain(ServiceOrigin(QStringLiteral("kdzs_domain")));
    const QString host = AuthorityOf(domain.toString());
    const QString mask = domain.scheme() + QStringLiteral("://*.") + host +
                         QString::fromLatin1(KLandingPath) + QStringLiteral("?appkey=*");
    if (!MatchesMask(sUrl, mask))
        return false;
    // The mask's "*" also passes a foreign host whose path or query happens
    // to name the domain; the cookies are replayed to the landing host, so it
    // must lie under the service's domain itself.
    const QUrl u(sUrl);
    const QString landing = u.port() >= 0 ? u.host() + u':' + QString::number(u.port()) : u.host();
    return landing.endsWith(u'.' + host, Qt::CaseInsensitive);
}

QString TTBShop_KDZS::QueryRandomText() {
    // Seeded from the program's clock, so a fixed clock gives a fixed text.
    QRandomGenerator gen(static_cast<quint32>(TClock::Instance().Now().toMSecsSinceEpoch()));
    return QStringLiteral("16040468") + QString::number(10000 + gen.bounded(9000));
}

std::unique_ptr<TNetHTTPClient> TTBShop_KDZS::NewClient(const QString& ck) const {
    auto c = NewShopHttpClient(ck, HostUrl(ApiOrigin() + u'/'));
    const QString web =
        QStringLiteral("https://") + AuthorityOf(ServiceOrigin(QStringLiteral("kdzs_web")));
    c->Accept = QStringLiteral("application/json");
    // Sent also when empty: the service reads a missing value as no sign-in.
    c->SetCustomHeader(QStringLiteral("qnquerystring"), GetQnQueryString(ck));
    TShopHeaders h;
    h.ContentType = QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8");
    h.Origin = web;
    h.SecFetchSite = QStringLiteral("same-origin");
    h.SecFetchMode = QStringLiteral("cors");
    h.SecFetchDest = QStringLiteral("empty");
    h.Referer = web + QString::fromLatin1(KLandingPath);
    h.AcceptEncoding = QStringLiteral("gzip, deflate, br");
    h.AcceptLanguage = QStringLiteral("zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6");
    SetShopHeaders(*c, h);
    return c;
}

// ------------------------------------------------------------------ sign-in

void TTBShop_KDZS::LoginShop(const QString& spname) {
    Q_UNUSED(spname);
    TWkePopupPage* page = AddSignInPage();
    try {
        const auto loadEnd = [this](TObject* Sender, const QString& sUrl, wkeLoadingResult result) {
            doWebLoadEnd(Sender, sUrl, result);
        };
        const auto createView = [this](TObject* Sender, const QString& sUrl, wkeNavigationType type,
                                       PwkeWindowFeatures features, wkeWebView& wvw) {
            doWebCreateView(Sender, sUrl, type, features, wvw);
        };
        ShowPopupSignInPage(page, SignInUrl(), QStringLiteral("登录淘宝"), loadEnd, createView);
    } catch (...) {
        // The page stays as far as it got.
    }
}

void TTBShop_KDZS::doWebCreateView(TObject* Sender, const QString& sUrl,
                                   wkeNavigationType navigationType,
                                   PwkeWindowFeatures windowFeatures, wkeWebView& wvw) {
    Q_UNUSED(Sender);
    Q_UNUSED(navigationType);
    Q_UNUSED(windowFeatures);
    ShowLog(QStringLiteral("popup>>>>>>>>>>>>>>>>>>>>>>>>>>>>>") + sUrl);
    wvw = nullptr;
}

void TTBShop_KDZS::doWebLoadEnd(TObject* Sender, const QString& sUrl, wkeLoadingResult loadresult) {
    Q_UNUSED(loadresult);
    ShowLog(sUrl);
    if (!IsLandingUrl(sUrl))
        return;
    auto* page = dynamic_cast<TWkePopupPage*>(Sender);
    if (!MarkLanded(page))
        return;
    {
        std::lock_guard<std::mutex> lock(FDomainMutex);
        FDomain = ExtractHost(sUrl);
    }
    page->HidePage();
    // Let the landing page finish setting its cookies.
    for (int i = 0; i < 6; ++i)
        PumpSleep(500);
    const QString ck = page->Cookie();
    page->HidePage();
    StartSignInWorker([this, ck] {
        try {
            LoadShops(ck);
        } catch (...) {
            // A transport failure ends the sign-in quietly: no shop is
            // added and the shop list is not refreshed.
        }
    });
    PumpSleep(300);
    page->ClosePage();
    MarkClosed(page);
}

void TTBShop_KDZS::LoadShops(const QString& ck) {
    const auto client = NewClient(ck);
    const THttpResponse r =
        client->Post(HostUrl(ApiOrigin() + QStringLiteral("/setFjrKdd/getFjrKddList")),
                     {QStringLiteral("api_name=ps_getKdSendInfo")});
    const TJsonObject root = r.StatusCode == 200 ? TryRoot(r) : TJsonObject();
    if (Succeeded(root, true)) {
        const TJsonArray senders = root.value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("senderInfo"))
                                       .toArray();
        for (const TJsonValue& v : senders) {
            const TJsonObject e = v.toObject();
            TShopInfo shop;
            shop.ID = JsonInt(e, QStringLiteral("taobaoId"));
            shop.Name = JsonText(e, QStringLiteral("taobaoNick"));
            shop.Cookie = ck;
            shop.Enabled = true;
            shop.Selected = true;
            const TJsonArray list = e.value(QStringLiteral("list")).toArray();
            if (!list.isEmpty()) {
                const TJsonObject a = list.at(0).toObject();
                shop.RefId = static_cast<int>(JsonInt(a, QStringLiteral("id")));
                QStringList parts;
                for (const char* m : {"province", "city", "district", "address", "name", "phone"})
                    parts << StripSeparators(JsonText(a, QString::fromLatin1(m)));
                shop.refAddr = parts.join(u' ');
            }
            ShopDB()->AddShop(shop);
        }
    }
    doOnLogined();
}

void TTBShop_KDZS::CheckEnableAll() {
    // The list is held while an answer is awaited, so the flag and the id
    // are set on the shop that was asked about.
    WithNetworkText([&] {
        CheckShopsByName([&](int i, const TShopInfo& shop) {
            const auto client = NewClient(shop.Cookie);
            const THttpResponse r =
                client->Post(HostUrl(ApiOrigin() + QStringLiteral("/user/getRelaNicks")),
                             {QStringLiteral("api_name=get_connect_info")});
            if (r.StatusCode != 200)
                return;
            const TJsonObject root = TryRoot(r);
            const bool ok = Succeeded(root, true);
            ShopDB()->SetEnable(i, ok);
            if (!ok)
                return;
            // The signed-in Taobao account's id. Shops of one sign-in share the
            // cookie, so the answer names the same account for each of them: it
            // corrects only the shop of that account, the others keep the id
            // their sender entry gave.
            const TJsonObject user = root.value(QStringLiteral("data"))
                                         .toObject()
                                         .value(QStringLiteral("loginUserInfo"))
                                         .toObject();
            const QString nick = JsonText(user, QStringLiteral("taobaoNick"));
            if (nick.isEmpty() || nick == shop.Name)
                ShopDB()->SetShopId(i, JsonInt(user, QStringLiteral("taobaoId")));
        });
    });
}

// ------------------------------------------------------------------ trades

QString TTBShop_KDZS::GetPrintSetInfo() {
    // Written by hand, members in the order the service's own page sets
    // them; "btnViewConfig" holds a JSON text, not an object.
    const QString btnView = QStringLiteral(
        "{\"useDefault\":false,\"config\":{\"outer\":[\"orderPrintFhd\",\"orderPrintKdd\","
        "\"orderPrintJhd\",\"executeShip\"],\"inner\":[\"batchCancelGuoguo\",\"batchExportBtn\","
        "\"batchModifyLabel\",\"batchModifyMemo\",\"downLoadAllOrder\",\"batchCancelPrivacy\","
        "\"batchMarkPrivacy\",\"scanSend\",\"scanSwitchSid\",\"scanPrint\",\"pending\","
        "\"cancelPend\",\"minusStock\",\"batchCopy\"],\"hidden\":\"noUnreachable\"}}");
    const QString quoted = QString::fromUtf8(
        QJsonDocument(QJsonArray{btnView}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    return QStringLiteral("{\"btnViewConfig\":") + quoted +
           QStringLiteral(
               ",\"addYdNoMemo\":false,\"addYdNoTid\":false,\"autoTogether\":false,"
               "\"checkStockStatus\":false,\"choosePrinterNoti\":false,\"deductStockChoose\":"
               "\"ship\",\"displayAllExportBtn\":false,\"displayBatchExportBtn\":false,"
               "\"displayCNNet\":true,\"displayGenYdNum\":false,\"displayPrintNum\":false,"
               "\"filterOrder\":false,\"filterOrderType\":0,\"genSidType\":\"asc\",\"guoguo\":0,"
               "\"hideAfterShip\":false,\"hideFlowMap\":0,\"hotStyle\":0,\"hideRefundTrade\":false,"
               "\"isButtionFooter\":0,\"needInvoice\":0,\"openAddressCheck\":0,"
               "\"openFilterSetting\":0,\"openPrintNotify\":0,\"priceShowSwitch\":0,"
               "\"showCarType\":1,\"showPayDays\":0,\"showPayLink\":1,\"showPicture\":0,"
               "\"showYdNum\":1,\"pageSizeSet\":\"200\",\"isOpenIntelli\":false,"
               "\"preSaleUncheck\":false,\"showFhdTemplateList\":false,\"showMultiYdNo\":false,"
               "\"templateSuspension\":false,\"useFhdThermal\":false,\"ydNum\":0,"
               "\"displayGoods\":true,\"displayMemo\":true,\"isOpenCloudPrint\":true}");
}

void TTBShop_KDZS::getOrderList(int Aindex, QList<TOrderInfo>& ol) {
    FOrdersIncomplete = false;
    WithNetworkText([&] {
        const TShopInfo shop = getShopInfo(Aindex);
        const auto client = NewClient(shop.Cookie);
        const QString api = ApiOrigin();

        // The display options; their answer does not matter.
        client->Post(HostUrl(api + QStringLiteral("/printSet/savePrintSet")),
                     {QStringLiteral("printSetInfo=") + GetPrintSetInfo(),
                      QStringLiteral("api_name=save_advanced_set")});

        const QDate today = TClock::Instance().Now().date();
        const QString fmt = QStringLiteral("yyyy-MM-dd");
        QStringList form = {
            QStringLiteral("root=printBatch"),
            QStringLiteral("status=WAIT_SELLER_SEND_GOODS"),
            QStringLiteral("timeType=1"),
            QStringLiteral("taobaoIds=") + QString::number(shop.ID),
            QStringLiteral("startTime=") + today.addDays(-30).toString(fmt) +
                QStringLiteral(" 00:00:00"),
            QStringLiteral("endTime=") + today.toString(fmt) + QStringLiteral(" 23:59:59"),
            QStringLiteral("filterByTrade=false"),
            QStringLiteral("addrRule="),
            QStringLiteral("stockType="),
            QStringLiteral("pageNo=1"),
            QStringLiteral("pageSize=10"),
            QStringLiteral("random=") + QueryRandomText(),
        };
        for (const char* empty : KEmptyQueryMembers)
            form << QString::fromLatin1(empty) + u'=';
        form << QStringLiteral("customType=notUse") << QStringLiteral("flagValueStr=")
             << QStringLiteral("fuzzySearch=true") << QStringLiteral("partSearch=false")
             << QStringLiteral("api_name=get_trade_num");

        // A query or detail request the service does not answer with success
        // leaves the shop's waiting trades out: the seller is told.
        const auto giveUp = [this] { FOrdersIncomplete = true; };
        const THttpResponse q =
            client->Post(HostUrl(api + QStringLiteral("/trade/queryTrade")), form);
        if (q.StatusCode != 200)
            return giveUp();
        // The answers of a shop with thousands of parcels are large: read in one
        // pass where they are laid out plainly, through the document tree
        // otherwise.
        bool ok = false;
        QByteArray together;
        QString cacheKey;
        if (!IsUtf8Answer(q) ||
            !ReadTradeQueryAnswer(WithoutUtf8Bom(q.Body), ok, together, cacheKey))
            ReadTradeQueryRoot(ReadRoot(q), ok, together, cacheKey);
        if (!ok)
            return giveUp();
        if (together.isEmpty())
            return; // no waiting trades
        // The parcels' JSON text goes from its bytes into the form, as the
        // form of its text would carry it.
        const QByteArray detailForm =
            TNetHTTPClient::EncodeFormField(QStringLiteral("togetherIds"), together) + '&' +
            TNetHTTPClient::EncodeForm({QStringLiteral("randCacheKey=") + cacheKey,
                                        QStringLiteral("api_name=get_batch_trade_detail")});
        const THttpResponse d = client->Execute(
            QStringLiteral("POST"), HostUrl(api + QStringLiteral("/trade/getBatchTradeList")),
            detailForm, QStringLiteral("application/x-www-form-urlencoded"));
        if (d.StatusCode != 200)
            return giveUp();
        // Each record's package's trade ids, kept for the deliveries (the
        // service reports their outcomes by trade), and all its numbers (a
        // later fetch may list the package under any of them).
        const qsizetype first = ol.size();
        QList<QStringList> trades, numbers;
        if (!IsUtf8Answer(d) ||
            !ReadTradeDetailAnswer(WithoutUtf8Bom(d.Body), ok, ol, false, &trades, &numbers)) {
            const TJsonObject detail = ReadRoot(d);
            ok = Succeeded(detail, true);
            if (ok)
                ParseTaobaoTrades(detail, ol, &trades, &numbers);
        }
        if (!ok)
            return giveUp();
        // Two packages listed under one handle (without their ids, with the
        // same secrets) cannot be told apart: the trades of both stand for
        // each, so neither reads shipped before all of them did, and they
        // lend the ledger no numbers.
        QHash<QString, TPackage> fetched;
        QSet<QString> shared;
        for (qsizetype i = 0; i < trades.size() && first + i < ol.size(); ++i) {
            const QString handle = PackageKey(shop.Name, ol[first + i].shipment_id);
            const auto known = fetched.find(handle);
            if (known == fetched.end()) {
                fetched.insert(handle, {trades[i], numbers.value(i)});
                continue;
            }
            shared.insert(handle);
            for (const QString& t : trades[i])
                if (!known->Trades.contains(t))
                    known->Trades << t;
        }
        for (auto it = fetched.begin(); it != fetched.end(); ++it) {
            if (shared.contains(it.key()))
                it->Numbers.clear();
            FPackages.insert(it.key(), *it);
        }
    });
}

QStringList TTBShop_KDZS::PackageTrades(const QString& Shop, const QString& Handle) const {
    return FPackages.value(PackageKey(Shop, Handle)).Trades;
}

QStringList TTBShop_KDZS::PackageNumbers(const QString& Shop, const QString& Handle) const {
    return FPackages.value(PackageKey(Shop, Handle)).Numbers;
}
