// Every path reads the same answer the same way: the one-pass readers of the
// large answers and the document tree (which reads whatever they leave, and
// every other answer) give the same records for the same values, however
// unusual the numbers, strings or member names, and whatever unrelated
// content sends an answer down one path or the other.
#include "json.h"
#include "merchant_backoffice.h"
#include "order_records.h"
#include "printing_service.h"
#include "shop_requests.h"
#include "taobao_answer_reader.h"
#include "taobao_trade_parser.h"
#include "test_util.h"
#include "text_codec.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <random>

namespace {

// A waiting parcel of the shipping assistant with Value (raw JSON) as its
// "togetherId" and "payTime" and as its first order's "oid" and "price".
// Unrelated makes the one-pass reader leave the answer to the tree (a
// second package whose receiver name is an object).
QByteArray TaobaoAnswer(const QByteArray& Value, bool Unrelated = false) {
    return "{\"result\":100,\"data\":{\"packages\":[{\"togetherId\":" + Value +
           ",\"receiverSecret\":\"r\",\"mobileSecret\":\"m\",\"payTime\":" + Value +
           ",\"trades\":[{\"orders\":[{\"oid\":" + Value + ",\"price\":" + Value + "}]}]}" +
           (Unrelated ? ",{\"receiverName\":{\"x\":1},\"trades\":[]}" : "") + "]}}";
}

// A page of the merchant back office with Value as the first order's "id",
// "orderSn", "goodsId" and "remark". Unrelated adds a second order whose
// "id" is given twice, which the one-pass reader leaves to the tree.
QByteArray MerchantPage(const QByteArray& Value, bool Unrelated = false) {
    return "{\"success\":true,\"result\":{\"orders\":{\"total\":2,\"list\":[{\"id\":" + Value +
           ",\"orderSn\":" + Value + ",\"goodsId\":" + Value + ",\"remark\":" + Value + "}" +
           (Unrelated ? ",{\"id\":\"7\",\"id\":\"8\"}" : "") + "]}}}";
}

// A page of the order-printing service with Value as the shipment's
// "goods_id", "platform_order_sns", "pay_amount" and "shipment_id".
QByteArray PrintingPage(const QByteArray& Value) {
    const QByteArray today =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    return "{\"code\":0,\"data\":{\"total_num\":1,\"shipment_list\":[{\"confirm_time\":\"" + today +
           "\",\"goods_id\":" + Value + ",\"platform_order_sns\":" + Value +
           ",\"pay_amount\":" + Value + ",\"shipment_id\":" + Value + "}]}}";
}

QList<TOrderInfo> TreeTaobao(const QByteArray& Text) {
    QList<TOrderInfo> ol;
    ParseTaobaoTrades(JsonParseObjectUtf8(Text), ol);
    return ol;
}

QList<TOrderInfo> TreeMerchant(const QByteArray& Text) {
    QList<TOrderInfo> ol;
    qint64 total = 0;
    TPDDShop_MAIN::ReadUndeliveredOrders(JsonParseObjectUtf8(Text), ol, total);
    return ol;
}

} // namespace

