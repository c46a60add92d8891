#include "taobao_answer_reader.h"

#include "helper_threads.h"
#include "json.h"
#include "json_scan.h"
#include "taobao_trade_parser.h"

#include <QThread>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Text as a JSON string literal.
void AppendJsonString(QByteArray& Out, const QString& Text) {
    Out += '"';
    qsizetype run = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c != u'"' && c != u'\\' && c >= 0x20)
            continue;
        Out += QStringView(Text).mid(run, i - run).toUtf8();
        run = i + 1;
        if (c >= 0x20) {
            Out += '\\';
            Out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            Out += "\\u00";
            Out += hex[c >> 4];
            Out += hex[c & 15];
        }
    }
    Out += QStringView(Text).mid(run).toUtf8();
    Out += '"';
}

// The text a scalar reads as (JsonScalarText) written as AppendJsonString
// writes it. Numbers and plain ASCII strings need no escaping, and their
// bytes are written as they stand.
void AppendTextLiteral(QByteArray& Out, const TJsonScalar& V) {
    const bool asWritten =
        V.Kind == TJsonKind::Number || (V.Kind == TJsonKind::String && !V.Escaped &&
                                        std::all_of(V.Raw.begin(), V.Raw.end(), [](char c) {
                                            return static_cast<unsigned char>(c) < 0x80;
                                        }));
    if (!asWritten) {
        AppendJsonString(Out, JsonScalarText(V));
        return;
    }
    Out += '"';
    Out.append(V.Raw.data(), static_cast<qsizetype>(V.Raw.size()));
    Out += '"';
}

// The root's "result" and whether "data" is present (not null).
struct TRootState {
    qint64 Result = 0;
    bool HasData = false;
};

bool IsNull(TScan& S) {
    S.Blanks();
    return S.p + 4 <= S.e && std::memcmp(S.p, "null", 4) == 0;
}

