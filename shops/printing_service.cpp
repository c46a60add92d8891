#include "printing_service.h"

#include "popup_page.h"
#include "http_client.h"
#include "json.h"
#include "json_scan.h"
#include "clock.h"
#include "format_settings.h"
#include "event_pump.h"
#include "string_list.h"
#include "text_codec.h"
#include "service_hosts.h"
#include "text_helpers.h"
#include "shop_requests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <stdexcept>

namespace {

const char* const KPati = "Hq7LmRbZ2eKsWd5TjNc8XuAo3GiYf6Vp";
// Waiting shipments come 200 to a page.
constexpr int KPageSize = 200;
// A later page that does not answer 200 is asked again this many times at
// most; then the fetch ends with what it has.
constexpr int KPageRetries = 3;
// Shipments confirmed before today's midnight minus this many days are not
// listed.
constexpr int KWindowDays = 95;

QString WebOrigin() {
    return ServiceOrigin(QStringLiteral("ddprint_web"));
}
QString ApiOrigin() {
    return ServiceOrigin(QStringLiteral("ddprint_api"));
}
QString AuthOrigin() {
    return ServiceOrigin(QStringLiteral("pdd_auth"));
}

QString Encoded(const QString& Text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

// "confirm_time" as a local date and time: year, month and day joined by "-"
// (the short date order of the sellers' systems), then optionally hours,
// minutes and seconds joined by ":" after one or more blanks. Anything else
// is not a date and time (EDateTimeError, in the seller's words). Gives the
// day; the window is whole days. Read without building lists: a fetch reads
// thousands of them.
QDate ConfirmDay(const QString& Text) {
    const QStringView t = QStringView(Text).trimmed();
    qsizetype i = 0;
    // Reads a run of 1 to 4 digits.
    const auto number = [&](int& out) {
        const qsizetype begin = i;
        out = 0;
        while (i < t.size() && i - begin < 4 && t[i] >= u'0' && t[i] <= u'9')
            out = out * 10 + (t[i++].unicode() - u'0');
        return i > begin;
    };
    const auto expect = [&](char16_t c) {
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    int v[6] = {0, 0, 0, 0, 0, 0};
    bool ok = number(v[0]) && expect(u'-') && number(v[1]) && expect(u'-') && number(v[2]);
    if (ok && i < t.size()) {
        ok = t[i] == u' ';
        while (i < t.size() && t[i] == u' ')
            ++i;
        ok = ok && number(v[3]) && expect(u':') && number(v[4]);
        if (ok && i < t.size())
            ok = expect(u':') && number(v[5]);
        ok = ok && i == t.size();
    }
    const QDate date(v[0], v[1], v[2]);
    if (!ok || !date.isValid() || !QTime::isValid(v[3], v[4], v[5]))
        throw EDateTimeError(QStringLiteral("付款时间"), Text);
    return date;
}

// The answer's JSON root object, read as every platform reads answers;
// raises EJsonError when the body is not a JSON object.
TJsonObject ParseAnswer(const THttpResponse& r) {
    const TJsonValue doc = ParseAnswerJson(r);
    if (!doc.isObject())
        throw EJsonError("应答不是JSON对象");
    return doc.toObject();
}

// The root member "code" of a UTF-8 JSON object text, read as a number the
// way the full reading does (0 when missing), without building a document:
// the order fetch asks for its next page as soon as the code of the last one
// is known and reads the shipments meanwhile. Only walks the root's members
// (strings and brackets are skipped whole); false when the text is not laid
// out as this walk expects (then the caller reads the whole text).
bool PeekRootCode(const QByteArray& Body, qint64& Code) {
    const char* p = Body.constData();
    const char* const e = p + Body.size();
    const auto blanks = [&] {
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    };
    // Skips a string at p (on its opening quote); Escaped tells whether it
    // held a backslash.
    const auto string = [&](bool& Escaped) {
        Escaped = false;
        for (++p; p < e && *p != '"'; ++p) {
            if (*p == '\\') {
                Escaped = true;
                if (++p == e)
                    return false;
            }
        }
        if (p == e)
            return false;
        ++p;
        return true;
    };
    const auto value = [&] {
        bool escaped = false;
        if (p < e && *p == '"')
            return string(escaped);
        if (p < e && (*p == '{' || *p == '[')) {
            int depth = 0;
            while (p < e) {
                if (*p == '"') {
                    if (!string(escaped))
                        return false;
                    continue;
                }
                if (*p == '{' || *p == '[') {
                    ++depth;
                } else if (*p == '}' || *p == ']') {
                    if (--depth == 0) {
                        ++p;
                        return true;
                    }
                }
                ++p;
            }
            return false;
        }
        const char* const start = p;
        while (p < e && *p != ',' && *p != '}' && *p != ' ' && *p != '\t' && *p != '\n' &&
               *p != '\r')
            ++p;
        return p > start;
    };
    blanks();
    if (p == e || *p != '{')
        return false;
    ++p;
    blanks();
    QByteArray code;
    if (p < e && *p == '}') {
        ++p;
    } else {
        for (;;) {
            blanks();
            if (p == e || *p != '"')
                return false;
            const char* const key = p + 1;
            bool escaped = false;
            if (!string(escaped) || escaped)
                return false;
            const bool isCode = p - 1 - key == 4 && std::memcmp(key, "code", 4) == 0;
            blanks();
            if (p == e || *p != ':')
                return false;
            ++p;
            blanks();
            const char* const start = p;
            if (!value())
                return false;
            if (isCode)
                code = QByteArray(start, p - start);
            blanks();
            if (p < e && *p == ',') {
                ++p;
                continue;
            }
            if (p < e && *p == '}') {
                ++p;
                break;
            }
            return false;
        }
    }
    blanks();
    if (p != e)
        return false;
    if (code.isNull()) {
        Code = 0;
        return true;
    }
    // The value itself is checked and read as the document reads it, so
    // that a number, a number in a text or anything else reads the same.
    TScan one(code.constData(), code.constData() + code.size());
    qint64 written = 0;
    if (!ScanInt(one, written) || !one.AtEnd())
        return false;
    Code = written;
    return true;
}

// The number of characters of the answer's text; bodies long enough to
// hold more than Limit characters in any encoding are not decoded for it.
qsizetype AnswerLength(const THttpResponse& r, qsizetype Limit) {
    if (r.Body.size() > 4 * Limit)
        return r.Body.size();
    return r.ContentAsString().size();
}

} // namespace

TPDDShop_DUODUO::TPDDShop_DUODUO() {
    ShopDB()->SetShoptype(spf_PDD_DDDD);
    ReadShipCodeResource();
    Fgetshipocde = false;
    FDecodesAddress = true;
}

TPDDShop_DUODUO::~TPDDShop_DUODUO() {
    CloseSignIns();
}

void TPDDShop_DUODUO::ReadShipCodeResource() {
    QFile f(QStringLiteral(":/EXPRESSID_DDDD"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("The courier table resource EXPRESSID_DDDD is missing");
    const QString text = DecodeText(f.readAll(), QStringLiteral("GBK"));
    const TJsonArray data = JsonArray(JsonParseObject(text), QStringLiteral("data"));
    for (const TJsonValue& v : data) {
        const TJsonObject o = v.toObject();
        const QString id = JsonText(o, QStringLiteral("shipping_id")).trimmed();
        bool ok = false;
        const qint64 n = id.toLongLong(&ok);
        FShipCodeList.insert(JsonText(o, QStringLiteral("shipping_name")), ok ? n : 0);
    }
}

QString TPDDShop_DUODUO::GetPati(const QString& cookie) const {
    Q_UNUSED(cookie);
    return QString::fromLatin1(KPati);
}

QString TPDDShop_DUODUO::AppendAccessToken(const QString& cookie) {
    QString token;
    for (const QString& item : SplitDelimitedText(cookie, u';')) {
        // An item without "=" has no name: it is not the pair looked for.
        const int eq = item.indexOf(u'=');
        if (eq >= 0 && item.left(eq).trimmed().compare(QLatin1String("express_flag"),
                                                       Qt::CaseInsensitive) == 0) {
            token = item.mid(eq + 1).trimmed();
            break;
        }
    }
    return cookie + QStringLiteral(";AccessToken=") + token;
}

QString TPDDShop_DUODUO::SignInUrl() {
    const QString appid = ServiceValue(QStringLiteral("ddprint_appid"));
    const QString merchant = AuthOrigin();
    return merchant + QStringLiteral("/login?redirectUrl=") + Encoded(merchant) +
           QStringLiteral("%2Fservice-market%2Fauth%3Fclient_id%3D") + appid +
           QStringLiteral("%26response_type%3Dcode%26state%3DloginANDloginAND") + appid +
           QStringLiteral("ANDpinduoduoAND%26redirect_uri%3D") + Encoded(WebOrigin()) +
           QStringLiteral("%2Foauth%2Fpinduoduo%2F");
}

bool TPDDShop_DUODUO::IsLandingUrl(const QString& sUrl) {
    return sUrl.startsWith(WebOrigin() + QStringLiteral("/#/index/"));
}

qint64 TPDDShop_DUODUO::ShipCodeOf(const QString& expname) const {
    QString name = expname;
    name.remove(QStringLiteral("快递"));
    return FShipCodeList.value(name, 0);
}

std::unique_ptr<TNetHTTPClient> TPDDShop_DUODUO::NewClient(const QString& cookie,
                                                           TRequestKind kind) const {
    const QString web = WebOrigin();
    auto c = NewShopHttpClient(cookie, web);
    const QString form = QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8");
    const QString lang6 = QStringLiteral("zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6");
    const QString lang8 = lang6 + QStringLiteral(",zh-TW;q=0.5,pl;q=0.4");
    TShopHeaders h;
    h.Accept = QStringLiteral("*/*");
    h.ContentType = form;
    h.AcceptEncoding = QStringLiteral("gzip, deflate, br");
    h.AcceptLanguage = lang6;
    h.Origin = web;
    h.Referer = web;
    h.SecFetchSite = QStringLiteral("same-site");
    h.SecFetchMode = QStringLiteral("cors");
    h.SecFetchDest = QStringLiteral("empty");
    bool get = true;
    switch (kind) {
    case TRequestKind::ShopList:
        h.AcceptLanguage = lang8;
        break;
    case TRequestKind::SignInCheck:
        h.Accept = QStringLiteral("application/json");
        h.ContentType = QStringLiteral("application/json; charset=utf-8");
        h.AcceptLanguage = QStringLiteral("zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7");
        h.Origin.clear();
        h.SecFetchSite.clear();
        h.SecFetchMode.clear();
        h.SecFetchDest.clear();
        break;
    case TRequestKind::Shipments:
        break;
    case TRequestKind::Decrypt:
        h.ContentType = QStringLiteral("application/json");
        h.Referer = web + u'/';
        h.AcceptLanguage = lang8;
        get = false;
        break;
    case TRequestKind::Deliver:
        get = false;
        break;
    case TRequestKind::Couriers:
        h.Referer = web + u'/';
        break;
    }
    // The GETs carry the Content-Type header too, as the service's own
    // pages send it; the client sends its ContentType with bodies only.
    if (get) {
        c->SetCustomHeader(QStringLiteral("Content-Type"), h.ContentType);
        h.ContentType.clear();
    }
    SetShopHeaders(*c, h);
    return c;
}

// ------------------------------------------------------------------ sign-in

void TPDDShop_DUODUO::LoginShop(const QString& spname) {
    try {
        TWkePopupPage* page = AddSignInPage();
        const auto loadEnd = [this](TObject* Sender, const QString& sUrl, wkeLoadingResult result) {
            doWebLoadEnd(Sender, sUrl, result);
        };
        const auto createView = [this](TObject* Sender, const QString& sUrl, wkeNavigationType type,
                                       PwkeWindowFeatures features, wkeWebView& wvw) {
            doWebCreateView(Sender, sUrl, type, features, wvw);
        };
        ShowPopupSignInPage(page, SignInUrl(),
                            spname.isEmpty() ? QStringLiteral("拼多多登录")
                                             : QStringLiteral("登录") + spname,
                            loadEnd, createView);
    } catch (...) {
        // The window may then not appear; nothing is reported.
    }
}

void TPDDShop_DUODUO::doWebCreateView(TObject* Sender, const QString& sUrl,
                                      wkeNavigationType navigationType,
                                      PwkeWindowFeatures windowFeatures, wkeWebView& wvw) {
    Q_UNUSED(Sender);
    Q_UNUSED(sUrl);
    Q_UNUSED(navigationType);
    Q_UNUSED(windowFeatures);
    wvw = nullptr;
}

void TPDDShop_DUODUO::doWebLoadEnd(TObject* Sender, const QString& sUrl,
                                   wkeLoadingResult loadresult) {
    Q_UNUSED(loadresult);
    if (!IsLandingUrl(sUrl))
        return;
    auto* page = dynamic_cast<TWkePopupPage*>(Sender);
    if (!MarkLanded(page))
        return;
    page->HidePage();
    // Let the page finish writing its cookies while the window stays alive.
    for (int i = 0; i < 6; ++i)
        PumpSleep(500);
    const QString cookie = AppendAccessToken(page->Cookie());
    StartSignInWorker([this, cookie] { RunSignIn(cookie); });
    page->ClosePage();
    MarkClosed(page);
}

void TPDDShop_DUODUO::RunSignIn(const QString& cookie) {
    try {
        LoadShops(cookie);
        QThread::msleep(100);
        doOnLogined();
    } catch (...) {
        // A network error or an unreadable answer ends the sign-in quietly:
        // the shops added so far stay, the shop list is not refreshed.
    }
}

void TPDDShop_DUODUO::LoadShops(const QString& ck) {
    const auto client = NewClient(ck, TRequestKind::ShopList);
    const QString api = ApiOrigin();
    const QString pati = GetPati(ck);
    const THttpResponse r = client->Get(api + QStringLiteral("/common/shops"));
    if (r.StatusCode != 200)
        return;
    const TJsonObject root = ParseAnswer(r);
    if (!JsonHas(root, QStringLiteral("data")) || JsonInt(root, QStringLiteral("code")) != 0)
        return;
    const TJsonArray list =
        JsonArray(JsonObject(JsonObject(root, QStringLiteral("data")), QStringLiteral("shop_list")),
                  QStringLiteral("pinduoduo"));
    for (const TJsonValue& v : list) {
        const TJsonObject e = v.toObject();
        TShopInfo shop;
        bool ok = false;
        const int id = JsonText(e, QStringLiteral("shop_id")).trimmed().toInt(&ok);
        shop.ID = ok ? id : 0;
        shop.Name = JsonText(e, QStringLiteral("shop_name"));
        shop.Cookie = ck;
        shop.Enabled = JsonInt(e, QStringLiteral("enabled")) == 1;
        shop.Selected = true;
        shop.RefId = 0;
        shop.refAddr.clear();
        const THttpResponse f = client->Get(
            api +
            QStringLiteral("/common/facility/list?pati=%1&shop_id=%2").arg(pati).arg(shop.ID));
        if (f.StatusCode == 200) {
            const TJsonObject fr = ParseAnswer(f);
            const TJsonArray data = fr.value(QStringLiteral("data")).toArray();
            if (JsonHas(fr, QStringLiteral("code")) && JsonInt(fr, QStringLiteral("code")) == 0 &&
                !data.isEmpty()) {
                const TJsonObject fa = data.at(0).toObject();
                shop.RefId = static_cast<int>(JsonInt(fa, QStringLiteral("facility_id")));
                QStringList parts;
                for (const char* m : {"province_name", "city_name", "district_name",
                                      "shipping_address", "sender_name", "sender_mobile"})
                    parts << StripSeparators(JsonText(fa, QString::fromLatin1(m)));
                shop.refAddr = parts.join(u' ');
            }
        }
        if (shop.ID != 0)
            ShopDB()->AddShop(shop);
    }
}

void TPDDShop_DUODUO::CheckEnableAll() {
    const QString api = ApiOrigin();
    // The list is held while an answer is awaited, not during the pause.
    CheckShopsByName(
        [&](int i, const TShopInfo& shop) {
            const auto client = NewClient(shop.Cookie, TRequestKind::SignInCheck);
            const THttpResponse r =
                client->Get(api + QStringLiteral("/single/shop/shipment/stat?pati=%1&shop_id=%2")
                                      .arg(GetPati(shop.Cookie))
                                      .arg(shop.ID));
            if (r.StatusCode == 200) {
                const TJsonObject root = ParseAnswer(r);
                ShopDB()->SetEnable(i, JsonHas(root, QStringLiteral("data")) &&
                                           JsonInt(root, QStringLiteral("code")) == 0);
            }
        },
        [] { QThread::msleep(100); });
}

// ------------------------------------------------------------------ orders

void TPDDShop_DUODUO::getOrderList(int Aindex, QList<TOrderInfo>& ol) {
    FOrdersIncomplete = false;
    const TShopInfo shop = getShopInfo(Aindex);
    const auto client = NewClient(shop.Cookie, TRequestKind::Shipments);
    const QString pati = GetPati(shop.Cookie);
    const QString base =
        ApiOrigin() +
        QStringLiteral(
            "/single/shipments/get?real_page_no=0&page_no=%1&page_size=200&platform_order_sns="
            "&tracking_number=&mobile=&province_id=&city_id=&district_id=&shipping_id="
            "&shipment_status=WAIT_SHIP&status=CONFIRM&is_print_tracking=&goods_id=&sku_list="
            "&is_note=all&note_search=&is_only_show_can_merge=0&start_time=&end_time="
            "&goods_amount=&pay_amount=&goods_number=&thermal_type=&is_add_price_sf="
            "&user_flag_id=&order_by_column=&order_desc=&detail_address=&receive_name="
            "&pati=%2&shop_id=%3");
    // Reading the shipments of a page out of its answer runs on a helper
    // thread while the next page is asked for; the pages' orders are appended
    // in page order. Page n has been read before page n + 2 is asked for, so
    // a page whose reading fails lets at most one more request go out.
    const QDate from = WindowStart();
    struct TPageRead {
        QList<TOrderInfo> Orders;
        std::exception_ptr Error;
    };
    std::deque<std::future<TPageRead>> reading;
    std::exception_ptr failed;
    // Appends the pages read so far, waiting until at most Keep pages are
    // still being read; stops at a failed page, keeping the orders read from
    // it before the failure.
    const auto collect = [&](size_t Keep) {
        while (!reading.empty() && !failed &&
               (reading.size() > Keep ||
                reading.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
            TPageRead page = reading.front().get();
            reading.pop_front();
            ol.append(std::move(page.Orders));
            failed = page.Error;
        }
    };
    const auto finish = [&] {
        collect(0);
        // After a failed page the pages behind it are not used.
        for (auto& f : reading)
            f.wait();
        reading.clear();
    };
    qint64 pages = 0;
    int n = 0;
    int retries = 0;
    try {
        do {
            collect(1);
            if (failed)
                break;
            const THttpResponse r = client->Get(base.arg(n).arg(pati).arg(shop.ID));
            if (r.StatusCode != 200) {
                if (n == 0 || retries >= KPageRetries) {
                    // The pages from here on are given up: the seller is
                    // told that this shop's list is not whole.
                    FOrdersIncomplete = true;
                    break;
                }
                ++retries;
                continue;
            }
            retries = 0;
            // The first page is read here (its total counts the pages);
            // later ones only as far as their code, unless their layout
            // needs the whole reading.
            const bool utf8 = IsUtf8Answer(r);
            qint64 code = 0;
            TJsonObject root;
            const bool parsed = pages == 0 || !utf8 || !PeekRootCode(r.Body, code);
            if (parsed) {
                root = ParseAnswer(r);
                code = JsonInt(root, QStringLiteral("code"));
            } else if (code != 0) {
                // The walk does not check the values it skips: a page that
                // ends the fetch must be JSON as a whole, or the fetch fails.
                code = JsonInt(ParseAnswer(r), QStringLiteral("code"));
            }
            if (code != 0) {
                // A refusal (signed out, say) ends the fetch as well, with
                // this page and the ones after it missing.
                FOrdersIncomplete = true;
                break;
            }
            if (pages == 0) {
                const qint64 total = JsonInt(root.value(QStringLiteral("data")).toObject(),
                                             QStringLiteral("total_num"));
                pages = total / KPageSize + (total % KPageSize > 0 ? 1 : 0);
                // A bogus total must not start a walk that never ends.
                CheckOrderPages(pages);
            }
            // An answer of 10 characters or fewer lists nothing.
            if (AnswerLength(r, 10) > 10)
                reading.push_back(std::async(std::launch::async, [root = std::move(root), parsed,
                                                                  body = r.Body, from]() mutable {
                    TPageRead page;
                    try {
                        // The document is made and freed on this thread.
                        const TJsonObject answer =
                            parsed ? std::move(root) : JsonParseObjectUtf8(WithoutUtf8Bom(body));
                        ReadShipments(answer, from, page.Orders);
                    } catch (...) {
                        page.Error = std::current_exception();
                    }
                    return page;
                }));
            ++n;
            if (n < 5 && OnShowLog)
                OnShowLog(this, QStringLiteral("正在获取第%1页").arg(n));
        } while (n < pages);
    } catch (...) {
        finish();
        // A page read before the failed request failed first: its error is
        // the one the fetch ends with, as when pages were read in turn.
        if (failed)
            std::rethrow_exception(failed);
        throw;
    }
    finish();
    if (failed)
        std::rethrow_exception(failed);
}

void TPDDShop_DUODUO::ParseShipmentList(const QString& text, QList<TOrderInfo>& ol) const {
    if (text.size() <= 10)
        return;
    ReadShipments(JsonParseObject(text), WindowStart(), ol);
}

QDate TPDDShop_DUODUO::WindowStart() {
    return TClock::Instance().Now().date().addDays(-KWindowDays);
}

void TPDDShop_DUODUO::ReadShipments(const TJsonObject& root, const QDate& from,
                                    QList<TOrderInfo>& ol) {
    const TJsonArray list =
        JsonArray(JsonObject(root, QStringLiteral("data")), QStringLiteral("shipment_list"));
    // A moment lies before the first midnight of the window exactly when its
    // day does.
    for (const TJsonValue& v : list) {
        const TJsonObject e = v.toObject();
        const auto text = [&e](const char* name) {
            return JsonText(e.value(QLatin1StringView(name)));
        };
        const QString confirm = text("confirm_time");
        if (ConfirmDay(confirm) < from)
            continue;
        TOrderInfo o;
        o.Name = text("goods_name");
        o.goodsID = JsonInt(e.value(QLatin1StringView("goods_id")));
        o.ordersn = text("platform_order_sns");
        o.rec_name = text("receive_name");
        o.rec_province = text("province_name");
        o.rec_district = text("district_name");
        o.rec_city = text("city_name");
        o.rec_Addrs = text("shipping_address");
        o.rec_tel = text("mobile");
        o.paytime = confirm;
        o.buymemo = text("seller_note");
        o.shipment_id = text("shipment_id");
        o.order_amount = text("pay_amount");
        o.goods_amount = text("goods_amount");
        ol.append(std::move(o));
    }
}

// ------------------------------------------------------------------ receiver

TAddrInfo TPDDShop_DUODUO::DecodeReciever(const QString& shopname, const QString& ordersn,
                                          const QString& hid) {
    TAddrInfo addr;
    // Found and read under one hold of the list: a sign-in re-adding its
    // shops meanwhile cannot hand us another shop's cookies.
    const TShopInfo shop = ShopByName(shopname);
    // Written by hand: the members go in this order, which a JSON object
    // of Qt would sort, and the shop id as a whole number.
    const auto jsonText = [](const QString& Text) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    };
    const QString body = QStringLiteral("{\"shipment_id\":%1,\"order_shop_id\":%2,\"shop_id\":%2,"
                                        "\"platform_order_sn\":%3}")
                             .arg(jsonText(hid), QString::number(shop.ID), jsonText(ordersn));
    try {
        const auto client = NewClient(shop.Cookie, TRequestKind::Decrypt);
        const QString api = ApiOrigin() + QStringLiteral("/pdd/control/decrypt/v1/");
        const auto ask = [&](const char* path, const char* member, QString& field, int pause) {
            const THttpResponse r = client->PostJson(api + QString::fromLatin1(path), body);
            if (r.StatusCode == 200) {
                const TJsonObject root = ParseAnswer(r);
                if (JsonHas(root, QStringLiteral("order_info")) &&
                    JsonInt(root, QStringLiteral("code")) == 0)
                    field = JsonText(root.value(QStringLiteral("order_info")).toObject(),
                                     QString::fromLatin1(member));
            }
            PumpSleep(pause);
        };
        ask("receiverName", "receiver_name", addr.Name, 100);
        ask("receiverPhone", "receiver_phone", addr.Tel, 100);
        ask("receiverAddress", "receiver_address", addr.Addrs, 400);
    } catch (...) {
        // Fields read so far stay; the others stay empty.
    }
    return addr;
}

// ------------------------------------------------------------------ shipping

void TPDDShop_DUODUO::LoadShipCodes(const QString& cookie) {
    const auto client = NewClient(cookie, TRequestKind::Couriers);
    const THttpResponse r =
        client->Get(ApiOrigin() + QStringLiteral("/shipping/setting/unAdd/list"));
    if (r.StatusCode != 200)
        return;
    const TJsonArray data = JsonArray(ParseAnswer(r), QStringLiteral("data"));
    for (const TJsonValue& v : data) {
        const TJsonObject e = v.toObject();
        const QString name = JsonText(e, QStringLiteral("shipping_name"));
        if (!FShipCodeList.contains(name))
            FShipCodeList.insert(name, JsonInt(e, QStringLiteral("shipping_id")));
    }
}

void TPDDShop_DUODUO::Deliver(int Aindex, const TDeliverInfo& kdinfo, TResultInfo& res) {
    res.success = false;
    res.msg = QStringLiteral("发货失败");
    res.strcode = kdinfo.ordersn;
    const TShopInfo shop = getShopInfo(Aindex);
    if (!Fgetshipocde) {
        // The service's own list, once per manager; its failure leaves here.
        LoadShipCodes(shop.Cookie);
        if (!FShipCodeList.isEmpty())
            Fgetshipocde = true;
    }
    const QString shippingId = QString::number(ShipCodeOf(kdinfo.expname));
    const QString pati = GetPati(shop.Cookie);
    const QString shopId = QString::number(shop.ID);
    const QString api = ApiOrigin();
    const auto client = NewClient(shop.Cookie, TRequestKind::Deliver);
    // Both requests act on the shipment: each reaches the service once.
    client->SendOnce = true;
    bool shippingOut = false;
    try {
        const THttpResponse r =
            client->Post(api + QStringLiteral("/single/shipments/trackingnumber/normal"),
                         {QStringLiteral("shipment_list[0][shipment_id]=") + kdinfo.msg,
                          QStringLiteral("shipment_list[0][tracking_number]=") + kdinfo.expnum,
                          QStringLiteral("shipping_id=") + shippingId,
                          QStringLiteral("pati=") + pati, QStringLiteral("shop_id=") + shopId});
        TJsonObject root;
        if (r.StatusCode == 200)
            root = ParseAnswer(r);
        if (r.StatusCode != 200 || !JsonHas(root, QStringLiteral("code"))) {
            res.msg = QStringLiteral("设置快递及单号错误");
            return;
        }
        if (JsonInt(root, QStringLiteral("code")) != 0) {
            res.msg = JsonText(root, QStringLiteral("msg"));
            return;
        }
        shippingOut = true;
        const THttpResponse s =
            client->Post(api + QStringLiteral("/single/shipments/shippingOut"),
                         {QStringLiteral("shipment_list[0][shipment_id]=") + kdinfo.msg,
                          QStringLiteral("shipping_id=") + shippingId,
                          QStringLiteral("pati=") + pati, QStringLiteral("shop_id=") + shopId});
        // The ship-out answer counts whatever its status.
        const TJsonObject out = ParseAnswer(s);
        if (!JsonHas(out, QStringLiteral("code")))
            return;
        if (JsonInt(out, QStringLiteral("code")) == 0) {
            res.success = true;
            res.msg = QStringLiteral("发货成功");
            return;
        }
        const TJsonArray data = out.value(QStringLiteral("data")).toArray();
        if (!data.isEmpty())
            res.msg = JsonText(data.at(0).toObject(), QStringLiteral("error_msg"));
    } catch (const std::exception& e) {
        // A lost tracking-number request leaves the order unshipped; a lost
        // ship-out may have shipped it.
        res.msg = shippingOut ? ShipFaultText(e) : QStringLiteral("网络故障");
    }
}

void TPDDShop_DUODUO::BeginDeliver() {
    TShopManagerBase::BeginDeliver();
}

void TPDDShop_DUODUO::EndDeliver() {
    TShopManagerBase::EndDeliver();
}
