#include "giftsite_client.h"

#include "encode_decode.h"
#include "clock.h"
#include "http_client.h"
#include "json.h"
#include "parcel_text.h"
#include "string_list.h"

#include <exception>

namespace {

const QString KUserUrl = QStringLiteral("http://%s/api/ruanjian/user");
const QString KListUrl = QStringLiteral("http://%s/api/ruanjian/list");
const QString KBuyUrl = QStringLiteral("http://%s/api/ruanjian/buy");
// A purchase whose request left but whose answer did not come back whole.
const QString KOutcomeUnknown = QStringLiteral("网络故障（购买结果未知，请到礼品网站核对）");
// A purchase whose answer came but does not say that nothing was bought.
// The words that say so come first: the status column is narrow.
const QString KAnswerUnknown = QStringLiteral("购买结果未知，请到礼品网站核对");

// The row text of an answer that leaves the purchase unknown; Detail (the
// site's own words, or the status it answered) follows in brackets.
QString UnknownText(const QString& Detail) {
    if (Detail.isEmpty())
        return KAnswerUnknown;
    return KAnswerUnknown + QStringLiteral("（") + Detail + QStringLiteral("）");
}

// Whether a purchase that failed in transport surely never reached the site.
bool NeverSent(const std::exception& E) {
    const auto* net = dynamic_cast<const ENetHTTPClientException*>(&E);
    return net && !net->RequestSent();
}

// A member that is a JSON string; empty for any other value.
QString TextMember(const TJsonObject& Obj, const QString& Name) {
    return Obj.value(Name).isString() ? JsonText(Obj, Name) : QString();
}

// The tracking number of a purchase: a text, or a whole number as the site
// wrote it. Anything else (false, [], {}, a number with a fraction or an
// exponent) is no number a parcel can be delivered with; what is left is
// read by the parcel rule the ledger reads its file by.
QString TrackingNumber(const TJsonObject& Data) {
    const QString name = QStringLiteral("kuaidi_sn");
    const TJsonValue v = Data.value(name);
    if (v.isString())
        return ParcelNumber(JsonText(Data, name));
    if (!v.isNumber())
        return {};
    const QString number = JsonText(Data, name);
    for (const QChar c : number)
        if (!c.isDigit())
            return {};
    return ParcelNumber(number);
}

// What an answer's "code" says: its integer value. Only a code that is
// exactly the whole number 0, however the site wrote it, is a success, and
// only another whole number a refusal; a code with a fraction (0.5, 1e-5),
// beyond 64 bits, in words ("fail"), a Boolean or an object says neither,
// and must not pass for 0 or for a refusal. A code sent as a text counts
// when it holds the digits of a whole number.
enum class TCode {
    None,    // no code (or null)
    Success, // 0
    Refused, // another whole number
    Unclear, // anything else
};

TCode CodeOf(const TJsonValue& v) {
    if (v.isUndefined() || v.isNull())
        return TCode::None;
    if (!v.isNumber() && !v.isString())
        return TCode::Unclear;
    QString text = JsonText(v);
    if (v.isString()) {
        // Digits only, after a minus; leading zeros as a text may have them.
        const qsizetype first = text.startsWith(u'-') ? 1 : 0;
        for (qsizetype i = first; i < text.size(); ++i)
            if (text[i] < u'0' || text[i] > u'9')
                return TCode::Unclear;
        qsizetype zeros = first;
        while (zeros + 1 < text.size() && text[zeros] == u'0')
            ++zeros;
        text.remove(first, zeros - first);
    }
    qint64 value = 0;
    if (!JsonWholeNumber(text, value))
        return TCode::Unclear;
    return value == 0 ? TCode::Success : TCode::Refused;
}

// The answer's code. A code given twice (a gateway or a template that adds
// its own) says something only when both say the same: "code" 0 and then 1
// is no sure refusal, whichever of them a JSON reader keeps.
TCode ReadCode(const TJsonObject& Answer) {
    bool given = false;
    TCode code = TCode::None;
    for (const auto& m : Answer) {
        if (m.key() != QLatin1String("code"))
            continue;
        const TCode c = CodeOf(m.value());
        if (given && c != code)
            return TCode::Unclear;
        given = true;
        code = c;
    }
    return code;
}

// Whether V holds a tracking number: anything but what plainly says "none"
// (null, false, a text the parcel rule reads as no number, a number whose
// value is 0, an empty list or object).
bool HoldsTrackingNumber(const TJsonValue& V) {
    switch (V.kind()) {
    case TJsonKind::Undefined:
    case TJsonKind::Null:
    case TJsonKind::False:
        return false;
    case TJsonKind::String:
        return !ParcelNumber(JsonText(V)).isEmpty();
    case TJsonKind::Number: {
        qint64 value = 0;
        return !JsonWholeNumber(JsonText(V), value) || value != 0;
    }
    case TJsonKind::Array:
        return !V.toArray().isEmpty();
    case TJsonKind::Object:
        return !V.toObject().isEmpty();
    case TJsonKind::True:
        break;
    }
    return true;
}

// Whether an answer names a parcel anywhere a site might put one: beside
// its "data", in it, in a list or an object there (an order it bought
// before), in a "data" given twice; every "kuaidi_sn" of the answer counts.
bool NamesParcel(const TJsonValue& Answer) {
    QList<TJsonValue> open = {Answer};
    while (!open.isEmpty()) {
        const TJsonValue v = open.takeLast();
        if (v.isObject()) {
            for (const auto& m : v.toObject()) {
                if (m.key() == QLatin1String("kuaidi_sn") && HoldsTrackingNumber(m.value()))
                    return true;
                open << m.value();
            }
        } else if (v.isArray()) {
            for (const TJsonValue& e : v.toArray())
                open << e;
        }
    }
    return false;
}

// Reads the answer of a purchase that came back whole. Only a refusal the
// site states itself (a whole-number code other than 0, naming no parcel),
// or a 4xx status naming no parcel, says that nothing was bought; a success counts only
// with both a courier and a tracking number, since a parcel without a
// number cannot be delivered. A code that is neither says nothing sure:
// the purchase is unknown.
TBuyOutcome ReadBuyAnswer(const THttpResponse& R, TResultInfo& res) {
    if (R.StatusCode >= 400 && R.StatusCode <= 499) {
        // A refusal that names a parcel (an order the site bought before)
        // does not surely say that none was bought, whatever its status.
        TJsonValue answer;
        try {
            answer = JsonParse(R.ContentAsString());
        } catch (const std::exception&) {
            return TBuyOutcome::NotBought;
        }
        if (!NamesParcel(answer))
            return TBuyOutcome::NotBought;
        const QString msg = JsonText(answer.toObject(), QStringLiteral("msg"));
        res.msg =
            UnknownText(msg.isEmpty() ? QStringLiteral("网站回复 %1").arg(R.StatusCode) : msg);
        return TBuyOutcome::Unknown;
    }
    if (R.StatusCode != 200) {
        // A gateway's 5xx may come after the site bought; redirects are not
        // followed for a purchase, and no other status says anything sure.
        res.msg = UnknownText(QStringLiteral("网站回复 %1").arg(R.StatusCode));
        return TBuyOutcome::Unknown;
    }
    TJsonValue answer;
    try {
        answer = JsonParse(R.ContentAsString());
    } catch (const std::exception&) {
    }
    if (!answer.isObject()) {
        res.msg = KAnswerUnknown;
        return TBuyOutcome::Unknown;
    }
    const TJsonObject o = answer.toObject();
    const bool hasMsg = JsonHas(o, QStringLiteral("msg"));
    const QString msg = JsonText(o, QStringLiteral("msg"));
    const TJsonObject data = o.value(QStringLiteral("data")).toObject();
    const TCode code = ReadCode(o);
    if (code == TCode::Refused || code == TCode::Unclear) {
        // A refusal that names a parcel does not surely say that none was
        // bought, and a code that is no whole number is no refusal.
        if (code == TCode::Unclear || NamesParcel(answer)) {
            res.msg = UnknownText(msg);
            return TBuyOutcome::Unknown;
        }
        if (hasMsg)
            res.msg = msg;
        return TBuyOutcome::NotBought;
    }
    const QString courier = ParcelCourier(TextMember(data, QStringLiteral("kuaidi_name")));
    const QString number = TrackingNumber(data);
    if (courier.isEmpty() || number.isEmpty()) {
        res.msg = UnknownText(msg);
        return TBuyOutcome::Unknown;
    }
    res.success = true;
    res.msg = courier;
    res.strcode = number;
    return TBuyOutcome::Bought;
}

// The receiver's address text split into province, city, district and
// street. A street that holds blanks is kept whole.
bool SplitRecAddress(const QString& Text, TAddrInfo& Addr) {
    const QStringList parts = SplitDelimitedText(Text, u' ');
    if (parts.size() < 4)
        return false;
    Addr.Province = parts[0];
    Addr.city = parts[1];
    Addr.area = parts[2];
    Addr.Addrs = parts.mid(3).join(u' ');
    return true;
}

} // namespace