// One package at the cursor: a record appended to Found when it has a first
// order of its first trade, and beside it the ids of the package's trades to
// Trades and every number of the package (each trade's id, then the numbers
// of its orders) to Numbers.
bool ReadPackage(TScan& s, QList<TOrderInfo>& Found, QList<QStringList>& Trades,
                 QList<QStringList>& Numbers) {
    if (!s.At('{'))
        return s.Skip();
    TOrderInfo o;
    bool hasOrder = false;
    QString receiverSecret, mobileSecret;
    // The trade ids held aside: for most packages they are the numbers
    // themselves (an order numbered as its trade), and the two lists then
    // share one.
    QVarLengthArray<QString, 4> tids;
    QStringList numbers;
    const bool ok = Members(s, [&](const QByteArray& key) {
        const auto text = [&](QString& Out) { return ScanText(s, &Out); };
        // Read as a number as the tree reads it, without its text.
        if (KeyIs(key, "togetherId"))
            return ScanInt(s, o.goodsID);
        if (KeyIs(key, "receiverName"))
            return text(o.rec_name);
        if (KeyIs(key, "receiverState"))
            return text(o.rec_province);
        if (KeyIs(key, "receiverCity"))
            return text(o.rec_city);
        if (KeyIs(key, "receiverDistrict"))
            return text(o.rec_district);
        if (KeyIs(key, "receiverAddress"))
            return text(o.rec_Addrs);
        if (KeyIs(key, "receiverMobile"))
            return text(o.rec_tel);
        if (KeyIs(key, "payTime"))
            return text(o.paytime);
        if (KeyIs(key, "receiverSecret"))
            return text(receiverSecret);
        if (KeyIs(key, "mobileSecret"))
            return text(mobileSecret);
        if (!KeyIs(key, "trades"))
            return s.Skip();
        // A later "trades" member stands for the package, as in the tree.
        hasOrder = false;
        o.ordersn.clear();
        o.Name.clear();
        o.order_amount.clear();
        o.goods_amount.clear();
        tids.clear();
        numbers.clear();
        if (!s.At('['))
            return s.Skip();
        return Elements(s, [&](int t) {
            if (!s.At('{'))
                return s.Skip();
            // Every trade's id (the service reports deliveries by it) and
            // every order's number (a later fetch may list the package under
            // any of them); the first trade's first order besides. The
            // numbers of the trade's orders go straight into the package's
            // list after those of the trades before, and the trade's id goes
            // before them once it is known (the service writes it after the
            // orders).
            QString tid;
            const qsizetype at = numbers.size();
            const bool read = Members(s, [&](const QByteArray& tk) {
                if (KeyIs(tk, "tid"))
                    return text(tid);
                if (!KeyIs(tk, "orders"))
                    return s.Skip();
                // A later "orders" member stands for the trade.
                numbers.resize(at);
                if (t == 0)
                    hasOrder = false;
                if (!s.At('['))
                    return s.Skip();
                return Elements(s, [&](int n) {
                    const bool first = t == 0 && n == 0;
                    if (first) {
                        hasOrder = true;
                        o.ordersn.clear();
                        o.Name.clear();
                        o.order_amount.clear();
                        o.goods_amount.clear();
                    }
                    if (!s.At('{'))
                        return s.Skip();
                    QString oid;
                    const bool orderRead = Members(s, [&](const QByteArray& orderKey) {
                        if (KeyIs(orderKey, "oid"))
                            return text(oid);
                        if (!first)
                            return s.Skip();
                        if (KeyIs(orderKey, "title"))
                            return text(o.Name);
                        if (KeyIs(orderKey, "price"))
                            return text(o.order_amount);
                        if (KeyIs(orderKey, "totalFee"))
                            return text(o.goods_amount);
                        return s.Skip();
                    });
                    if (first)
                        o.ordersn = oid;
                    if (!oid.isEmpty() && !numbers.contains(oid))
                        numbers.append(std::move(oid));
                    return orderRead;
                });
            });
            if (!read)
                return false;
            if (tid.isEmpty())
                return true;
            // The id first: given by an earlier trade, it stays there; an
            // order of this trade numbered as the trade moves before the
            // others.
            const qsizetype was = numbers.indexOf(tid);
            if (was < 0 || was > at) {
                if (was > at)
                    numbers.remove(was);
                numbers.insert(at, tid);
            }
            tids.append(std::move(tid));
            return true;
        });
    });
    if (!ok)
        return false;
    if (hasOrder) {
        o.orderid = o.ordersn;
        o.shipment_id = TaobaoShipmentHandle(o.goodsID, receiverSecret, mobileSecret);
        Found.append(std::move(o));
        if (std::equal(tids.cbegin(), tids.cend(), numbers.cbegin(), numbers.cend()))
            Trades.append(numbers);
        else
            Trades.append(QStringList(tids.cbegin(), tids.cend()));
        Numbers.append(std::move(numbers));
    }
    return true;
}

// Where the elements of the array whose "[" is at P end: the position of
// each "," or "]" after an element, found by a quick look that follows only
// strings and brackets; empty when the text ends first or nests deeper than
// the checking reader goes. Each element is then read with the checking
// reader, which must end right at its separator.
std::vector<const char*> ElementEnds(const char* P, const char* E) {
    std::vector<const char*> ends;
    int depth = 0;
    bool blank = true; // nothing but blanks since "[" (an empty array)
    for (++P; P < E; ++P) {
        const char c = *P;
        if (c == '"') {
            for (++P;; ++P) {
                P = PlainStringRun(P, E);
                if (P == E)
                    return {};
                if (*P == '"')
                    break;
                if (*P == '\\' && ++P == E)
                    return {};
            }
            blank = false;
        } else if (c == '{' || c == '[') {
            if (++depth > TScan::MaxSkipDepth)
                return {};
            blank = false;
        } else if (c == '}' || (c == ']' && depth > 0)) {
            if (--depth < 0)
                return {};
        } else if (c == ']' || (c == ',' && depth == 0)) {
            if (c == ',' || !blank)
                ends.push_back(P);
            if (c == ']')
                return ends;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            blank = false;
        }
    }
    return {};
}

// Packages read as one piece of work, and the most helper threads that read
// pieces beside the caller.
constexpr size_t KPackagesPerPiece = 100;
constexpr size_t KMaxPackageHelpers = 5;

