// What a purchase's courier and tracking number must be for a parcel to be
// delivered with them. The gift-site client reads a purchase's answer by
// this rule and the purchase ledger reads its file by it: the two must never
// disagree on whether a purchase holds a parcel, or an order the client saw
// bought could read as "unknown" from the file, or the other way round.
#pragma once

#include <QString>

// The courier's name without the blanks around it (every character that
// shows nothing: what Qt counts as white space, Unicode spaces, line and
// paragraph separators, tabs and line breaks included, and control and
// format characters such as a zero-width space or a byte-order mark);
// empty when nothing else is left, or when what is left is what a JSON
// value that is no text reads as (true, false, null, a list, an object, a
// number): the program once wrote a courier of any kind as such a text.
QString ParcelCourier(const QString& Text);
// The tracking number, trimmed the same way; empty when nothing or only
// zeros are left (what a site writes for a number not filled in yet), or
// when what is left is what a JSON value that is neither a text nor a
// whole number reads as (true, false, null, a list, an object, a number
// with a sign, a fraction or an exponent).
QString ParcelNumber(const QString& Text);
// Whether Courier and Number, as they stand, name a parcel.
bool IsParcel(const QString& Courier, const QString& Number);
