// Text and address helpers shared by the shop platforms, the login dialog and
// the one-key-ship run. Addresses travel as one text of blank-separated
// parts: province, city, district, street (and for return addresses the
// name and phone).
#pragma once

#include "appcom.types.h"

#include <QString>

// Text without "," / "，" / " " (other white space stays).
QString StripSeparators(const QString& Text);
// The first host name (with its port when one follows) found in Text; empty
// when there is none.
QString ExtractHost(const QString& Text);
// A Unix time in seconds (10 digits) or milliseconds as an ISO 8601 UTC text.
QString UnixToIsoText(qint64 Value);
// Province, city, district, street, name and phone from a six-part text;
// fewer parts leave Addr as it was.
void SplitFullAddress(const QString& Text, TAddrInfo& Addr);
// Province, city, district and street from a four-part text; fewer parts
// leave Addr as it was.
void SplitAddress(const QString& Text, TAddrInfo& Addr);