// The same value read as text and as a number on every path of every
// platform: one-pass, tree, and the tree taking over an answer because of
// unrelated content.
TEST(AnswerReadingPaths, MixedPathsReadEveryValueAlike) {
    struct TCase {
        QByteArray Value; // as written in the answer
        QString Text;     // read as text
        qint64 Number;    // read as a 64-bit number
    };
    const qint64 min64 = std::numeric_limits<qint64>::min();
    const qint64 max64 = std::numeric_limits<qint64>::max();
    const QList<TCase> cases = {
        {"39.90", QStringLiteral("39.90"), 39},
        {"1.0e2", QStringLiteral("1.0e2"), 100},
        {"1E+2", QStringLiteral("1E+2"), 100},
        {"0.10", QStringLiteral("0.10"), 0},
        {"-0", QStringLiteral("-0"), 0},
        {"-7.9", QStringLiteral("-7.9"), -7},
        // Beyond 64 bits and beyond a double: the text as written, the
        // number 0 (no other order's id).
        {"12345678901234567890", QStringLiteral("12345678901234567890"), 0},
        {"1e400", QStringLiteral("1e400"), 0},
        {"-9223372036854775808", QStringLiteral("-9223372036854775808"), min64},
        {"9223372036854775807", QStringLiteral("9223372036854775807"), max64},
        {"\"0099\"", QStringLiteral("0099"), 99},
        // A U+FEFF is a character wherever it stands, after an escape too.
        {"\"a\\n\xEF\xBB\xBF"
         "b\"",
         QStringLiteral("a\n\uFEFFb"), 0},
        {"\"\xEF\xBB\xBF"
         "7\"",
         QStringLiteral("\uFEFF7"), 0},
        // A lone escaped surrogate is U+FFFD; a pair is one character.
        {"\"\\ud800x\"", QStringLiteral("\uFFFDx"), 0},
        {"\"\\udc00\\ud800\"", QStringLiteral("\uFFFD\uFFFD"), 0},
        {"\"\\ud83d\\ude00\"", QStringLiteral("\U0001F600"), 0},
        {"true", QStringLiteral("true"), 1},
        {"null", QString(), 0},
    };
    TPDDShop_DUODUO printing;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value.toStdString());

        // Shipping assistant.
        bool success = false;
        QList<TOrderInfo> onePass;
        ASSERT_TRUE(ReadTradeDetailAnswer(TaobaoAnswer(c.Value), success, onePass));
        const QList<TOrderInfo> tree = TreeTaobao(TaobaoAnswer(c.Value));
        QList<TOrderInfo> handedOver;
        ASSERT_FALSE(ReadTradeDetailAnswer(TaobaoAnswer(c.Value, true), success, handedOver));
        ParseTaobaoTrades(QString::fromUtf8(TaobaoAnswer(c.Value, true)), handedOver);
        for (const QList<TOrderInfo>* read :
             {&std::as_const(onePass), &tree, &std::as_const(handedOver)}) {
            ASSERT_EQ(read->size(), 1);
            const TOrderInfo& o = read->at(0);
            EXPECT_EQ(o.order_amount, c.Text);
            EXPECT_EQ(o.ordersn, c.Text);
            EXPECT_EQ(o.paytime, c.Text);
            EXPECT_EQ(o.goodsID, c.Number);
            EXPECT_EQ(OrderFields(o), OrderFields(onePass[0]));
        }

        // Merchant back office.
        QList<TOrderInfo> scanned;
        qint64 total = 0;
        bool listed = false;
        ASSERT_TRUE(
            TPDDShop_MAIN::ScanUndeliveredOrders(MerchantPage(c.Value), scanned, total, listed));
        QList<TOrderInfo> left;
        ASSERT_FALSE(
            TPDDShop_MAIN::ScanUndeliveredOrders(MerchantPage(c.Value, true), left, total, listed));
        const QList<TOrderInfo> merchantTree = TreeMerchant(MerchantPage(c.Value));
        const QList<TOrderInfo> merchantHandedOver = TreeMerchant(MerchantPage(c.Value, true));
        for (const QList<TOrderInfo>* read :
             {&std::as_const(scanned), &merchantTree, &merchantHandedOver}) {
            ASSERT_FALSE(read->isEmpty());
            const TOrderInfo& o = read->at(0);
            EXPECT_EQ(o.orderid, c.Text);
            EXPECT_EQ(o.ordersn, c.Text);
            EXPECT_EQ(o.buymemo, c.Text);
            EXPECT_EQ(o.goodsID, c.Number);
            EXPECT_EQ(OrderFields(o), OrderFields(scanned[0]));
        }

        // Order-printing service (the tree alone reads its pages).
        QList<TOrderInfo> shipments;
        printing.ParseShipmentList(QString::fromUtf8(PrintingPage(c.Value)), shipments);
        ASSERT_EQ(shipments.size(), 1);
        EXPECT_EQ(shipments[0].order_amount, c.Text);
        EXPECT_EQ(shipments[0].ordersn, c.Text);
        EXPECT_EQ(shipments[0].shipment_id, c.Text);
        EXPECT_EQ(shipments[0].goodsID, c.Number);
    }
}

