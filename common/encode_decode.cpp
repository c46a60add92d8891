/*
 * Packs and unpacks resources as a length-prefixed zlib stream, hides and recovers a script
 * resource with a keystream XOR under Base64, and produces MD5 and Base64 texts. A scrambled
 * resource is built by scrambling, Base64-encoding and packing, and loading runs the same steps
 * backwards. Scramble is its own inverse, so one function serves both ways. The keystream restarts
 * from the same seed on every call, so each resource gets the same key bytes from its first byte
 * on.
 */
#include "encode_decode.h"

#include <QCryptographicHash>
#include <QFile>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace {

// The keystream of the scrambled script resource. These three values are
// chosen together with the resources packed by dravik-respack.
constexpr double KSeed = 0.3183098861837907;
constexpr double KFactor = 3.9837;
constexpr int KWarmUp = 257;

// One step of the keystream: (r * x) * (1 - x) in extended precision, the
// result rounded to a double when stored.
inline double NextState(double x) {
    // The product and the subtraction are done in long double and only the result is rounded. Any
    // change to this arithmetic changes every key byte, and resources already packed would no
    // longer decode.
    const long double p = static_cast<long double>(KFactor) * static_cast<long double>(x);
    return static_cast<double>(p * (1.0L - static_cast<long double>(x)));
}

void Scramble(QByteArray& Bytes) {
    double x = KSeed;
    // The first KWarmUp states are discarded before any byte is touched.
    for (int i = 0; i < KWarmUp; ++i)
        x = NextState(x);
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        x = NextState(x);
        // The state times 256, truncated and taken modulo 128, gives a key from 0 to 127, so only
        // the low seven bits of each byte are flipped.
        const int k = static_cast<int>(static_cast<long long>(x * 256.0) % 128);
        Bytes[i] = static_cast<char>(static_cast<unsigned char>(Bytes[i]) ^ k);
    }
}

} // namespace

QByteArray UnpackResourceStream(const QByteArray& Source) {
    if (Source.size() < 4)
        throw std::runtime_error("Packed resource is shorter than its length field");
    const auto* b = reinterpret_cast<const unsigned char*>(Source.constData());
    // The first four bytes hold the length, least significant byte first. A value with the top bit
    // set turns negative as qint32 and is rejected below.
    const qint32 len = static_cast<qint32>(
        static_cast<quint32>(b[0]) | (static_cast<quint32>(b[1]) << 8) |
        (static_cast<quint32>(b[2]) << 16) | (static_cast<quint32>(b[3]) << 24));
    if (len < 0)
        throw std::runtime_error("Packed resource states a negative length");
    // Deflate packs at most 1032 bytes into one: a stated length beyond what
    // the packed bytes can hold is not backed by the stream, and nothing is
    // reserved for it. The target grows with what is inflated.
    const qint64 packed = Source.size() - 4;
    // The 4096 gives slack for small streams: 10 packed bytes allow a stated length of at most 10
    // * 1032 + 4096 = 14416.
    if (len > packed * 1032 + 4096)
        throw std::runtime_error("Packed resource: the stream ends before its stated length");
    QByteArray target;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw std::runtime_error("Cannot start decompression");
    zs.next_in = const_cast<Bytef*>(b + 4);
    zs.avail_in = static_cast<uInt>(packed);
    int rc = Z_OK;
    try {
        constexpr qsizetype KPiece = 256 * 1024;
        // Output grows by at most 256 KiB per inflate call and never beyond len, so stream data
        // past len is not inflated.
        while (target.size() < len && rc == Z_OK) {
            const qsizetype done = target.size();
            const qsizetype piece = qMin<qsizetype>(KPiece, len - done);
            target.resize(done + piece);
            zs.next_out = reinterpret_cast<Bytef*>(target.data() + done);
            zs.avail_out = static_cast<uInt>(piece);
            rc = inflate(&zs, Z_NO_FLUSH);
            // Shrinks the buffer back to what inflate actually wrote, so target.size() always
            // counts real output bytes.
            target.resize(done + piece - static_cast<qsizetype>(zs.avail_out));
            // Any result other than Z_OK ends the loop; a stream that runs out early is then
            // reported by the length check below.
            if (rc == Z_BUF_ERROR && zs.avail_in == 0)
                break; // the packed bytes are used up
        }
    } catch (const std::bad_alloc&) {
        // A resize can throw bad_alloc, so the zlib state is released before the error is turned
        // into a runtime_error.
        inflateEnd(&zs);
        throw std::runtime_error("Packed resource: not enough memory for its stated length");
    }
    inflateEnd(&zs);
    // Z_BUF_ERROR passes here because a stream cut short is reported by the length check instead.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw std::runtime_error("Packed resource: damaged zlib stream");
    if (target.size() < len)
        throw std::runtime_error("Packed resource: the stream ends before its stated length");
    return target;
}

