#include "merchant_backoffice.h"

#include "clock.h"
#include "encode_decode.h"
#include "event_pump.h"
#include "http_client.h"
#include "json.h"
#include "popup_page.h"
#include "service_hosts.h"
#include "shop_requests.h"
#include "string_list.h"
#include "text_helpers.h"
#include "work_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

namespace {

const char* const KLanguage = "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7";
// How long a token waits for the token page to finish loading.
constexpr int KTokenPageWaitMs = 15000;

// A successful answer's root object; nothing when the body is not a JSON
// object.
bool ReadRoot(const TShopAnswer& Answer, TJsonObject& Root) {
    if (!Answer.IsJson() || !Answer.Json.isObject())
        return false;
    Root = Answer.Json.toObject();
    return true;
}

} // namespace

TPDDShop_MAIN::TPDDShop_MAIN() {
    ShopDB()->SetShoptype(spf_PDD_MAIN);
    FDecodesAddress = true;
    InitJsPage();
}

TPDDShop_MAIN::~TPDDShop_MAIN() {
    CloseSignIns();
    if (FPddWeb)
        FPddWeb->ClosePage();
}

// ------------------------------------------------------------------ addresses

QString TPDDShop_MAIN::Origin() {
    return ServiceOrigin(QStringLiteral("pdd_mms"));
}

QString TPDDShop_MAIN::HomeUrl() {
    return Origin() + QStringLiteral("/home/");
}

QString TPDDShop_MAIN::LoginUrl() {
    return Origin() + QStringLiteral("/login/?redirectUrl=") +
           QString::fromLatin1(QUrl::toPercentEncoding(HomeUrl()));
}

bool TPDDShop_MAIN::IsLoginUrl(const QString& sUrl) {
    return sUrl == LoginUrl();
}

bool TPDDShop_MAIN::IsHomeUrl(const QString& sUrl) {
    return sUrl == HomeUrl();
}

QString TPDDShop_MAIN::CookieValue(const QString& ck, const QString& Name) {
    for (const QString& item : SplitDelimitedText(ck, u';')) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq >= 0 && item.left(eq) == Name)
            return item.mid(eq + 1);
    }
    return {};
}

