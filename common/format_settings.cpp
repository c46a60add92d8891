/*
 * Formats and parses dates, times and numbers under a TFormatSettings. In formatting, '/' in the
 * short date format and ':' in the long time format stand for the settings' separators. Parsing
 * splits at those separators, reads each part as plain ASCII digits and orders year, month and day
 * by the letters of the short date format. FormatSettings returns one shared settings object, and
 * date errors are raised as EDateTimeError with a readable message.
 */
#include "format_settings.h"
#include "clock.h"
#include "text_helpers.h"

#include <QStringList>

namespace {

QString Expand(const QString& Format, QChar From, QChar To) {
    QString out;
    for (const QChar c : Format)
        out += c == From ? To : c;
    return out;
}

// Qt reads letters as format characters: quote the separator when it is one.
QString QtFormat(const QString& Format, QChar From, QChar To) {
    if (!To.isLetter())
        return Expand(Format, From, To);
    // A letter separator is first replaced by U+0001 and then wrapped in single quotes, so Qt
    // prints it literally. Replacing it directly would also quote the same letter where it appears
    // in the format itself.
    return Expand(Format, From, u'\x01').replace(u'\x01', QLatin1Char('\'') + To + u'\'');
}

bool ReadInt(const QString& Text, int& Value) {
    // At most nine digits, so the value always fits in an int; signs and non-ASCII digits are
    // refused.
    if (Text.isEmpty() || Text.size() > 9)
        return false;
    for (const QChar c : Text)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    Value = Text.toInt();
    return true;
}

// The order of year, month and day in the short date format.
QString DateOrder(const QString& Format) {
    QString order;
    for (const QChar c : Format) {
        const QChar l = c.toLower();
        if ((l == u'y' || l == u'm' || l == u'd') && !order.contains(l))
            order += l;
    }
    // A format lacking any one of the three letters falls back to year, month, day.
    return order.size() == 3 ? order : QStringLiteral("ymd");
}

bool ReadDate(const QString& Text, const TFormatSettings& Fmt, QDate& Date) {
    const QStringList parts = Text.split(Fmt.DateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int n[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i)
        if (!ReadInt(parts[i].trimmed(), n[i]))
            return false;
    const QString order = DateOrder(Fmt.ShortDateFormat);
    int y = 0, m = 0, d = 0;
    // With two parts the year is the current one from TClock: 3/4 under a month-first format is
    // March 4 of this year.
    if (parts.size() == 2) {
        // Month and day, in the format's order, of this year.
        y = TClock::Instance().Now().date().year();
        const bool monthFirst = order.indexOf(u'm') < order.indexOf(u'd');
        m = monthFirst ? n[0] : n[1];
        d = monthFirst ? n[1] : n[0];
    } else {
        for (int i = 0; i < 3; ++i) {
            if (order[i] == u'y')
                y = n[i];
            else if (order[i] == u'm')
                m = n[i];
            else
                d = n[i];
        }
        // Years written with one or two digits fall in 1950 to 2049: 49 becomes 2049 and 50
        // becomes 1950.
        const int yearDigits = parts[order.indexOf(u'y')].trimmed().size();
        if (yearDigits <= 2)
            y += y >= 50 ? 1900 : 2000;
    }
    // QDate rejects values such as month 13 or February 30, and the whole parse then fails.
    Date = QDate(y, m, d);
    return Date.isValid();
}

bool ReadTime(const QString& Text, const TFormatSettings& Fmt, QTime& Time) {
    const QStringList parts = Text.split(Fmt.TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int h = 0, m = 0, s = 0, ms = 0;
    // Time parts are not trimmed, so a space next to a separator makes the parse fail.
    if (!ReadInt(parts[0], h) || !ReadInt(parts[1], m))
        return false;
    if (parts.size() == 3) {
        const QStringList sec = parts[2].split(u'.');
        if (sec.size() > 2 || !ReadInt(sec[0], s))
            return false;
        // Fraction digits are read as a whole number of milliseconds, so .5 is 5 ms and .050 is 50
        // ms.
        if (sec.size() == 2 && (!ReadInt(sec[1], ms) || sec[1].size() > 3))
            return false;
    }
    Time = QTime(h, m, s, ms);
    return Time.isValid();
}

} // namespace

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

QString DateToStr(const QDate& Value, const TFormatSettings& Fmt) {
    return Value.toString(QtFormat(Fmt.ShortDateFormat, u'/', Fmt.DateSeparator));
}

QString DateTimeToStr(const QDateTime& Value, const TFormatSettings& Fmt) {
    const QString date = DateToStr(Value.date(), Fmt);
    // Midnight prints as the date alone.
    if (Value.time() == QTime(0, 0))
        return date;
    return date + u' ' +
           Value.time().toString(QtFormat(Fmt.LongTimeFormat, u':', Fmt.TimeSeparator));
}

bool TryStrToDateTime(const QString& Text, QDateTime& Value, const TFormatSettings& Fmt) {
    // Date and time are separated by spaces; more than two parts fail.
    const QStringList parts = Text.trimmed().split(u' ', Qt::SkipEmptyParts);
    QDate date;
    QTime time(0, 0);
    if (parts.size() == 1) {
        if (ReadDate(parts[0], Fmt, date)) {
            Value = QDateTime(date, time);
            return true;
        }
        if (ReadTime(parts[0], Fmt, time)) {
            // A time given alone is placed on 1899-12-30.
            Value = QDateTime(QDate(1899, 12, 30), time);
            return true;
        }
        return false;
    }
    if (parts.size() != 2 || !ReadDate(parts[0], Fmt, date) || !ReadTime(parts[1], Fmt, time))
        return false;
    Value = QDateTime(date, time);
    return true;
}

bool TryStrToFloat(const QString& Text, double& Value, const TFormatSettings& Fmt) {
    QString t = Text.trimmed();
    if (t.isEmpty())
        return false;
    if (Fmt.DecimalSeparator != u'.') {
        if (t.contains(u'.'))
            return false;
        t.replace(Fmt.DecimalSeparator, u'.');
    }
    // Only ASCII digits, '.', signs and exponent letters may remain, so inner spaces and thousands
    // separators make the parse fail.
    for (const QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'+' &&
            c != u'e' && c != u'E')
            return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return false;
    Value = v;
    return true;
}

int StrToIntDef(const QString& Text, int Default) {
    bool ok = false;
    // Base 10 only. White space around the number is ignored, and any invalid or out-of-range text
    // gives Default.
    const int v = Text.trimmed().toInt(&ok, 10);
    return ok ? v : Default;
}

namespace {

QString InvalidDateText(const QString& What, const QString& Value) {
    // Control characters escaped (they could break the message apart) and a
    // long value cut: the seller only needs to recognise it.
    QString shown = EscapeControlChars(Value);
    if (shown.size() > 64)
        shown = shown.left(shown.at(63).isHighSurrogate() ? 63 : 64) + QStringLiteral("…");
    return QStringLiteral("服务应答无法读取（%1“%2”不是有效的日期和时间）").arg(What, shown);
}

} // namespace

// The message is built when the error is made, and what() returns it as UTF-8.
EDateTimeError::EDateTimeError(const QString& What, const QString& Value)
    : std::runtime_error(InvalidDateText(What, Value).toStdString()) {}
