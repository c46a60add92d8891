// Text and address helpers shared by the shop platforms, the login dialog and
// the one-key-ship run. Plain functions without state: safe on any thread.
//
// Addresses travel as one text whose parts are separated by single blanks:
// province, city, district, street address and, for return addresses, name
// and phone. The platforms clean each part with StripSeparators before
// joining; the split functions take such texts apart again.
#pragma once

#include "shared_types.h"

#include <QString>

// Text without any comma ",", full-width comma "，" or blank " "; other white
// space (tabs, ideographic spaces) stays.
QString StripSeparators(const QString& Text);

// The first host name in Text, with its port when one follows ("a.b.c:8080"
// out of "https://a.b.c:8080/x"); empty when there is none. A host needs at
// least one dot between two labels.
QString ExtractHost(const QString& Text);

// A value out of a service's answer as an error text may carry it: whole,
// with every control character (NUL, line breaks, other C0 and C1 codes,
// the line and paragraph separators) and the backslash written as an escape
// (\n, \t, \r, \\, and \u0000, \u001b ... for the others). A NUL would otherwise end
// the message where C strings carry it, and line breaks could forge lines.
QString EscapeControlChars(const QString& Value);

// A Unix time as a UTC ISO 8601 text. A value of exactly 10 decimal
// characters is seconds ("yyyy-MM-ddThh:mm:ss.000Z"); any other is
// milliseconds, with the milliseconds as a three-digit fraction
// ("...ss.123Z"; 0 gives "1970-01-01T00:00:00.000Z").
QString UnixToIsoText(qint64 Value);

// Splits Text at runs of white space (a double-quoted part may hold blanks)
// and fills Province, city, area, Addrs, Name and Tel from the first six
// parts. With fewer than six parts the record stays as it was: the caller
// treats an unchanged record as "no address".
void SplitFullAddress(const QString& Text, TAddrInfo& Addr);
// The same with four parts: Province, city, area, Addrs.
void SplitAddress(const QString& Text, TAddrInfo& Addr);