QString TPDDShop_MAIN::JsonString(const QString& Text) {
    // A one-element array written compactly is "[" + the literal + "]".
    const QByteArray a = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// ------------------------------------------------------------------ token

void TPDDShop_MAIN::InitJsPage() {
    QFile res(QStringLiteral(":/JS_ANTICONTENT"));
    if (!res.open(QIODevice::ReadOnly))
        throw std::runtime_error("The token script resource JS_ANTICONTENT is missing");
    QByteArray script;
    LoadScrambledResource(res.readAll(), script);
    const QString page = QStringLiteral("<html><head></head><body><p>hello</p><script>") +
                         QString::fromUtf8(script) + QStringLiteral("</script></body></html>");
    FPddWeb = std::make_unique<TWkePopupPage>(nullptr);
    try {
        FPddWeb->SetUserAgent(ShopUserAgent());
        FPddWeb->SetHeadless(true);
        FPddWeb->OnLoadEnd = [this](TObject*, const QString&, wkeLoadingResult) {
            FTokenPageLoaded = true;
        };
        FPddWeb->ShowWebPage();
        FPddWeb->LoadHtml(page);
    } catch (...) {
        // The page stays without its script: tokens are then empty.
    }
}

void TPDDShop_MAIN::WaitForTokenPage() {
    if (FTokenPageLoaded)
        return;
    const QDeadlineTimer deadline(KTokenPageWaitMs);
    while (!FTokenPageLoaded && !deadline.hasExpired())
        PumpSleep(20);
}

QString TPDDShop_MAIN::AntiContent(const QString& ck, const QString& url) {
    if (!FPddWeb)
        return {};
    const QString nanoFp = CookieValue(ck, QStringLiteral("_nano_fp"));
    const QString apiUid = CookieValue(ck, QStringLiteral("api_uid"));
    WaitForTokenPage();
    // Every value goes in as a string literal: a quote, backslash or line
    // break in a cookie or address can neither break nor change the script.
    const QString js = QStringLiteral("return pdd_jiemi(%1,%2,%3);alert(\"xx\");")
                           .arg(JsonString(url), JsonString(nanoFp), JsonString(apiUid));
    try {
        return FPddWeb->GetJsTextResult(js);
    } catch (...) {
        return {};
    }
}

// ------------------------------------------------------------------ sign-in

QString TPDDShop_MAIN::NewCookieFolder() {
    const QString base = GetCookiesDir();
    QDir().mkpath(base);
    // Creating the folder is what claims the name: two sign-ins (of this
    // program or of another one) can never both create the same folder.
    qint64 seconds = LocalWallClockUnixSeconds();
    for (int i = 0; i < 1000; ++i, ++seconds) {
        const QString folder = base + QString::number(seconds);
        if (QDir().mkdir(folder))
            return folder;
        if (!QFileInfo::exists(folder))
            break; // not taken, but cannot be made
    }
    throw std::runtime_error("No cookie folder can be created in " + base.toStdString());
}

void TPDDShop_MAIN::LoginShop(const QString& spname) {
    TWkePopupPage* page = AddSignInPage();
    try {
        page->SetUserAgent(ShopUserAgent());
        page->SetHeadless(false);
        // Each sign-in gets a cookie jar of its own, in a folder made for it:
        // no earlier jar can be in it.
        const QString folder = NewCookieFolder();
        FLastCookieFolder = folder;
        page->SetCookiePath(folder);
        page->SetLocalStoragePath(folder);
        page->OnLoadEnd = [this](TObject* Sender, const QString& sUrl, wkeLoadingResult result) {
            doWebLoadEnd(Sender, sUrl, result);
        };
        page->ShowWebPage();
        page->LoadUrl(LoginUrl());
        page->SetCaption(spname.isEmpty() ? QStringLiteral("拼多多登录")
                                          : QStringLiteral("登录") + spname);
        const TRect area = TWkeWebCore::ScreenWorkArea();
        page->PlaceWindow((area.Width() - 1000) / 2, (area.Height() - 500) / 2, 1000, 600, true);
    } catch (...) {
        // The page stays as far as it got; the seller may close it.
    }
}

void TPDDShop_MAIN::doWebLoadEnd(TObject* Sender, const QString& sUrl,
                                 wkeLoadingResult loadresult) {
    Q_UNUSED(loadresult);
    auto* page = dynamic_cast<TWkePopupPage*>(Sender);
    if (!page)
        return;
    if (IsLoginUrl(sUrl))
        page->ExecuteJavascript(QStringLiteral("scrollBy(835,220);"));
    if (!IsHomeUrl(sUrl))
        return;
    if (!MarkLanded(page))
        return;
    page->HidePage();
    QString ck = page->Cookie();
    // Let the page finish writing its cookies while the window stays alive;
    // the later reading wins.
    for (int i = 0; i < 6; ++i)
        PumpSleep(500);
    ck = page->Cookie();
    ShowLog(ck);
    StartSignInWorker([this, ck] { RunSignIn(ck); });
    page->ClosePage();
    MarkClosed(page);
}

void TPDDShop_MAIN::RunSignIn(const QString& ck) {
    try {
        LoadShops(ck);
        doOnLogined();
    } catch (...) {
        // A transport error ends the sign-in without a shop and without the
        // event.
    }
}

void TPDDShop_MAIN::LoadShops(const QString& ck) {
    const QString origin = Origin();
    const auto client = NewShopHttpClient(ck, origin);
    TShopHeaders h;
    h.Accept = QStringLiteral("application/json, text/javascript, */*; q=0.01");
    h.ContentType = QStringLiteral("application/json; charset=utf-8");
    h.AcceptEncoding = QStringLiteral("gzip, deflate, br");
    h.AcceptLanguage = QString::fromLatin1(KLanguage);
    h.Referer = origin + QStringLiteral("/order.html");
    h.Origin = origin;
    SetShopHeaders(*client, h);

    const TShopAnswer info =
        ShopPostJson(*client, origin + QStringLiteral("/janus/api/userinfo"), QString());
    TJsonObject root;
    if (info.StatusCode != 200 || !ReadRoot(info, root) ||
        !JsonBool(root, QStringLiteral("success")))
        return;
    TShopInfo shop;
    shop.ID = 0;
    shop.Name = JsonText(
        root.value(QStringLiteral("result")).toObject().value(QStringLiteral("mall")).toObject(),
        QStringLiteral("mall_name"));
    // An answer without the shop's name names no shop.
    if (shop.Name.isEmpty())
        return;
    shop.Cookie = ck;
    shop.Enabled = true;
    shop.Selected = true;

    const TShopAnswer refund =
        ShopPostJson(*client, origin + QStringLiteral("/earth/api/refundAddress/list"), QString());
    TJsonObject rroot;
    // A refund answer that is not JSON counts as no address: the shop is
    // added all the same.
    if (refund.StatusCode == 200 && ReadRoot(refund, rroot) &&
        JsonBool(rroot, QStringLiteral("success"))) {
        const TJsonArray list = rroot.value(QStringLiteral("result")).toArray();
        if (!list.isEmpty()) {
            const TJsonObject a = list.at(0).toObject();
            shop.RefId = static_cast<int>(JsonInt(a, QStringLiteral("id")));
            QStringList parts;
            for (const char* m : {"provinceName", "cityName", "districtName", "refundAddress",
                                  "refundName", "refundPhone"})
                parts << StripSeparators(JsonText(a, QString::fromLatin1(m)));
            shop.refAddr = parts.join(u' ');
        }
    }
    ShopDB()->AddShop(shop);
}

void TPDDShop_MAIN::CheckEnableAll() {
    const QString origin = Origin();
    // The list is held while an answer is awaited, not during the pause.
    CheckShopsByName(
        [&](int i, const TShopInfo& shop) {
            const auto client = NewShopHttpClient(shop.Cookie, origin);
            TShopHeaders h;
            h.Accept = QStringLiteral("application/json");
            h.AcceptEncoding = QStringLiteral("gzip, deflate, br");
            h.AcceptLanguage = QString::fromLatin1(KLanguage);
            h.Referer = origin + QStringLiteral("/order.html");
            SetShopHeaders(*client, h);
            // The GET carries the content type too, as the back office's own
            // pages send it; the client sends its ContentType with bodies only.
            client->SetCustomHeader(QStringLiteral("Content-Type"),
                                    QStringLiteral("application/json; charset=utf-8"));
            const TShopAnswer a =
                ShopGet(*client, origin + QStringLiteral("/janus/api/checkLogin"));
            TJsonObject root;
            if (a.StatusCode == 200 && ReadRoot(a, root) &&
                JsonHas(root, QStringLiteral("success")) &&
                JsonBool(root, QStringLiteral("success")))
                ShopDB()->SetEnable(i, JsonBool(root.value(QStringLiteral("result")).toObject(),
                                                QStringLiteral("login")));
        },
        [] { PumpSleep(100); });
}

void TPDDShop_MAIN::BeginDeliver() {
    TShopManagerBase::BeginDeliver();
}

void TPDDShop_MAIN::EndDeliver() {
    TShopManagerBase::EndDeliver();
}