// Member names match by their characters on both paths: escapes decoded, a
// U+FEFF kept (so it names another member), the last of a name given twice.
TEST(AnswerReadingPaths, MemberNamesMatchAlikeOnBothPaths) {
    const struct {
        const char* Members; // "NAME" stands for the member read
        const char* Text;
        bool Scanned; // the back office's one-pass reader takes the page
    } cases[] = {
        {"\"NAME\":5", "5", true},
        {"\"\\ufeffNAME\":5", "", true},
        {"\"\xEF\xBB\xBFNAME\":5", "", true},
        {"\"NAME\xEF\xBB\xBF\":5", "", true},
        {"\"\\u004eAME\":5", "5", true},
        // A name given twice is the tree's to read.
        {"\"NAME\":1,\"NAME\":2.50", "2.50", false},
        {"\"NAME\":1,\"\\u004eAME\":\"x\"", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Members);
        const auto members = [&c](const char* Name) {
            QByteArray m(c.Members);
            m.replace("NAME", Name);
            m.replace("\\u004eAME",
                      QByteArray("\\u00") + QByteArray::number(Name[0], 16) + QByteArray(Name + 1));
            return m;
        };
        const QByteArray taobao =
            "{\"result\":100,\"data\":{\"packages\":[{\"trades\":[{\"orders\":"
            "[{\"oid\":1," +
            members("price") + "}]}]}]}}";
        bool success = false;
        QList<TOrderInfo> onePass;
        ASSERT_TRUE(ReadTradeDetailAnswer(taobao, success, onePass));
        const QList<TOrderInfo> tree = TreeTaobao(taobao);
        ASSERT_EQ(onePass.size(), 1);
        ASSERT_EQ(tree.size(), 1);
        EXPECT_EQ(onePass[0].order_amount, QString::fromUtf8(c.Text));
        EXPECT_EQ(tree[0].order_amount, QString::fromUtf8(c.Text));

        const QByteArray page =
            "{\"success\":true,\"result\":{\"orders\":{\"total\":1,\"list\":[{" +
            members("orderSn") + "}]}}}";
        QList<TOrderInfo> scanned;
        qint64 total = 0;
        bool listed = false;
        ASSERT_EQ(TPDDShop_MAIN::ScanUndeliveredOrders(page, scanned, total, listed), c.Scanned);
        if (c.Scanned) {
            ASSERT_EQ(scanned.size(), 1);
            EXPECT_EQ(scanned[0].ordersn, QString::fromUtf8(c.Text));
        } else {
            EXPECT_TRUE(scanned.isEmpty());
        }
        const QList<TOrderInfo> merchantTree = TreeMerchant(page);
        ASSERT_EQ(merchantTree.size(), 1);
        EXPECT_EQ(merchantTree[0].ordersn, QString::fromUtf8(c.Text));
    }
}

