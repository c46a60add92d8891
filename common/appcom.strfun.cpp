/*
 * Splits blank-separated address texts into their parts and fills a TAddrInfo from them. It also
 * offers small text helpers: removing separators, finding a host name in a text and turning a Unix
 * time into ISO 8601 text. Both address splitters go through SplitBlankParts, so a quoted part may
 * hold spaces.
 */
#include "appcom.strfun.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Parts at runs of white space (U+0001..U+0020); a part that begins with a
// double quote runs to the closing quote ("" inside stands for one quote).
QStringList SplitBlankParts(const QString& Text) {
    QStringList parts;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    // Every code point from 1 to 32 counts as blank, so tabs, line breaks and other control
    // characters separate parts too; U+0000 does not.
    auto blank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
    while (i < n) {
        while (i < n && blank(Text[i]))
            ++i;
        if (i >= n)
            break;
        QString part;
        if (Text[i] == u'"') {
            ++i;
            while (i < n) {
                // Inside a quoted part a doubled quote adds one quote character, and a single
                // quote closes the part.
                if (Text[i] == u'"') {
                    if (i + 1 < n && Text[i + 1] == u'"') {
                        part += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += Text[i++];
            }
            // Text right after the closing quote, up to the next blank, joins the same part: "a
            // b"c gives the part a bc.
            while (i < n && !blank(Text[i]))
                part += Text[i++];
        } else {
            while (i < n && !blank(Text[i]))
                part += Text[i++];
        }
        // An empty quoted part such as "" is dropped, so later parts keep their place in the field
        // order.
        if (!part.isEmpty())
            parts << part;
    }
    return parts;
}

} // namespace

QString StripSeparators(const QString& Text) {
    QString r = Text;
    r.remove(u',');
    r.remove(QChar(0xFF0C));
    r.remove(u' ');
    return r;
}

QString ExtractHost(const QString& Text) {
    // Each label starts with a letter or digit and has at most 63 characters, and at least one dot
    // is needed, so a bare word does not match. The search is not anchored, so the first match
    // anywhere in Text is returned.
    static const QRegularExpression re(QStringLiteral(
        "[a-zA-Z0-9][-a-zA-Z0-9]{0,62}(\\.[a-zA-Z0-9][-a-zA-Z0-9]{0,62})+\\.?(:\\d+)?"));
    const QRegularExpressionMatch m = re.match(Text);
    return m.hasMatch() ? m.captured(0) : QString();
}

QString UnixToIsoText(qint64 Value) {
    const QString digits = QString::number(Value);
    // Only exactly 10 digits count as seconds; any other length is read as milliseconds. For
    // example, 1700000000123 gives 1700000000 seconds and the fraction .123 from its last three
    // digits.
    const bool seconds = digits.size() == 10;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds ? Value : Value / 1000, Qt::UTC);
    const QString head = t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    return head + (seconds ? QStringLiteral(".000Z") : u'.' + digits.right(3) + u'Z');
}

void SplitFullAddress(const QString& Text, TAddrInfo& Addr) {
    const QStringList p = SplitBlankParts(Text);
    // Parts beyond the sixth are ignored; with fewer than six, no field is touched.
    if (p.size() < 6)
        return;
    Addr.Province = p[0];
    Addr.city = p[1];
    Addr.area = p[2];
    Addr.Addrs = p[3];
    Addr.Name = p[4];
    Addr.Tel = p[5];
}

void SplitAddress(const QString& Text, TAddrInfo& Addr) {
    const QStringList p = SplitBlankParts(Text);
    if (p.size() < 4)
        return;
    Addr.Province = p[0];
    Addr.city = p[1];
    Addr.area = p[2];
    Addr.Addrs = p[3];
}
