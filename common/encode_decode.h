// Resource unpacking, the scrambled script resource, MD5 texts and the
// Base64 text form. Plain functions without state: safe on any thread.
#pragma once

#include <QByteArray>
#include <QString>

// A packed resource: 4-byte little-endian length L, then one zlib stream that
// inflates to L bytes. Raises std::runtime_error on a short or damaged source
// or when the stream yields fewer than L bytes; memory is taken as the stream
// yields data, never for a length the stream does not back.
QByteArray UnpackResourceStream(const QByteArray& Source);
// The reverse, for the build-time packer and tests.
QByteArray PackResourceStream(const QByteArray& Data);

// Unpacks Source, decodes its Base64 text and removes the keystream; the
// script bytes are appended to Target. Errors rise after Target received what
// was written before them.
void LoadScrambledResource(const QByteArray& Source, QByteArray& Target);
// The reverse: scrambles Script and packs it (the packer uses it).
QByteArray MakeScrambledResource(const QByteArray& Script);

// 32 upper-case hexadecimal digits of the MD5 of Text's UTF-8 bytes.
QString StrToMD5(const QString& Text);
QString StrToMD5Lower(const QString& Text);
// MD5 of a whole file; raises std::runtime_error when it cannot be opened.
QString FileToMD5(const QString& FileName);

// Base64 of the UTF-8 bytes of Text: standard alphabet, "=" padding and
// "\r\n" after every 76 characters, also after a full last line.
QString Base64EncodeText(const QString& Text);
QString Base64EncodeBytes(const QByteArray& Bytes);
// Decoding skips every character outside the alphabet.
QByteArray Base64DecodeBytes(const QString& Text);
QString Base64DecodeText(const QString& Text);
