/*
 * Converts between bytes in a named code page and QString. UTF-8 and the empty name go through Qt,
 * Latin-1 and US-ASCII decode directly, and every other charset goes to iconv under a normalised
 * name. Convert runs one iconv pass into a buffer that grows as needed. DecodeText falls back to
 * UTF-8 when iconv cannot open the pair, and EncodeText does the same.
 */
#include "text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <iconv.h>

namespace {

// Trims and lower-cases the name to compare it, maps the GB2312 family onto GBK and upper-cases
// any other name, so " big5 " reaches iconv as "BIG5".
QString IconvName(const QString& Charset) {
    const QString c = Charset.trimmed().toLower();
    // GB2312 answers routinely carry GBK characters; decode the superset.
    if (c == u"gb2312" || c == u"gbk" || c == u"cp936" || c == u"x-gbk")
        return QStringLiteral("GBK");
    return c.toUpper();
}

QByteArray Convert(const QByteArray& Bytes, const char* From, const char* To, bool& Ok) {
    Ok = false;
    iconv_t cd = iconv_open(To, From);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    // The buffer starts at four output bytes per input byte plus slack, so 10 input bytes give 56;
    // E2BIG below doubles it.
    out.resize(Bytes.size() * 4 + 16);
    char* in = const_cast<char*>(Bytes.constData());
    size_t inLeft = static_cast<size_t>(Bytes.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // A result other than -1 means all input was consumed.
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            // The write position is kept as an offset because resize may move the buffer; outPtr
            // is rebuilt from it.
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
        } else {
            // An invalid or truncated sequence: skip one byte and go on.
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(outPtr - out.data());
    Ok = true;
    return out;
}

} // namespace

bool IsUtf8Charset(const QString& Charset) {
    const QString c = Charset.trimmed().toLower();
    return c.isEmpty() || c == u"utf-8" || c == u"utf8";
}

QByteArray WithoutUtf8Bom(const QByteArray& Bytes) {
    return Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.sliced(3) : Bytes;
}

bool IsKnownCharset(const QString& Charset) {
    if (IsUtf8Charset(Charset))
        return true;
    iconv_t cd = iconv_open("UTF-8", IconvName(Charset).toLatin1().constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

QString DecodeText(const QByteArray& Bytes, const QString& Charset) {
    if (!IsUtf8Charset(Charset)) {
        const QString c = Charset.trimmed().toLower();
        if (c == u"iso-8859-1" || c == u"latin1" || c == u"us-ascii")
            return QString::fromLatin1(Bytes);
        bool ok = false;
        const QByteArray utf8 =
            Convert(Bytes, IconvName(Charset).toLatin1().constData(), "UTF-8", ok);
        if (ok)
            return QString::fromUtf8(utf8);
    }
    return Utf8ToText(WithoutUtf8Bom(Bytes));
}

QString Utf8ToText(QByteArrayView Bytes) {
    // Without a leading mark the plain decoder is enough; with one, ConvertInitialBom keeps U+FEFF
    // as a character.
    if (!Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder.decode(Bytes);
}

QByteArray EncodeText(const QString& Text, const QString& Charset) {
    if (IsUtf8Charset(Charset))
        return Text.toUtf8();
    bool ok = false;
    // The //TRANSLIT suffix asks iconv to approximate characters the target lacks; if the charset
    // cannot be opened, the text comes back as UTF-8.
    const QByteArray target = IconvName(Charset).toLatin1() + "//TRANSLIT";
    QByteArray r = Convert(Text.toUtf8(), "UTF-8", target.constData(), ok);
    return ok ? r : Text.toUtf8();
}
