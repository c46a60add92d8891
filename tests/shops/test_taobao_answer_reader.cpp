// The single-pass readers of the trade query and detail answers read what
// the document-tree readers read, or leave the text to them.
#include "json.h"
#include "order_records.h"
#include "taobao_answer_reader.h"
#include "taobao_trade_parser.h"
#include "test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The records the document tree gives for Text, whatever its result.
QList<QStringList> TreeRecords(const QByteArray& Text) {
    QList<TOrderInfo> ol;
    ParseTaobaoTrades(JsonParseObject(QString::fromUtf8(Text)), ol);
    return OrderRecords(ol);
}

QByteArray Package(int N, const QByteArray& Extra = {}) {
    return QStringLiteral(
               "{\"togetherId\":%1,\"receiverName\":\"张%2\",\"receiverState\":\"浙江省\","
               "\"receiverCity\":\"杭州市\",\"receiverDistrict\":\"西湖区\",\"receiverAddress\":"
               "\"文*\",\"receiverMobile\":\"138****%2\",\"payTime\":\"2026-12-11 09:00:00\","
               "\"receiverSecret\":\"r%2\",\"mobileSecret\":\"m%2\",\"trades\":[{\"tid\":\"%2\","
               "\"orders\":[{\"oid\":%3,\"title\":\"杯%2\",\"price\":\"9.90\",\"totalFee\":\"19."
               "80\"}]}]")
               .arg(5000000000000LL + N)
               .arg(N)
               .arg(3100000000000000000LL + N)
               .toUtf8() +
           Extra + '}';
}

// A detail answer and what each of its packages gives.
struct TDetailCase {
    QByteArray Text;
    QList<QStringList> Gives;
};
// The detail answer of the packages Inserted as they stand, and with them
// among 700 generated packages (after the 351st), whose list is read in
// pieces on several threads: Gives(N) is what generated package N gives.
QList<TDetailCase> AloneAndAmongMany(const QByteArray& Inserted,
                                     const QList<QStringList>& InsertedGives,
                                     const std::function<QStringList(int)>& Gives) {
    const auto answer = [](const QByteArray& Packages) {
        return "{\"result\":100,\"data\":{\"packages\":[" + Packages + "]}}";
    };
    QByteArray many;
    QList<QStringList> manyGives;
    for (int i = 0; i < 700; ++i) {
        many += (i ? "," : "") + Package(i);
        manyGives << Gives(i);
        if (i == 350) {
            many += "," + Inserted;
            manyGives << InsertedGives;
        }
    }
    return {{answer(Inserted), InsertedGives}, {answer(many), manyGives}};
}

} // namespace

TEST(TaobaoAnswerReader, DetailReadsAsTheTreeDoes) {
    const QByteArray many = [] {
        QByteArray p;
        for (int i = 0; i < 700; ++i)
            p += (i ? "," : "") + Package(i);
        return "{\"result\":100,\"data\":{\"packages\":[" + p + "]}}";
    }();
    const QByteArray cases[] = {
        "{\"result\":100,\"data\":{\"packages\":[" + Package(1) + "," + Package(2) + "]}}",
        // Blanks everywhere, members in another order, escapes, a pair of
        // surrogates, brackets inside strings of members not read.
        " {\n \"data\" : { \"x\":[\"]}\",{\"y\":\"[{\\\"\"}] , \"packages\" : [ { \"trades\" : [ { "
        "\"orders\" : [ { \"title\" : \"\\u676f\\\"\\\\\\/\\n\\ud83d\\ude00\" , \"oid\" : \"7\" } "
        "] "
        "} ] , \"togetherId\" : \"42\" } ] } , \"result\" : \"100\" } ",
        // A parcel id past 2^53 kept exactly; null members read empty.
        "{\"result\":100,\"data\":{\"packages\":[{\"togetherId\":9007199254740993,"
        "\"receiverName\":null,\"trades\":[{\"orders\":[{\"oid\":1,\"price\":true}]}]}]}}",
        // Packages without trades or orders, or not objects, give nothing; an
        // order that is no object gives an empty record.
        "{\"result\":100,\"data\":{\"packages\":[1,{\"trades\":[]},{\"trades\":[{\"orders\":[]}]},"
        "{\"trades\":[{}]},{\"togetherId\":3,\"trades\":[{\"orders\":[\"x\"]}]}]}}",
        // A later member of the same name stands.
        "{\"result\":100,\"data\":{\"packages\":[{\"togetherId\":1,\"togetherId\":2,\"trades\":[{"
        "\"orders\":[{\"oid\":5}]}],\"trades\":[{\"orders\":[{\"oid\":6}]}]}]}}",
        "{\"result\":100,\"data\":{\"packages\":{}}}",
        "{\"result\":100,\"data\":{}}",
        many,
    };
    for (const QByteArray& text : cases) {
        bool success = false;
        QList<TOrderInfo> ol;
        ol << TOrderInfo(); // appended to
        ASSERT_TRUE(ReadTradeDetailAnswer(text, success, ol)) << text.left(200).constData();
        EXPECT_TRUE(success);
        QList<QStringList> read;
        for (qsizetype i = 1; i < ol.size(); ++i)
            read << OrderFields(ol[i]);
        EXPECT_EQ(read, TreeRecords(text)) << text.left(200).constData();
    }
}