ELoginError::ELoginError() : std::runtime_error("登录出错！") {}

TLipinWeb_Q42::TLipinWeb_Q42(const QString& SettingsFile)
    : TUserManagerBase(SettingsFile), NtClient(std::make_unique<TNetHTTPClient>()) {
    // The site's posts carry the form and nothing more: no headers of the
    // HTTP library's own choosing.
    NtClient->AutomaticHeaders = false;
}

TLipinWeb_Q42::~TLipinWeb_Q42() = default;

QString TLipinWeb_Q42::MakeSign(const QString& User, const QString& Password, const QString& Sid) {
    const QString p = StrToMD5(StrToMD5(Password).toLower()).toLower();
    return StrToMD5(User + p + Sid).toLower();
}

QStringList TLipinWeb_Q42::SignedFields(const QString& User, const QString& Password) {
    const QString sid = QString::number(LocalWallClockUnixSeconds());
    return {QStringLiteral("username=") + User, QStringLiteral("sid=") + sid,
            QStringLiteral("sign=") + MakeSign(User, Password, sid)};
}

TAddrInfo TLipinWeb_Q42::GetAddrList(int Index) const {
    if (Index < 0 || Index >= FAddrlist.size())
        throw std::out_of_range("List index out of bounds");
    return FAddrlist[Index];
}