// Bytes that are not UTF-8 inside a string read as U+FFFD on every path, as
// when the answer's text is decoded first; outside strings they make the
// answer no JSON on every path.
TEST(AnswerReadingPaths, BytesThatAreNotUtf8ReadAlikeOnEveryPath) {
    for (const QByteArray& bad :
         {QByteArray("\xC3"), QByteArray("\xC0\xAF"), QByteArray("\xED\xA0\x80"),
          QByteArray("\xF4\x90\x80\x80"), QByteArray("\xFF"), QByteArray("\xE4\xB8")}) {
        SCOPED_TRACE(bad.toHex().toStdString());
        const QByteArray value = "\"x" + bad + "y\"";
        const QString expected = JsonText(JsonParse(DecodeText("[" + value + "]")).toArray().at(0));
        EXPECT_TRUE(expected.contains(QChar(QChar::ReplacementCharacter)));

        const QByteArray detail = TaobaoAnswer(value);
        bool success = false;
        QList<TOrderInfo> onePass;
        ASSERT_TRUE(ReadTradeDetailAnswer(detail, success, onePass));
        QList<TOrderInfo> decoded;
        ParseTaobaoTrades(JsonParseObject(DecodeText(detail)), decoded);
        for (const QList<TOrderInfo>* read : {&std::as_const(onePass), &std::as_const(decoded)}) {
            ASSERT_EQ(read->size(), 1);
            EXPECT_EQ(read->at(0).order_amount, expected);
        }
        EXPECT_EQ(OrderRecords(onePass), OrderRecords(TreeTaobao(detail)));
        EXPECT_EQ(OrderRecords(onePass), OrderRecords(decoded));

        const QByteArray query =
            "{\"result\":100,\"data\":{\"tradesTogether\":[{\"togetherId\":" + value +
            ",\"x\":" + value + "}]}}";
        QByteArray ids;
        QString key;
        ASSERT_TRUE(ReadTradeQueryAnswer(query, success, ids, key));
        bool treeSuccess = false;
        QByteArray treeIds;
        ReadTradeQueryRoot(JsonParseObjectUtf8(query), treeSuccess, treeIds, key);
        EXPECT_EQ(treeIds, ids);
        // The request text carries the parcel id as its characters.
        EXPECT_TRUE(QString::fromUtf8(ids).contains("\"tids\":\"" + expected + '"'));

        QList<TOrderInfo> scanned;
        qint64 total = 0;
        bool listed = false;
        ASSERT_TRUE(
            TPDDShop_MAIN::ScanUndeliveredOrders(MerchantPage(value), scanned, total, listed));
        ASSERT_FALSE(scanned.isEmpty());
        EXPECT_EQ(scanned[0].buymemo, expected);
        EXPECT_EQ(OrderRecords(scanned), OrderRecords(TreeMerchant(MerchantPage(value))));

        // Outside a string: no JSON, on either path.
        const QByteArray outside = TaobaoAnswer("1").replace(",\"trades\"", bad + ",\"trades\"");
        QList<TOrderInfo> none;
        EXPECT_FALSE(ReadTradeDetailAnswer(outside, success, none));
        EXPECT_THROW(JsonParseUtf8(outside), EJsonError);
        EXPECT_THROW(JsonParse(DecodeText(outside)), EJsonError);
        const QByteArray page = MerchantPage("1").replace(",\"orderSn\"", bad + ",\"orderSn\"");
        EXPECT_FALSE(TPDDShop_MAIN::ScanUndeliveredOrders(page, none, total, listed));
        EXPECT_THROW(JsonParseUtf8(page), EJsonError);
        EXPECT_TRUE(none.isEmpty());
    }
}