TEST(TaobaoAnswerReader, DetailSuccessAndWhatItLeavesToTheTree) {
    const struct {
        const char* text;
        bool read;    // the reader takes it
        bool success; // "data" present and "result" 100
    } cases[] = {
        {"{\"result\":101,\"data\":{\"packages\":[]}}", true, false},
        {"{\"result\":100}", true, false},
        {"{\"result\":100,\"data\":null}", true, false},
        {"{\"result\":\"100\",\"data\":[]}", true, true},
        {"{\"data\":{}}", true, false},
        // Not JSON, or JSON the tree writes as text.
        {"", false, false},
        {"<html>", false, false},
        {"{\"result\":100,\"data\":{}} x", false, false},
        {"{\"result\":100,\"data\":{\"packages\":[{\"trades\":[{\"orders\":[{\"oid\":01}]}]}]}}",
         false, false},
        {"{\"result\":100,\"data\":{\"packages\":[{\"trades\":[{\"orders\":[{\"oid\":\"\\x\"}]}]}]}"
         "}",
         false, false},
        {"{\"result\":100,\"data\":{\"packages\":[{\"receiverName\":{\"a\":1},\"trades\":[]}]}}",
         false, false},
        {"{\"result\":100,\"data\":{\"packages\":[", false, false},
        // The packages array: blank, or broken between its elements.
        {"{\"result\":100,\"data\":{\"packages\":[ \n]}}", true, true},
        {"{\"result\":100,\"data\":{\"packages\":[{\"trades\":[]},]}}", false, false},
        {"{\"result\":100,\"data\":{\"packages\":[,{\"trades\":[]}]}}", false, false},
        {"{\"result\":100,\"data\":{\"packages\":[{\"trades\":[]} {\"trades\":[]}]}}", false,
         false},
        {"{\"result\":100,\"data\":{\"packages\":[{\"trades\":[]}}]}}", false, false},
        {"{\"result\":100,\"data\":{\"packages\":[{\"trades\":[]]}}", false, false},
        {"{\"result\":100,\"data\":{\"packages\":[{\"x\":\"]\\\"}]}}", false, false},
    };
    for (const auto& c : cases) {
        bool success = false;
        QList<TOrderInfo> ol;
        EXPECT_EQ(ReadTradeDetailAnswer(QByteArray(c.text), success, ol), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(success, c.success) << c.text;
        }
        EXPECT_TRUE(ol.isEmpty()) << c.text;
    }
    // A package the reader leaves to the tree, far into a long answer (read
    // in pieces on several threads): the whole answer is left, nothing
    // appended.
    for (const int bad : {0, 349, 699}) {
        QByteArray p;
        for (int i = 0; i < 700; ++i)
            p += (i ? "," : "") + Package(i, i == bad ? ",\"receiverCity\":[1]" : "");
        bool success = false;
        QList<TOrderInfo> ol;
        EXPECT_FALSE(ReadTradeDetailAnswer("{\"result\":100,\"data\":{\"packages\":[" + p + "]}}",
                                           success, ol))
            << bad;
        EXPECT_TRUE(ol.isEmpty()) << bad;
    }
    // A number is read as written.
    bool success = false;
    QList<TOrderInfo> ol;
    ASSERT_TRUE(ReadTradeDetailAnswer(
        "{\"result\":100,\"data\":{\"packages\":[{\"togetherId\":\"12\",\"trades\":[{\"orders\":[{"
        "\"oid\":1,\"price\":39.90,\"totalFee\":2e1}]}]}]}}",
        success, ol));
    ASSERT_EQ(ol.size(), 1);
    EXPECT_EQ(ol[0].order_amount, QStringLiteral("39.90"));
    EXPECT_EQ(ol[0].goods_amount, QStringLiteral("2e1"));
    EXPECT_EQ(ol[0].shipment_id, QStringLiteral("12,,"));
}

