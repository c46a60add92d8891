/*
 * Builds and drives the HTTP clients that shop requests use. NewShopHttpClient gives a client the
 * browser user agent and replays cookie text into its cookie manager, and SetShopHeaders copies
 * only the non-empty header fields onto it. The Shop* senders pass each response to
 * ReadShopAnswer, which keeps the status, the decoded text and, when parsing succeeds, a JSON
 * value. UTF-8 bodies are parsed from their bytes with the byte-order mark stripped; other bodies
 * are parsed from their decoded text.
 */
#include "shop_requests.h"

#include "string_list.h"

#include <QUrl>
#include <stdexcept>

QString ShopUserAgent() {
    return QStringLiteral(" Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                          "like Gecko) Chrome/86.0.4240.111 Safari/537.36 Edg/86.0.622.56");
}

namespace {

// Splits Item at commas that are not inside double quotes.
QStringList SplitAtCommas(const QString& Item) {
    // Quotes only toggle the state and stay in the pieces: a=1,b="x,y" gives "a=1" and b="x,y". A
    // trailing comma yields an empty last piece, and an empty Item yields one empty piece.
    QStringList pieces;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Item.size(); ++i) {
        if (Item[i] == u'"')
            quoted = !quoted;
        else if (Item[i] == u',' && !quoted) {
            pieces << Item.mid(start, i - start);
            start = i + 1;
        }
    }
    pieces << Item.mid(start);
    return pieces;
}

} // namespace

void SetHttpCookies(TNetHTTPClient& Client, const QString& Cookies, const QString& Url) {
    TCookieManager* manager = Client.CookieManager();
    // Without a cookie manager, or with empty cookie text, nothing is added and nothing is raised.
    if (!manager || Cookies.isEmpty())
        return;
    const QUrl address = Url.isEmpty() ? QUrl() : QUrl(Url);
    for (const QString& item : SplitDelimitedText(Cookies, u';', u'"')) {
        for (const QString& piece : SplitAtCommas(item)) {
            // Pieces without a name are kept but never sent (the cookie
            // manager leaves unnamed cookies out of the header).
            manager->AddServerCookie(piece, address);
        }
    }
}

std::unique_ptr<TNetHTTPClient> NewShopHttpClient(const QString& Cookies, const QString& Url) {
    auto client = std::make_unique<TNetHTTPClient>();
    client->UserAgent = ShopUserAgent();
    SetHttpCookies(*client, Cookies, Url);
    return client;
}

void SetShopHeaders(TNetHTTPClient& Client, const TShopHeaders& Headers) {
    if (!Headers.Accept.isEmpty())
        Client.Accept = Headers.Accept;
    if (!Headers.ContentType.isEmpty())
        Client.ContentType = Headers.ContentType;
    if (!Headers.AcceptEncoding.isEmpty())
        Client.AcceptEncoding = Headers.AcceptEncoding;
    if (!Headers.AcceptLanguage.isEmpty())
        Client.AcceptLanguage = Headers.AcceptLanguage;
    // The entries hold references into Headers, so this table is valid only for the duration of
    // this call.
    const struct {
        const char* Name;
        const QString& Value;
    } custom[] = {{"Origin", Headers.Origin},
                  {"Referer", Headers.Referer},
                  {"Sec-Fetch-Site", Headers.SecFetchSite},
                  {"Sec-Fetch-Mode", Headers.SecFetchMode},
                  {"Sec-Fetch-Dest", Headers.SecFetchDest}};
    for (const auto& h : custom) {
        if (!h.Value.isEmpty())
            Client.SetCustomHeader(QString::fromLatin1(h.Name), h.Value);
    }
}

TJsonObject TShopAnswer::Root() const {
    if (Json.isUndefined())
        throw EJsonError("应答不是JSON");
    if (!Json.isObject())
        throw EJsonError("应答不是JSON对象");
    return Json.toObject();
}

bool IsUtf8Answer(const THttpResponse& Response) {
    return IsUtf8Charset(Response.Charset);
}

TJsonValue ParseAnswerJson(const THttpResponse& Response, const QString& Text) {
    // Text is ignored for UTF-8 bodies, which is why the one-argument overload skips decoding for
    // them and passes an empty string.
    return IsUtf8Answer(Response) ? JsonParseUtf8(WithoutUtf8Bom(Response.Body)) : JsonParse(Text);
}

TJsonValue ParseAnswerJson(const THttpResponse& Response) {
    return ParseAnswerJson(Response,
                           IsUtf8Answer(Response) ? QString() : Response.ContentAsString());
}

TShopAnswer ReadShopAnswer(const THttpResponse& Response) {
    TShopAnswer a;
    a.StatusCode = Response.StatusCode;
    a.Text = Response.ContentAsString();
    try {
        a.Json = ParseAnswerJson(Response, a.Text);
    } catch (const EJsonError&) {
        a.Json = TJsonValue();
    }
    return a;
}

TShopAnswer ShopGet(TNetHTTPClient& Client, const QString& Url) {
    return ReadShopAnswer(Client.Get(Url));
}

TShopAnswer ShopPostJson(TNetHTTPClient& Client, const QString& Url, const QString& Json) {
    return ReadShopAnswer(Client.PostJson(Url, Json));
}

TShopAnswer ShopPostForm(TNetHTTPClient& Client, const QString& Url, const QStringList& FormLines) {
    return ReadShopAnswer(Client.Post(Url, FormLines));
}

void CheckOrderPages(qint64 Pages) {
    // Exactly KMaxOrderPages pages still passes; only a larger count raises.
    if (Pages > KMaxOrderPages)
        throw std::runtime_error(
            QStringLiteral("订单页数异常（%1页），已停止获取").arg(Pages).toStdString());
}

QString ShipOutcomeUnknownText() {
    return QStringLiteral("网络故障（发货结果未知，请到店铺后台核对）");
}

QString ShipFaultText(const std::exception& E) {
    return FaultText(E, ShipOutcomeUnknownText());
}
