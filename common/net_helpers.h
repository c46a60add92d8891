// Network helpers used across the program: a text naming the machine by its
// network adapter, a URL fetched as text by one of four means, and the
// current date-time as a web server states it in its "Date" header.
// Plain functions without state: safe on any thread (mode 3 of HttpGetText
// excepted, which needs the thread of the windowless loader).
//
// Date-times here are wall-clock values of the UTC+8 zone (or of the local
// clock when no server answered): only their date() and time() count; they
// are made with the UTC time spec so that no zone rule shifts them.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One network adapter as the system lists it.
struct TNetAdapter {
    QString HardwareAddress; // "aa:bb:cc:dd:ee:ff"; empty when it has none
    bool Loopback = false;
};

// The hardware address of the first adapter that is not the loopback and has
// a six-byte address (not all zero), as six pairs of upper-case hexadecimal
// digits joined by "-" (17 characters); empty when there is none.
QString GetMacAddress();
// The same over a given adapter list (tests).
QString MacAddressOf(const QList<TNetAdapter>& Adapters);

// The default user agent of modes 1 and 2 and of GetWebServerTime.
QString DefaultNetUserAgent();

// The body of a GET of URL as text into Text.
//  0: the plain synchronous fetch: the body decoded by its character set
//     whatever the status; a failed transfer leaves Text empty; a URL that is
//     not an http(s) address raises ENetHTTPClientException.
//  1: redirects followed, UserAgent (or the default) sent, 5 seconds read
//     time-out; every failure raises ENetHTTPClientException, also an error
//     status (400 and above).
//  2: UserAgent (or the default) and "Accept-Charset" sent, redirects
//     followed, the body bytes decoded as UTF-8 whatever the status; a URL
//     that cannot be opened leaves Text empty.
//  3: the windowless HTML loader (TUILess): the outer HTML of the loaded
//     document's root element; empty when nothing could be loaded. The
//     loader lives in the web layer, which installs it
//     (InstallUILessForHttpGetText); without it mode 3 raises
//     std::logic_error.
// Any other mode leaves Text empty.
void HttpGetText(const QString& URL, const QString& UserAgent, quint8 Mode, QString& Text);

// The loader of mode 3 (the web layer's windowless loader).
using THttpDocumentLoader = QString (*)(const QString& URL);
void SetHttpGetTextDocumentLoader(THttpDocumentLoader Loader);

// An HTTP date (RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT") as the wall clock
// of UTC+8. Nothing when any of day, month name, year, hour, minute or
// second is missing or unreadable: a half-read date is never completed from
// the local clock. Numbers that are read but make no date or time (day 32,
// 30 February, hour 25, year 0) raise EDateTimeError.
std::optional<QDateTime> ParseHttpDate(const QString& Text);

// Sends HEAD to URL without following redirects and reads the answer's
// "Date" header; Default when the answer has no readable one. Transport
// failures raise ENetHTTPClientException, a "Date" whose numbers make no
// date or time raises EDateTimeError.
QDateTime GetWebServerTime(const QString& URL, const QDateTime& Default);
// GetWebServerTime with the local clock's now (TClock) as the default.
QDateTime GetNetDateTime(const QString& URL);
