// Text in the code pages the services and legacy files use (UTF-8, GBK,
// GB18030, Big5...). UTF-8 and UTF-16 go through Qt; the others through the
// C library's iconv.
#pragma once

#include <QByteArray>
#include <QString>

// Decodes Bytes in Charset (case ignored; empty means UTF-8). A UTF-8 byte
// order mark is dropped. Bytes that are not valid in the charset are replaced.
QString DecodeText(const QByteArray& Bytes, const QString& Charset = {});
// UTF-8 bytes as text, character for character: a U+FEFF at the start is
// kept (QString::fromUtf8 takes it for a signature and drops it).
QString Utf8ToText(QByteArrayView Bytes);
// Encodes Text in Charset; characters the charset lacks become "?".
QByteArray EncodeText(const QString& Text, const QString& Charset);
// True when Charset can be decoded here.
bool IsKnownCharset(const QString& Charset);
// True when Charset names UTF-8 (case and surrounding blanks ignored), or
// names nothing.
bool IsUtf8Charset(const QString& Charset);
// UTF-8 bytes without the byte-order mark that may lead them, dropped as
// DecodeText drops it (only one: a second mark is a character).
QByteArray WithoutUtf8Bom(const QByteArray& Bytes);