QByteArray PackResourceStream(const QByteArray& Data) {
    uLongf destLen = compressBound(static_cast<uLong>(Data.size()));
    // compressBound gives the worst-case size, and the buffer is trimmed to the real length after
    // compression.
    QByteArray out(4 + static_cast<qsizetype>(destLen), Qt::Uninitialized);
    const auto len = static_cast<quint32>(Data.size());
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((len >> (8 * i)) & 0xFF);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + 4), &destLen,
                  reinterpret_cast<const Bytef*>(Data.constData()), static_cast<uLong>(Data.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("Cannot compress resource");
    out.resize(4 + static_cast<qsizetype>(destLen));
    return out;
}

void LoadScrambledResource(const QByteArray& Source, QByteArray& Target) {
    const QByteArray a = UnpackResourceStream(Source);
    // The unpacked bytes are Base64 text, and Base64DecodeBytes drops its line breaks.
    QByteArray b = Base64DecodeBytes(QString::fromLatin1(a));
    Scramble(b);
    // Appends rather than replaces, so several resources can be loaded into one buffer.
    Target.append(b);
}

QByteArray MakeScrambledResource(const QByteArray& Script) {
    QByteArray b = Script;
    Scramble(b);
    return PackResourceStream(Base64EncodeBytes(b).toLatin1());
}

QString StrToMD5(const QString& Text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString StrToMD5Lower(const QString& Text) {
    return StrToMD5(Text).toLower();
}

QString FileToMD5(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            ("Cannot open file " + FileName + ": " + f.errorString()).toStdString());
    const qint64 size = f.size();
    constexpr qint64 KBuffer = 65535LL * 64; // 4,194,240 bytes
    std::vector<char> buffer(static_cast<size_t>(KBuffer));
    QCryptographicHash h(QCryptographicHash::Md5);
    qint64 done = 0;
    while (done < size) {
        // Reads at most what remains of the size taken at open. A read that returns nothing or
        // fails ends the loop, and the hash then covers what was read so far.
        const qint64 n = f.read(buffer.data(), qMin(KBuffer, size - done));
        if (n <= 0)
            break;
        h.addData(QByteArrayView(buffer.data(), n));
        done += n;
    }
    return QString::fromLatin1(h.result().toHex().toUpper());
}

QString Base64EncodeBytes(const QByteArray& Bytes) {
    const QByteArray b64 = Bytes.toBase64();
    QByteArray out;
    // Room for the Base64 text plus two bytes for each full line.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        const qsizetype n = qMin<qsizetype>(76, b64.size() - i);
        out.append(b64.constData() + i, n);
        // Only full 76-character lines get a line break, so a text whose length is a multiple of
        // 76 ends with one and a shorter last line has none.
        if (n == 76)
            out.append("\r\n");
    }
    return QString::fromLatin1(out);
}

QString Base64EncodeText(const QString& Text) {
    return Base64EncodeBytes(Text.toUtf8());
}

QByteArray Base64DecodeBytes(const QString& Text) {
    QByteArray clean;
    clean.reserve(Text.size());
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        // Only the ASCII alphabet and the padding sign pass, so line breaks and every other
        // character are dropped before decoding.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '+' || u == '/' || u == '=')
            clean.append(static_cast<char>(u));
    }
    return QByteArray::fromBase64(clean);
}

QString Base64DecodeText(const QString& Text) {
    return QString::fromUtf8(Base64DecodeBytes(Text));
}
