// Network helpers without state: the machine's adapter address text and a
// GET of a page as text. Safe on any thread.
#pragma once

#include <QString>

// The hardware address of the first network adapter that is not the
// loopback (by name), as six pairs of upper-case hexadecimal digits joined
// by "-"; empty when the machine has none.
QString GetMacAddress();

// The body of a GET of Url as text. Mode 0 (the update manifest): no user
// agent; a request that fails while sending or answering gives the empty
// text, an address that is no URL raises. Mode 1: the given user agent (or
// "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.0)"), 5 s read time-out,
// every error raises. Mode 2: the same user agent, never from a cache, the
// body read as UTF-8; any failure gives the empty text. Other modes: empty.
QString HttpGetText(const QString& Url, const QString& UserAgent = {}, int Mode = 0);
