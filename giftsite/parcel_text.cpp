#include "parcel_text.h"
#include "json.h"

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

// Whether Text is digits only.
bool Digits(const QString& Text) {
    for (const QChar c : Text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QString ParcelCourier(const QString& Text) {
    const QString courier = Visible(Text);
    if (JsonWord(courier) || IsJsonNumber(courier))
        return {};
    return courier;
}

QString ParcelNumber(const QString& Text) {
    const QString number = Visible(Text);
    if (JsonWord(number) || (IsJsonNumber(number) && !Digits(number)))
        return {};
    for (const QChar c : number)
        if (c != u'0')
            return number;
    return {};
}

bool IsParcel(const QString& Courier, const QString& Number) {
    return !ParcelCourier(Courier).isEmpty() && !ParcelNumber(Number).isEmpty();
}