// Each record comes with the ids of its package's trades, in the answer's
// order, on both paths: the service reports deliveries by trade, and a
// package of several trades is one record.
TEST(TaobaoAnswerReader, DetailGivesEachRecordItsPackagesTradeIds) {
    // A trade without an id (none, null, empty, no object) is left out; a
    // later id of the same trade stands; a later "trades" member stands for
    // the package; a package without a first order gives no record.
    const QByteArray packages = R"(
      {"togetherId":1,"trades":[{"tid":"11","orders":[{"oid":5}]},{"tid":12,"orders":[{"oid":6}]},
        {"orders":[]},{"tid":null},{"tid":""},"x",{"tid":"13","tid":"14"}]},
      {"togetherId":2,"trades":[{"tid":"21"}],"trades":[{"orders":[{"oid":7}],"tid":"22"}]},
      {"togetherId":3,"trades":[{"tid":"31","orders":[]},{"tid":"32","orders":[{"oid":8}]}]},
      {"togetherId":4,"trades":[{"orders":[{"oid":9}]}]})";
    const QList<QStringList> expected = {
        {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14")},
        {QStringLiteral("22")},
        {}};
    // Once as it stands, once among many packages (read in pieces on several
    // threads), where every record must keep its own package's ids.
    for (const TDetailCase& c : AloneAndAmongMany(
             packages, expected, [](int N) { return QStringList{QString::number(N)}; })) {
        bool success = false;
        QList<TOrderInfo> onePass, tree;
        QList<QStringList> onePassTrades = {{QStringLiteral("kept")}}, treeTrades;
        onePass << TOrderInfo(); // both lists are appended to
        ASSERT_TRUE(ReadTradeDetailAnswer(c.Text, success, onePass, false, &onePassTrades));
        ParseTaobaoTrades(JsonParseObjectUtf8(c.Text), tree, &treeTrades);
        EXPECT_EQ(onePassTrades.takeFirst(), QStringList{QStringLiteral("kept")});
        onePass.removeFirst();
        EXPECT_EQ(onePassTrades, c.Gives);
        EXPECT_EQ(treeTrades, c.Gives);
        EXPECT_EQ(OrderRecords(onePass), OrderRecords(tree));
        EXPECT_EQ(onePass.size(), c.Gives.size());
    }
    // An id the tree writes as JSON text leaves the answer to the tree.
    bool success = false;
    QList<TOrderInfo> ol;
    QList<QStringList> trades;
    EXPECT_FALSE(ReadTradeDetailAnswer(
        R"({"result":100,"data":{"packages":[{"trades":[{"orders":[{"oid":1}]},{"tid":[2]}]}]}})",
        success, ol, false, &trades));
    EXPECT_TRUE(ol.isEmpty());
    EXPECT_TRUE(trades.isEmpty());
}

// Each record comes with every number of its package, on both paths: a
// later fetch may list the package under any of its trade ids or order
// numbers, and a purchase made for the package must be found by each.
TEST(TaobaoAnswerReader, DetailGivesEachRecordEveryNumberOfItsPackage) {
    // Each trade's id, then its orders' numbers, trade by trade; a number
    // already given (an order numbered as its trade, one listed twice) is
    // not given again; empty and missing numbers, and orders that are no
    // objects, give none; a trade's id comes before its orders' numbers
    // wherever it is written; a later "orders" member stands for the trade
    // and a later "trades" member for the package.
    const QByteArray packages = R"(
      {"togetherId":1,"trades":[{"tid":"11","orders":[{"oid":11},{"oid":"5"},{"oid":6}]},
        {"orders":[{"oid":7},{"oid":5}],"tid":12},{"orders":[{"oid":null},{"oid":""},{},"8",[9]]},
        {"tid":"13","orders":[{"oid":1}],"orders":[{"oid":2,"oid":3}]}]},
      {"togetherId":2,"trades":[{"tid":"21","orders":[{"oid":4}]}],
        "trades":[{"tid":"22","orders":[{"oid":23}]},{"orders":[{"oid":40},{"oid":41}],"tid":"41"}]},
      {"togetherId":3,"trades":[{"orders":[{"title":"x"}]}]})";
    const auto list = [](std::initializer_list<const char*> Numbers) {
        QStringList l;
        for (const char* n : Numbers)
            l << QString::fromLatin1(n);
        return l;
    };
    const QList<QStringList> expected = {
        list({"11", "5", "6", "12", "7", "13", "3"}), list({"22", "23", "41", "40"}), {}};
    // Once as it stands, once among many packages (read in pieces on several
    // threads), where every record must keep its own package's numbers.
    for (const TDetailCase& c : AloneAndAmongMany(packages, expected, [](int N) {
             return QStringList{QString::number(N), QString::number(3100000000000000000LL + N)};
         })) {
        bool success = false;
        QList<TOrderInfo> onePass, tree;
        QList<QStringList> onePassTrades, treeTrades, treeNumbers;
        QList<QStringList> onePassNumbers = {{QStringLiteral("kept")}};
        ASSERT_TRUE(ReadTradeDetailAnswer(c.Text, success, onePass, false, &onePassTrades,
                                          &onePassNumbers));
        ParseTaobaoTrades(JsonParseObjectUtf8(c.Text), tree, &treeTrades, &treeNumbers);
        EXPECT_EQ(onePassNumbers.takeFirst(), QStringList{QStringLiteral("kept")});
        EXPECT_EQ(onePassNumbers, c.Gives);
        EXPECT_EQ(treeNumbers, c.Gives);
        EXPECT_EQ(onePassTrades, treeTrades);
        EXPECT_EQ(OrderRecords(onePass), OrderRecords(tree));
    }
    // An order number the tree writes as JSON text leaves the answer to the
    // tree, in a later trade too.
    bool success = false;
    QList<TOrderInfo> ol;
    QList<QStringList> numbers;
    EXPECT_FALSE(ReadTradeDetailAnswer(
        R"({"result":100,"data":{"packages":[{"trades":[{"orders":[{"oid":1}]},)"
        R"({"tid":"2","orders":[{"oid":{"x":3}}]}]}]}})",
        success, ol, false, nullptr, &numbers));
    EXPECT_TRUE(ol.isEmpty());
    EXPECT_TRUE(numbers.isEmpty());
}