// The packages array at the cursor, read in pieces on several threads when
// there are many elements.
bool ReadPackages(TScan& s, QList<TOrderInfo>& Found, QList<QStringList>& Trades,
                  QList<QStringList>& Numbers) {
    if (!s.At('['))
        return s.Skip();
    const std::vector<const char*> ends = ElementEnds(s.p, s.e);
    if (ends.empty()) {
        // An empty array; anything else the quick look refused is no text
        // this reader takes.
        ++s.p;
        return s.Take(']');
    }
    std::vector<const char*> starts;
    starts.reserve(ends.size());
    starts.push_back(s.p + 1);
    for (size_t i = 0; i + 1 < ends.size(); ++i)
        starts.push_back(ends[i] + 1);
    s.p = ends.back() + 1;
    const auto readRange = [&starts, &ends](size_t From, size_t To, QList<TOrderInfo>& Out,
                                            QList<QStringList>& OutTrades,
                                            QList<QStringList>& OutNumbers) {
        Out.reserve(static_cast<qsizetype>(To - From));
        OutTrades.reserve(static_cast<qsizetype>(To - From));
        OutNumbers.reserve(static_cast<qsizetype>(To - From));
        for (size_t i = From; i < To; ++i) {
            TScan one(starts[i], ends[i]);
            if (!ReadPackage(one, Out, OutTrades, OutNumbers) || !one.AtEnd())
                return false;
        }
        return true;
    };
    const size_t n = starts.size();
    if (n < KPackagesPerPiece * 2)
        return readRange(0, n, Found, Trades, Numbers);
    // The packages go in small pieces to whichever thread is free next, the
    // caller's own included: a helper that gets its turn late takes fewer
    // pieces instead of holding up the whole answer.
    const size_t pieces = (n + KPackagesPerPiece - 1) / KPackagesPerPiece;
    std::vector<QList<TOrderInfo>> read(pieces);
    std::vector<QList<QStringList>> readTrades(pieces);
    std::vector<QList<QStringList>> readNumbers(pieces);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (size_t p = next++; p < pieces && !failed; p = next++) {
            if (!readRange(p * KPackagesPerPiece, std::min(n, (p + 1) * KPackagesPerPiece), read[p],
                           readTrades[p], readNumbers[p]))
                failed = true;
        }
    };
    const size_t helpers =
        std::min<size_t>({KMaxPackageHelpers, pieces - 1,
                          static_cast<size_t>(std::max(1, QThread::idealThreadCount() - 1))});
    std::vector<TAsideResult<void>> running;
    for (size_t k = 0; k < helpers; ++k)
        running.push_back(RunAside(work));
    work();
    for (TAsideResult<void>& r : running)
        r.get();
    if (failed)
        return false;
    Found.reserve(Found.size() + static_cast<qsizetype>(n));
    Trades.reserve(Trades.size() + static_cast<qsizetype>(n));
    Numbers.reserve(Numbers.size() + static_cast<qsizetype>(n));
    for (size_t p = 0; p < pieces; ++p) {
        Found.append(std::move(read[p]));
        Trades.append(std::move(readTrades[p]));
        Numbers.append(std::move(readNumbers[p]));
    }
    return true;
}

} // namespace

bool ReadTradeDetailAnswer(const QByteArray& Utf8, bool& Success, QList<TOrderInfo>& Orders,
                           bool AnyResult, QList<QStringList>* Trades,
                           QList<QStringList>* Numbers) {
    TScan s(Utf8.constData(), Utf8.constData() + Utf8.size());
    TRootState root;
    QList<TOrderInfo> found;
    QList<QStringList> foundTrades, foundNumbers;
    const bool ok = Members(s, [&](const QByteArray& key) {
        if (KeyIs(key, "result"))
            return ScanInt(s, root.Result);
        if (!KeyIs(key, "data"))
            return s.Skip();
        root.HasData = !IsNull(s);
        found.clear();
        foundTrades.clear();
        foundNumbers.clear();
        if (!s.At('{'))
            return s.Skip();
        return Members(s, [&](const QByteArray& dk) {
            if (!KeyIs(dk, "packages"))
                return s.Skip();
            found.clear();
            foundTrades.clear();
            foundNumbers.clear();
            return ReadPackages(s, found, foundTrades, foundNumbers);
        });
    });
    if (!ok || !s.AtEnd())
        return false;
    Success = root.HasData && root.Result == 100;
    if (Success || AnyResult) {
        Orders.append(std::move(found));
        if (Trades)
            Trades->append(std::move(foundTrades));
        if (Numbers)
            Numbers->append(std::move(foundNumbers));
    }
    return true;
}

