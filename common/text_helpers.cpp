#include "text_helpers.h"

#include "string_list.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

QString StripSeparators(const QString& Text) {
    const auto separator = [](QChar C) { return C == u',' || C == QChar(0xFF0C) || C == u' '; };
    // Most texts hold none: they are handed back as they are, uncopied.
    if (std::none_of(Text.cbegin(), Text.cend(), separator))
        return Text;
    QString s = Text;
    s.removeIf(separator);
    return s;
}

QString ExtractHost(const QString& Text) {
    static const QRegularExpression host(QStringLiteral(
        R"([a-zA-Z0-9][-a-zA-Z0-9]{0,62}(\.[a-zA-Z0-9][-a-zA-Z0-9]{0,62})+\.?(:\d+)?)"));
    const QRegularExpressionMatch m = host.match(Text);
    return m.hasMatch() ? m.captured(0) : QString();
}

QString EscapeControlChars(const QString& Value) {
    QString out;
    out.reserve(Value.size());
    for (const QChar c : Value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\':
            out += QStringLiteral("\\\\");
            continue;
        case u'\n':
            out += QStringLiteral("\\n");
            continue;
        case u'\r':
            out += QStringLiteral("\\r");
            continue;
        case u'\t':
            out += QStringLiteral("\\t");
            continue;
        default:
            break;
        }
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString UnixToIsoText(qint64 Value) {
    const QString digits = QString::number(Value);
    if (digits.size() == 10) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(Value, Qt::UTC);
        return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral(".000Z");
    }
    // Milliseconds. The fraction is the milliseconds as three digits: for a
    // 13-digit value that is its last three characters; for a short one
    // ("5") its last characters would read as the wrong fraction.
    qint64 secs = Value / 1000;
    qint64 ms = Value % 1000;
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + u'.' +
           QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0')) + u'Z';
}

namespace {

// Parts separated by runs of white space; a double-quoted part may hold
// blanks (a doubled quote inside is one quote).
QStringList AddressParts(const QString& Text) {
    return SplitDelimitedText(Text, u' ', u'"');
}

} // namespace

void SplitFullAddress(const QString& Text, TAddrInfo& Addr) {
    const QStringList p = AddressParts(Text);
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
    const QStringList p = AddressParts(Text);
    if (p.size() < 4)
        return;
    Addr.Province = p[0];
    Addr.city = p[1];
    Addr.area = p[2];
    Addr.Addrs = p[3];
}