TGoodsinfo TLipinWeb_Q42::GetGoodsList(int Index) const {
    if (Index < 0 || Index >= FGoodsList.size())
        throw std::out_of_range("List index out of bounds");
    return FGoodsList[Index];
}

void TLipinWeb_Q42::Login(const QString& Ausr, const QString& Apwd, const QString&) {
    QString answer;
    bool accepted = false;
    try {
        const THttpResponse r = NtClient->Post(getTrueUrl(KUserUrl), SignedFields(Ausr, Apwd));
        if (r.StatusCode == 200) {
            answer = r.ContentAsString();
            const TJsonObject o = JsonParseObject(answer);
            accepted = JsonHas(o, QStringLiteral("code")) &&
                       JsonInt(o, QStringLiteral("code")) == 0 &&
                       JsonText(o, QStringLiteral("msg")) == QStringLiteral("获取成功!");
        }
    } catch (const std::exception&) {
        throw ELoginError();
    }
    if (!accepted)
        return;
    FHtml = answer;
    doAfterLogin();
    SetUserName(Ausr);
    SetPassword(Apwd);
}

void TLipinWeb_Q42::ParseAddrText(const QString& Text, QList<TAddrInfo>& List) {
    TJsonObject o;
    try {
        o = JsonParseObject(Text);
    } catch (const EJsonError&) {
        return;
    }
    const TJsonValue data = o.value(QStringLiteral("data"));
    if (!data.isObject() || !data.toObject().value(QStringLiteral("address_list")).isArray())
        return;
    for (const TJsonValue& v : data.toObject().value(QStringLiteral("address_list")).toArray()) {
        const TJsonObject e = v.toObject();
        TAddrInfo a;
        a.ID = static_cast<int>(JsonInt(e, QStringLiteral("id")));
        a.Province = JsonText(e, QStringLiteral("send_province"));
        a.city = JsonText(e, QStringLiteral("send_city"));
        a.area = JsonText(e, QStringLiteral("send_district"));
        a.Addrs = JsonText(e, QStringLiteral("send_address"));
        a.Name = JsonText(e, QStringLiteral("send_name"));
        a.Tel = JsonText(e, QStringLiteral("send_mobile"));
        List.append(a);
    }
}

QString TLipinWeb_Q42::GetGoodsText() {
    TNetHTTPClient client;
    client.AutomaticHeaders = false;
    const THttpResponse r = client.Post(getTrueUrl(KListUrl), SignedFields(UserName(), Password()));
    return r.StatusCode == 200 ? r.ContentAsString() : QString();
}