bool ReadTradeQueryAnswer(const QByteArray& Utf8, bool& Success, QByteArray& TogetherIds,
                          QString& RandCacheKey) {
    TScan s(Utf8.constData(), Utf8.constData() + Utf8.size());
    TRootState root;
    // The changed array is written straight into its text, "[" first.
    QByteArray ids;
    int count = 0;
    const auto restart = [&] {
        ids.clear();
        ids.reserve(Utf8.size());
        ids += '[';
        count = 0;
    };
    QString key;
    // Copies the value at the cursor without blanks outside strings.
    const auto compact = [&](QByteArray& Out) {
        s.Blanks();
        const char* start = s.p;
        if (!s.Skip())
            return false;
        AppendCompactJson(Out, start, s.p);
        return true;
    };
    const auto element = [&](int) {
        if (!s.At('{'))
            return false; // the tree reader's business
        ids += count++ > 0 ? ",{" : "{";
        TJsonScalar together;
        const bool ok = Members(s, [&](const QByteArray& k) {
            if (KeyIs(k, "tids"))
                return s.Skip();
            if (KeyIs(k, "togetherId")) {
                const char* at = s.p;
                if (!s.Scalar(together))
                    return false;
                s.p = at;
            }
            // A name that needs escaping, or that is not plain ASCII, is left
            // to the tree reader (which writes it from its characters).
            for (const char c : k)
                if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
                    static_cast<unsigned char>(c) >= 0x80)
                    return false;
            ids += '"';
            ids += k;
            ids += "\":";
            if (!compact(ids))
                return false;
            ids += ',';
            return true;
        });
        if (!ok)
            return false;
        ids += "\"tids\":";
        AppendTextLiteral(ids, together);
        ids += '}';
        return true;
    };
    restart();
    const bool ok = Members(s, [&](const QByteArray& k) {
        if (KeyIs(k, "result"))
            return ScanInt(s, root.Result);
        if (!KeyIs(k, "data"))
            return s.Skip();
        restart();
        key.clear();
        if (!s.At('{'))
            return s.Skip();
        return Members(s, [&](const QByteArray& dk) {
            if (KeyIs(dk, "randCacheKey"))
                return ScanText(s, &key);
            if (!KeyIs(dk, "tradesTogether"))
                return s.Skip();
            restart();
            if (!s.At('['))
                return s.Skip();
            return Elements(s, element);
        });
    });
    if (!ok || !s.AtEnd())
        return false;
    Success = root.Result == 100;
    if (count > 0) {
        ids += ']';
        TogetherIds = std::move(ids);
    } else {
        TogetherIds.clear();
    }
    RandCacheKey = key;
    return true;
}

void ReadTradeQueryRoot(const TJsonObject& Root, bool& Success, QByteArray& TogetherIds,
                        QString& RandCacheKey) {
    Success = JsonInt(Root, u"result") == 100;
    const TJsonObject data = Root.value(QLatin1StringView("data")).toObject();
    QByteArray ids;
    int count = 0;
    for (const TJsonValue& v : data.value(QLatin1StringView("tradesTogether")).toArray()) {
        // An element that is no object stands for an empty one.
        const TJsonObject e = v.toObject();
        QByteArray out = "{";
        for (const auto& member : e) {
            const QString name = member.key();
            if (name == u"tids")
                continue;
            AppendJsonString(out, name);
            out += ':';
            out += member.value().toCompactJson();
            out += ',';
        }
        out += "\"tids\":";
        AppendJsonString(out, JsonText(e, u"togetherId"));
        out += '}';
        if (count++ > 0)
            ids += ',';
        ids += out;
    }
    TogetherIds = count > 0 ? '[' + ids + ']' : QByteArray();
    RandCacheKey = JsonText(data, u"randCacheKey");
}