// An answer body is read from its bytes, or from its decoded text when it
// is in another character set, with the same outcome: one leading
// byte-order mark is the encoding's and dropped, a second one is a
// character (no JSON).
TEST(AnswerReadingPaths, AnswerBodiesAreJsonAlikeWhateverTheirEncoding) {
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray body = "{\"price\":39.90,\"名\":\"杯\"}";
    const struct {
        QByteArray Body;
        bool Json;
    } cases[] = {
        {body, true},
        {bom + body, true},
        {bom + bom + body, false},
        {body.chopped(1) + ",\"x\":\"\xC3\"}", true},
        {body.chopped(1) + ",\"x\":1\xC3}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body.toHex().toStdString());
        THttpResponse r;
        r.StatusCode = 200;
        r.Body = c.Body;
        for (const QString& charset : {QString(), QStringLiteral("utf-8")}) {
            r.Charset = charset;
            const TShopAnswer a = ReadShopAnswer(r);
            EXPECT_EQ(a.IsJson(), c.Json);
            if (c.Json) {
                EXPECT_EQ(JsonText(a.Root(), u"price"), QStringLiteral("39.90"));
                EXPECT_EQ(JsonText(a.Root(), u"名"), QStringLiteral("杯"));
            }
        }
        // The decoded text read as JSON agrees with the bytes read as JSON.
        bool textIsJson = true;
        try {
            JsonParse(r.ContentAsString());
        } catch (const EJsonError&) {
            textIsJson = false;
        }
        EXPECT_EQ(textIsJson, c.Json);
    }
    // A body in another character set is read from its decoded text.
    THttpResponse gbk;
    gbk.StatusCode = 200;
    gbk.Charset = QStringLiteral("gbk");
    gbk.Body = "{\"price\":1.50,\"n\":\"\xB1\xAD\"}"; // 杯 in GBK
    const TShopAnswer a = ReadShopAnswer(gbk);
    ASSERT_TRUE(a.IsJson());
    EXPECT_EQ(JsonText(a.Root(), u"price"), QStringLiteral("1.50"));
    EXPECT_EQ(JsonText(a.Root(), u"n"), QStringLiteral("杯"));
}

// A body is read from its bytes exactly when its character set is the one
// its decoding takes for UTF-8, however the set's name is written.
TEST(AnswerReadingPaths, BodiesReadFromTheirBytesAreTheOnesDecodedAsUtf8) {
    const QByteArray body = "{\"n\":\"杯\"}";
    const struct {
        const char* Charset;
        bool Utf8;
    } cases[] = {
        {"", true},       {"utf-8", true}, {"utf8", true},  {"UTF-8", true},
        {" Utf8 ", true}, {"gbk", false},  {"big5", false}, {"iso-8859-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Charset);
        THttpResponse r;
        r.StatusCode = 200;
        r.Charset = QString::fromLatin1(c.Charset);
        r.Body = body;
        EXPECT_EQ(IsUtf8Answer(r), c.Utf8);
        EXPECT_EQ(r.ContentAsString() == QStringLiteral("{\"n\":\"杯\"}"), c.Utf8);
        EXPECT_EQ(JsonText(ParseAnswerJson(r).toObject(), u"n") == QStringLiteral("杯"), c.Utf8);
    }
}

namespace {

// Random answers of the three kinds the one-pass readers take, with the
// numbers, strings, names, blanks and broken bytes that once read
// differently on the two paths. A fixed seed: the same answers every run.
class TAnswerMaker {
  public:
    explicit TAnswerMaker(unsigned Seed) : rng(Seed) {}

    int Pick(int N) { return std::uniform_int_distribution<int>(0, N - 1)(rng); }

    QByteArray Blank() {
        static const char* const blanks[] = {"", "", "", "", " ", "\n", "\t ", "\r\n  "};
        return blanks[Pick(8)];
    }

    QByteArray Number() {
        static const char* const numbers[] = {"0",
                                              "-0",
                                              "7",
                                              "39.90",
                                              "1.0e2",
                                              "1E+2",
                                              "-7.9",
                                              "12345678901234567890",
                                              "2.5",
                                              "1e-2",
                                              "0.0e5",
                                              "1e400",
                                              "-1e400",
                                              "1e-400",
                                              "5000000000001",
                                              "-9223372036854775808",
                                              "9223372036854775807",
                                              "9223372036854775808"};
        return numbers[Pick(static_cast<int>(std::size(numbers)))];
    }

    QByteArray String() {
        static const char* const pieces[] = {"abc",     "杯",      "\\n",
                                             "\\\"",    "\\\\",    "\\/",
                                             "\\u00e9", "\\u676f", "\\ud83d\\ude00",
                                             "\\ud800", "\\udc00", "\xEF\xBB\xBF",
                                             "\\ufeff", "7",       " 12 ",
                                             "true",    "1.5",     "\\u0000"};
        QByteArray s = "\"";
        for (int n = Pick(4); n > 0; --n)
            s += pieces[Pick(static_cast<int>(std::size(pieces)))];
        return s + '"';
    }

    QByteArray Value(int Depth = 0) {
        switch (Pick(Depth < 2 ? 12 : 10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return Number();
        case 4:
        case 5:
        case 6:
            return String();
        case 7:
            return "true";
        case 8:
            return Pick(2) ? "false" : "null";
        case 9:
            return Number();
        case 10:
            return Object({{"a", Value(Depth + 1)}, {"b", Value(Depth + 1)}});
        default:
            return Array({Value(Depth + 1), Value(Depth + 1)});
        }
    }

    // A member name as written: mostly plain, sometimes escaped, or led by
    // a U+FEFF (then it names another member).
    QByteArray Name(const QByteArray& Plain) {
        switch (Pick(12)) {
        case 0:
            return "\\u00" + QByteArray::number(Plain[0], 16) + Plain.mid(1);
        case 1:
            return "\xEF\xBB\xBF" + Plain;
        case 2:
            return "\\ufeff" + Plain;
        default:
            return Plain;
        }
    }

    using TMembers = QList<QPair<QByteArray, QByteArray>>;

    // An object of Members in a shuffled order, some given twice, with an
    // unrelated member now and then.
    QByteArray Object(TMembers Members) {
        if (Pick(3) == 0)
            Members.append({"other", Value(1)});
        if (!Members.isEmpty() && Pick(8) == 0)
            Members.append({Members[Pick(static_cast<int>(Members.size()))].first, Value(1)});
        std::shuffle(Members.begin(), Members.end(), rng);
        QByteArray out = '{' + Blank();
        for (qsizetype i = 0; i < Members.size(); ++i) {
            if (i > 0)
                out += ',' + Blank();
            out += '"' + Name(Members[i].first) + '"' + Blank() + ':' + Blank() +
                   Members[i].second + Blank();
        }
        return out + '}';
    }

    QByteArray Array(const QList<QByteArray>& Elements) {
        QByteArray out = '[' + Blank();
        for (qsizetype i = 0; i < Elements.size(); ++i)
            out += (i > 0 ? "," + Blank() : QByteArray()) + Elements[i] + Blank();
        return out + ']';
    }

    QByteArray Result() {
        static const char* const results[] = {"100",   "100", "100",  "\"100\"", "1e2",
                                              "100.0", "101", "true", "null"};
        return results[Pick(static_cast<int>(std::size(results)))];
    }

    // Now and then a byte that is not UTF-8, or a text cut short.
    QByteArray Spoilt(QByteArray Text) {
        switch (Pick(16)) {
        case 0:
            return Text.insert(Text.indexOf("\"", Pick(static_cast<int>(Text.size()))) + 1, "\xFF");
        case 1:
            return Text.chopped(1 + Pick(3));
        default:
            return Text;
        }
    }

    QByteArray TradeDetail() {
        QList<QByteArray> packages;
        for (int p = Pick(4); p > 0; --p) {
            QList<QByteArray> trades;
            for (int t = Pick(3); t > 0; --t) {
                QList<QByteArray> orders;
                for (int o = Pick(3); o > 0; --o)
                    orders << Object({{"oid", Value()},
                                      {"title", Value()},
                                      {"price", Value()},
                                      {"totalFee", Value()}});
                trades << Object({{"tid", Value()}, {"orders", Array(orders)}});
            }
            TMembers members = {{"togetherId", Value()},    {"receiverName", Value()},
                                {"receiverState", Value()}, {"receiverMobile", Value()},
                                {"payTime", Value()},       {"receiverSecret", Value()},
                                {"mobileSecret", Value()},  {"trades", Array(trades)}};
            packages << Object(members);
        }
        return Spoilt(Blank() +
                      Object({{"result", Result()},
                              {"data", Pick(10) ? Object({{"packages", Array(packages)}})
                                                : QByteArray("null")}}) +
                      Blank());
    }

    QByteArray TradeQuery() {
        QList<QByteArray> elements;
        for (int e = Pick(4); e > 0; --e)
            elements << Object({{"togetherId", Value()},
                                {"tids", Array({String(), String()})},
                                {"tradeNum", Number()}});
        return Spoilt(Object(
            {{"result", Result()},
             {"data", Object({{"tradesTogether", Array(elements)}, {"randCacheKey", Value()}})}}));
    }

    QByteArray MerchantPage() {
        static const char* const names[] = {"orderSn",      "goodsName", "goodsId",      "id",
                                            "receiverName", "phone",     "provinceName", "cityName",
                                            "districtName", "address",   "confirmTime",  "remark",
                                            "orderAmount",  "totalPrice"};
        QList<QByteArray> list;
        for (int o = Pick(4); o > 0; --o) {
            TMembers members;
            for (const char* name : names)
                if (Pick(4))
                    members.append({name, Value()});
            list << Object(members);
        }
        const QByteArray success = Pick(8) ? "true" : "\"true\"";
        return Spoilt(
            Object({{"success", success},
                    {"result",
                     Object({{"orders", Object({{"total", Value()}, {"list", Array(list)}})}})}}));
    }

  private:
    std::mt19937 rng;
};

std::optional<TJsonObject> TreeRoot(const QByteArray& Text) {
    try {
        const TJsonValue doc = JsonParseUtf8(Text);
        if (doc.isObject())
            return doc.toObject();
    } catch (const EJsonError&) {
    }
    return std::nullopt;
}

} // namespace

// Whatever the one-pass readers take, the tree takes too and reads into the
// same records, results and request texts; what the tree refuses, they
// refuse. The tree reads an answer's bytes as it reads its decoded text.
TEST(AnswerReadingPaths, RandomAnswersReadAlikeOnBothPaths) {
    TAnswerMaker make(20261212);
    // Answers each reader took, and answers it left to the tree.
    struct TCount {
        int Taken = 0;
        int Left = 0;
    } detailCount, queryCount, pageCount;
    for (int i = 0; i < 600; ++i) {
        const QByteArray detail = make.TradeDetail();
        bool success = false;
        QList<TOrderInfo> onePass;
        QList<QStringList> onePassTrades, onePassNumbers;
        const bool took =
            ReadTradeDetailAnswer(detail, success, onePass, true, &onePassTrades, &onePassNumbers);
        const std::optional<TJsonObject> root = TreeRoot(detail);
        // The answer's decoded text, read as a body in another character set
        // is read, gives the same document.
        const std::optional<TJsonObject> decoded = TreeRoot(DecodeText(detail).toUtf8());
        EXPECT_EQ(root.has_value(), decoded.has_value()) << detail.constData();
        if (!root) {
            EXPECT_FALSE(took) << detail.constData();
            continue;
        }
        QList<TOrderInfo> tree;
        QList<QStringList> treeTrades, treeNumbers;
        ParseTaobaoTrades(*root, tree, &treeTrades, &treeNumbers);
        if (decoded) {
            QList<TOrderInfo> fromText;
            ParseTaobaoTrades(*decoded, fromText);
            EXPECT_EQ(OrderRecords(fromText), OrderRecords(tree)) << detail.constData();
        }
        (took ? detailCount.Taken : detailCount.Left)++;
        if (!took)
            continue;
        EXPECT_EQ(success, JsonHas(*root, u"data") && JsonInt(*root, u"result") == 100)
            << detail.constData();
        EXPECT_EQ(OrderRecords(onePass), OrderRecords(tree)) << detail.constData();
        EXPECT_EQ(onePassTrades, treeTrades) << detail.constData();
        EXPECT_EQ(onePassNumbers, treeNumbers) << detail.constData();
    }
    for (int i = 0; i < 600; ++i) {
        const QByteArray query = make.TradeQuery();
        bool success = false;
        QByteArray ids;
        QString key;
        const bool took = ReadTradeQueryAnswer(query, success, ids, key);
        const std::optional<TJsonObject> root = TreeRoot(query);
        if (!root) {
            EXPECT_FALSE(took) << query.constData();
            continue;
        }
        (took ? queryCount.Taken : queryCount.Left)++;
        if (!took)
            continue;
        bool treeSuccess = false;
        QByteArray treeIds;
        QString treeKey;
        ReadTradeQueryRoot(*root, treeSuccess, treeIds, treeKey);
        EXPECT_EQ(success, treeSuccess) << query.constData();
        EXPECT_EQ(ids, treeIds) << query.constData();
        EXPECT_EQ(key, treeKey) << query.constData();
    }
    for (int i = 0; i < 600; ++i) {
        const QByteArray page = make.MerchantPage();
        QList<TOrderInfo> scanned;
        qint64 total = -1;
        bool listed = false;
        const bool took = TPDDShop_MAIN::ScanUndeliveredOrders(page, scanned, total, listed);
        const std::optional<TJsonObject> root = TreeRoot(page);
        if (!root) {
            EXPECT_FALSE(took) << page.constData();
            continue;
        }
        (took ? pageCount.Taken : pageCount.Left)++;
        if (!took)
            continue;
        QList<TOrderInfo> tree;
        qint64 treeTotal = -1;
        TPDDShop_MAIN::ReadUndeliveredOrders(*root, tree, treeTotal);
        EXPECT_EQ(OrderRecords(scanned), OrderRecords(tree)) << page.constData();
        EXPECT_EQ(total, treeTotal) << page.constData();
        EXPECT_EQ(listed, !tree.isEmpty()) << page.constData();
    }
    // Each reader took answers and handed others over: no comparison was
    // empty, and a reader that never takes an answer (or never hands one
    // over) is not hidden by the other two.
    const struct {
        const char* Kind;
        TCount Count;
    } counts[] = {{"trade detail", detailCount}, {"trade query", queryCount}, {"page", pageCount}};
    for (const auto& c : counts) {
        EXPECT_GT(c.Count.Taken, 0) << c.Kind;
        EXPECT_GT(c.Count.Left, 0) << c.Kind;
    }
}
