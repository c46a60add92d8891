#include "parcel_text.h"

namespace {

// A character that shows nothing: white space, a control character, or a
// format character (a zero-width space, a byte-order mark, a word joiner).
bool ShowsNothing(QChar C) {
    const QChar::Category c = C.category();
    return C.isSpace() || c == QChar::Other_Control || c == QChar::Other_Format;
}

// Text without what shows nothing at its ends.
QString Visible(const QString& Text) {
    qsizetype first = 0;
    qsizetype last = Text.size();
    while (first < last && ShowsNothing(Text[first]))
        ++first;
    while (last > first && ShowsNothing(Text[last - 1]))
        --last;
    return Text.mid(first, last - first);
}

// Whether Text is what a JSON value other than a text reads as when it is
// taken as text: true, false, null, a list or an object.
bool JsonWord(const QString& Text) {
    return Text == u"true" || Text == u"false" || Text == u"null" ||
           (Text.startsWith(u'[') && Text.endsWith(u']')) ||
           (Text.startsWith(u'{') && Text.endsWith(u'}'));
}

// Whether Text is a JSON number; Plain tells whether it is digits only.
bool JsonNumber(const QString& Text, bool& Plain) {
    qsizetype i = 0;
    const qsizetype n = Text.size();
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && Text[i] >= u'0' && Text[i] <= u'9')
            ++i;
        return i > from;
    };
    if (i < n && Text[i] == u'-')
        ++i;
    if (i < n && Text[i] == u'0')
        ++i;
    else if (!digits())
        return false;
    if (i < n && Text[i] == u'.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (Text[i] == u'e' || Text[i] == u'E')) {
        ++i;
        if (i < n && (Text[i] == u'+' || Text[i] == u'-'))
            ++i;
        if (!digits())
            return false;
    }
    if (i != n)
        return false;
    Plain = true;
    for (const QChar c : Text)
        Plain = Plain && c >= u'0' && c <= u'9';
    return true;
}

} // namespace

QString ParcelCourier(const QString& Text) {
    const QString courier = Visible(Text);
    bool plain = false;
    if (JsonWord(courier) || JsonNumber(courier, plain))
        return {};
    return courier;
}

QString ParcelNumber(const QString& Text) {
    const QString number = Visible(Text);
    bool plain = false;
    if (JsonWord(number) || (JsonNumber(number, plain) && !plain))
        return {};
    for (const QChar c : number)
        if (c != u'0')
            return number;
    return {};
}

bool IsParcel(const QString& Courier, const QString& Number) {
    return !ParcelCourier(Courier).isEmpty() && !ParcelNumber(Number).isEmpty();
}