void TLipinWeb_Q42::ParseGoodsText(const QString& Text, QList<TGoodsinfo>& List) {
    if (Text.isEmpty())
        return;
    const TJsonObject o = JsonParseObject(Text);
    if (!JsonHas(o, QStringLiteral("data")) || JsonInt(o, QStringLiteral("code")) != 0)
        return;
    const int platform = DefaultPlatform();
    for (const TJsonValue& v : o.value(QStringLiteral("data")).toArray()) {
        const TJsonObject e = v.toObject();
        if ((platform == spf_PDD_DDDD || platform == spf_PDD_MAIN) &&
            !JsonBool(e, QStringLiteral("is_pdd")))
            continue;
        if (platform == spf_TB_KDZS && !JsonBool(e, QStringLiteral("is_tb")))
            continue;
        TGoodsinfo g;
        g.fullname = JsonText(e, QStringLiteral("name"));
        g.id = static_cast<int>(JsonInt(e, QStringLiteral("id")));
        const int paren = g.fullname.indexOf(u'(');
        g.name = paren >= 0 ? g.fullname.left(paren) : QString();
        g.tip = JsonText(e, QStringLiteral("tips"));
        g.price = JsonText(e, QStringLiteral("price"));
        List.append(g);
    }
}

void TLipinWeb_Q42::getExpressListByID(int) {
    ParseGoodsText(GetGoodsText(), FGoodsList);
}

void TLipinWeb_Q42::getStorelistByID(int) {
    ParseAddrText(FHtml, FAddrlist);
}

QString TLipinWeb_Q42::getBalance() {
    TNetHTTPClient client;
    client.AutomaticHeaders = false;
    const THttpResponse r = client.Post(getTrueUrl(KUserUrl), SignedFields(UserName(), Password()));
    if (r.StatusCode != 200)
        return {};
    const TJsonObject o = JsonParseObject(r.ContentAsString());
    if (!JsonHas(o, QStringLiteral("data")))
        return {};
    return JsonText(o.value(QStringLiteral("data")).toObject(), QStringLiteral("money"));
}

TBuyOutcome TLipinWeb_Q42::ApiBuy(const TBuyInfo& bi, const TAddrInfo& si, TResultInfo& res) {
    res.success = false;
    res.msg = QStringLiteral("购买失败");
    TAddrInfo rec;
    if (!SplitRecAddress(bi.Address, rec)) {
        // Nothing is bought for an address the site could not deliver to.
        res.msg = QStringLiteral("收货地址不完整");
        return TBuyOutcome::NotBought;
    }
    TNetHTTPClient client;
    client.AutomaticHeaders = false;
    // A purchase reaches the site at most once: not again on a dead
    // connection, and not again (nor as a GET that a 404 would answer) at
    // the address a redirect names.
    client.SendOnce = true;
    client.HandleRedirects = false;
    const QString url = getTrueUrl(KBuyUrl);
    if (OnShowLog)
        OnShowLog(this, url);
    QStringList form = SignedFields(UserName(), Password());
    form << QStringLiteral("kuaidi_id=") + QString::number(bi.goodsid)
         << QStringLiteral("shop_order=") + bi.ordersn << QStringLiteral("send_name=") + si.Name
         << QStringLiteral("send_mobile=") + si.Tel
         << QStringLiteral("send_province=") + si.Province << QStringLiteral("send_city=") + si.city
         << QStringLiteral("send_district=") + si.area << QStringLiteral("send_address=") + si.Addrs
         << QStringLiteral("rec_name=") + bi.name << QStringLiteral("rec_mobile=") + bi.mobile
         << QStringLiteral("rec_province=") + rec.Province << QStringLiteral("rec_city=") + rec.city
         << QStringLiteral("rec_district=") + rec.area << QStringLiteral("rec_address=") + rec.Addrs
         << QStringLiteral("goods_name=礼品") << QStringLiteral("goods_weight=0")
         << QStringLiteral("goods_number=1");
    THttpResponse r;
    try {
        r = client.Post(url, form);
    } catch (const std::exception& e) {
        // No answer came whole: the site may have bought unless the request
        // never reached it.
        res.msg = FaultText(e, KOutcomeUnknown);
        return NeverSent(e) ? TBuyOutcome::NotBought : TBuyOutcome::Unknown;
    }
    return ReadBuyAnswer(r, res);
}
