#include "parcel_text.h"

QString ParcelCourier(const QString& Text) {
    return Text.trimmed();
}

QString ParcelNumber(const QString& Text) {
    const QString number = Text.trimmed();
    for (const QChar c : number)
        if (c != u'0')
            return number;
    return {};
}

bool IsParcel(const QString& Courier, const QString& Number) {
    return !ParcelCourier(Courier).isEmpty() && !ParcelNumber(Number).isEmpty();
}
