/*
 * Splits text into items and joins items into text, in the manner of a quoted list. Items are
 * separated by a delimiter; an item that holds blanks, the delimiter or the quote character is
 * wrapped in quote characters, with inner quotes doubled. Joining quotes exactly the items that
 * splitting would otherwise cut apart or trim.
 */
#include "string_list.h"

#include <algorithm>

namespace {
inline bool IsBlank(QChar c) {
    // Codes 1 to 32 count as blank. NUL is excluded because it ends the text.
    return c.unicode() >= 1 && c.unicode() <= 32;
}
} // namespace

QStringList SplitDelimitedText(const QString& Text, QChar Delimiter, QChar QuoteChar) {
    QStringList out;
    const qsizetype n = Text.size();
    qsizetype p = 0;
    // A NUL character ends the text, as it does for the platform's lists.
    const qsizetype end = [&] {
        const qsizetype z = Text.indexOf(QChar(0));
        return z < 0 ? n : z;
    }();
    // Leading blanks are skipped, so text that is all blanks gives an empty list.
    while (p < end && IsBlank(Text[p]))
        ++p;
    while (p < end) {
        QString item;
        if (Text[p] == QuoteChar) {
            ++p;
            while (p < end) {
                // A doubled quote inside a quoted item reads as one: "a""b" gives a"b. Without a
                // closing quote, the item runs to the end of the text.
                if (Text[p] == QuoteChar) {
                    if (p + 1 < end && Text[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += Text[p++];
            }
        } else {
            const qsizetype start = p;
            // An unquoted item also stops at any blank. With ',' as delimiter, "a b" gives two
            // items, "a" and "b".
            while (p < end && Text[p].unicode() > 32 && Text[p] != Delimiter)
                ++p;
            item = Text.mid(start, p - start);
        }
        out << item;
        while (p < end && IsBlank(Text[p]))
            ++p;
        // Consecutive delimiters give empty items: "a,,b" gives a, an empty item, then b.
        if (p < end && Text[p] == Delimiter) {
            // A delimiter that is the last character adds an empty item, so "a," gives two items.
            // A delimiter followed only by blanks adds nothing.
            if (p + 1 >= end)
                out << QString();
            do {
                ++p;
            } while (p < end && IsBlank(Text[p]));
        }
    }
    return out;
}

QString JoinDelimitedText(const QStringList& Items, QChar Delimiter, QChar QuoteChar) {
    QString out;
    qsizetype length = Items.size();
    for (const QString& item : Items)
        length += item.size();
    // The reserve counts the item lengths plus one per delimiter; quoting may still grow the text.
    out.reserve(length);
    for (qsizetype i = 0; i < Items.size(); ++i) {
        if (i > 0)
            out += Delimiter;
        const QString& item = Items[i];
        const bool quote = std::any_of(item.cbegin(), item.cend(), [&](QChar c) {
            // Any character up to code 32 (NUL included), the delimiter or the quote forces
            // quoting. An empty item writes nothing at all.
            return c.unicode() <= 32 || c == Delimiter || c == QuoteChar;
        });
        if (!quote) {
            out += item;
            continue;
        }
        QString doubled = item;
        doubled.replace(QuoteChar, QString(2, QuoteChar));
        // With ',' and '"', the item a"b becomes "a""b".
        out += QuoteChar + doubled + QuoteChar;
    }
    return out;
}
