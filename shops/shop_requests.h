// The common core of every request a shop-platform class sends to its
// service: a fresh HTTP client with a browser's identity, the shop's stored
// cookie text replayed into it, the headers a browser would send, and the
// answer read as text and as a JSON document.
//
//   auto client = NewShopHttpClient(shop.Cookie, webOrigin);
//   SetShopHeaders(*client, {.Accept = ..., .Origin = ..., .Referer = ...});
//   const TShopAnswer a = ShopPostJson(*client, apiUrl, body);
//   const TJsonObject root = a.Root(); // EJsonError when not JSON
//
// One client serves one operation (one sign-in check, one order fetch with
// all its pages, one delivery, one shop-list load) and is freed after it;
// the unique_ptr frees it also when an error leaves the operation. A client
// belongs to one thread. The JSON members are read with the JSON layer (json.h)
// (JsonInt, JsonText, JsonBool, JsonObject, JsonArray, JsonHas).
#pragma once

#include "http_client.h"
#include "json.h"
#include "text_codec.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

// The user agent of every shop request and of the sign-in web views of all
// three platforms, with its leading space.
QString ShopUserAgent();

// Replays a cookie text (the cookie header form a web view returns, perhaps
// with pairs of our own appended) into Client's cookie manager as cookies
// that the server at Url had set: each pair becomes a cookie for
// "." + the host of Url, path "/", not secure, no expiry. The items split
// as a delimited list with ";" does (a blank ends an item, a double-quoted
// run is one item with its quotes removed); each item is split at commas
// outside double quotes into "Set-Cookie" values. A cookie of the same name,
// domain and path replaces the held one. Odd texts raise nothing. The client
// sends every cookie it holds to every host it talks to.
void SetHttpCookies(TNetHTTPClient& Client, const QString& Cookies, const QString& Url);

// Steps 1 to 3 of every shop request: a new client with ShopUserAgent() and
// Cookies replayed for Url (none when Cookies is empty).
std::unique_ptr<TNetHTTPClient> NewShopHttpClient(const QString& Cookies, const QString& Url);

// The headers a platform lists for its requests; empty ones are not sent.
struct TShopHeaders {
    QString Accept;
    QString ContentType;
    QString AcceptEncoding; // "gzip, deflate, br" wherever it is sent
    QString AcceptLanguage;
    QString Origin;
    QString Referer;
    QString SecFetchSite;
    QString SecFetchMode;
    QString SecFetchDest;
};

// Sets Accept, Content-Type, Accept-Encoding and Accept-Language on the
// client and Origin, Referer, "Sec-Fetch-Site", "Sec-Fetch-Mode" and
// "Sec-Fetch-Dest" as custom headers; a field left empty leaves that header
// as it was.
void SetShopHeaders(TNetHTTPClient& Client, const TShopHeaders& Headers);

// A service's answer: the status, the body decoded by its character set and,
// when the body is JSON (an object or array), its document.
struct TShopAnswer {
    int StatusCode = 0;
    QString Text;
    TJsonValue Json; // no value when the body is not JSON

    bool IsJson() const { return !Json.isUndefined(); }
    // The root object; raises EJsonError when the body was not a JSON object.
    TJsonObject Root() const;
};

// Reads a response the way every platform does.
TShopAnswer ReadShopAnswer(const THttpResponse& Response);

// The answer's body is UTF-8 (no other character set named). Such a body
// is read from its bytes once its leading byte-order mark is dropped
// (WithoutUtf8Bom).
bool IsUtf8Answer(const THttpResponse& Response);
// The answer's JSON document, read the one way every platform reads it: a
// UTF-8 body from its own bytes (a leading byte-order mark dropped as its
// decoding drops it; bytes that are not UTF-8 are no JSON), another body
// from its decoded text. Raises EJsonError when it is not a JSON object or
// array.
TJsonValue ParseAnswerJson(const THttpResponse& Response);
// The same when the body's decoded text (Response.ContentAsString()) is at
// hand already: a body in another character set is read from Text instead
// of being decoded again (a UTF-8 body is still read from its bytes, and
// Text may then be left empty).
TJsonValue ParseAnswerJson(const THttpResponse& Response, const QString& Text);

// Step 5 and 6: send and read. Transport failures raise
// ENetHTTPClientException; a body that is not JSON does not raise here.
TShopAnswer ShopGet(TNetHTTPClient& Client, const QString& Url);
// A JSON text as UTF-8 with a JSON content type (the client's ContentType
// when set, "application/json" otherwise).
TShopAnswer ShopPostJson(TNetHTTPClient& Client, const QString& Url, const QString& Json);
// "name=value" lines sent URL-encoded (a line without a name before its "="
// is left out), as "application/x-www-form-urlencoded" unless the client's
// ContentType names another type.
TShopAnswer ShopPostForm(TNetHTTPClient& Client, const QString& Url, const QStringList& FormLines);

// The most pages an order fetch asks for, far beyond any real shop: a page
// count taken from a service's total above it is no count to walk.
constexpr qint64 KMaxOrderPages = 10000;
// Raises std::runtime_error with the seller's text
// "订单页数异常（<Pages>页），已停止获取" when Pages is above KMaxOrderPages.
void CheckOrderPages(qint64 Pages);

// "网络故障（发货结果未知，请到店铺后台核对）": the text of an order whose
// shipping request left but whose answer did not come back whole; the
// service may have shipped it.
QString ShipOutcomeUnknownText();
// The result text of a request that ships an order and failed without a
// usable answer: "网络故障" when the request never reached the service, else
// ShipOutcomeUnknownText().
QString ShipFaultText(const std::exception& E);
