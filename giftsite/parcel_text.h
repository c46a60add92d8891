// What a purchase's courier and tracking number must be for a parcel to be
// delivered with them. The gift-site client reads a purchase's answer by
// this rule and the purchase ledger reads its file by it: the two must never
// disagree on whether a purchase holds a parcel, or an order the client saw
// bought could read as "unknown" from the file, or the other way round.
#pragma once

#include <QString>

// The courier's name without the blanks around it (every character Qt counts
// as white space: Unicode spaces, line and paragraph separators, tabs and
// line breaks); empty when nothing else is left.
QString ParcelCourier(const QString& Text);
// The tracking number, trimmed the same way; empty when nothing or only
// zeros are left (what a site writes for a number not filled in yet).
QString ParcelNumber(const QString& Text);
// Whether Courier and Number, as they stand, name a parcel.
bool IsParcel(const QString& Courier, const QString& Number);