TEST(TaobaoAnswerReader, QueryRewritesTheParcelIds) {
    // The same rewrite done with Qt's own JSON classes (the answers here hold
    // whole numbers and plain texts only, which those keep as written).
    const auto tree = [](const QByteArray& Text, QString& Key) {
        const auto text = [](const QJsonValue& V) {
            return V.isDouble() ? QString::number(V.toInteger()) : V.toString();
        };
        const QJsonObject data =
            QJsonDocument::fromJson(Text).object().value(QStringLiteral("data")).toObject();
        Key = text(data.value(QStringLiteral("randCacheKey")));
        QJsonArray list = data.value(QStringLiteral("tradesTogether")).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject e = list.at(i).toObject();
            e.remove(QStringLiteral("tids"));
            e.insert(QStringLiteral("tids"), text(e.value(QStringLiteral("togetherId"))));
            list.replace(i, e);
        }
        return list;
    };
    const QByteArray cases[] = {
        "{\"result\":100,\"data\":{\"tradesTogether\":[{\"togetherId\":5000000000001,\"tids\":["
        "\"31\","
        "\"32\"],\"tradeNum\":2},{\"tids\":[],\"togetherId\":7}],\"randCacheKey\":\"k1\"}}",
        " { \"data\" : { \"randCacheKey\" : 12 , \"tradesTogether\" : [ { \"togetherId\" : "
        "\"a\\\"b\" "
        ", \"x\" : { \"s\" : \"a b\\\" c\" , \"n\" : [ 1 , 2 ] } } ] } , \"result\" : 100 } ",
        "{\"result\":100,\"data\":{\"tradesTogether\":[{\"tids\":[\"1\"]}]}}",
    };
    for (const QByteArray& text : cases) {
        bool success = false;
        QByteArray ids;
        QString key;
        ASSERT_TRUE(ReadTradeQueryAnswer(text, success, ids, key)) << text.constData();
        EXPECT_TRUE(success);
        EXPECT_FALSE(ids.contains(' ') && !ids.contains("a b")) << ids.constData();
        QString treeKey;
        const QJsonArray expected = tree(text, treeKey);
        EXPECT_EQ(QJsonDocument::fromJson(ids).array(), expected) << ids.constData();
        EXPECT_EQ(key, treeKey);
        // The document-tree path sends the very same bytes.
        bool treeSuccess = false;
        QByteArray treeIds;
        ReadTradeQueryRoot(JsonParseObjectUtf8(text), treeSuccess, treeIds, treeKey);
        EXPECT_TRUE(treeSuccess);
        EXPECT_EQ(treeIds, ids);
        EXPECT_EQ(treeKey, key);
    }
    const struct {
        const char* text;
        bool read;
        bool success;
    } others[] = {
        {"{\"result\":100,\"data\":{\"tradesTogether\":[]}}", true, true},
        {"{\"result\":100}", true, true},
        {"{\"result\":0,\"data\":{\"tradesTogether\":[{\"togetherId\":1}]}}", true, false},
        {"{\"result\":100,\"data\":{\"tradesTogether\":[1]}}", false, false},
        {"{\"result\":100,\"data\":{\"tradesTogether\":[{\"togetherId\":[1]}]}}", false, false},
        {"not json", false, false},
    };
    for (const auto& c : others) {
        bool success = false;
        QByteArray ids = "old";
        QString key;
        EXPECT_EQ(ReadTradeQueryAnswer(QByteArray(c.text), success, ids, key), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(success, c.success) << c.text;
            if (!QByteArray(c.text).contains("togetherId")) {
                EXPECT_TRUE(ids.isEmpty()) << c.text;
            }
        }
    }
}
