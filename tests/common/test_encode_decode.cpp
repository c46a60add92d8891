#include "encode_decode.h"
#include "test_util.h"

#include <QCryptographicHash>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(EnDecode, Md5OfEmptyAndChineseText) {
    EXPECT_EQ(StrToMD5(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // The UTF-8 bytes of "中文" (E4 B8 AD E6 96 87), not UTF-16 units.
    EXPECT_EQ(StrToMD5(QStringLiteral("中文")),
              StrToMD5(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87")));
    EXPECT_EQ(StrToMD5Lower(QStringLiteral("中文")),
              QStringLiteral("a7bac2239fcdcb3a067903d8077c4a07"));
    EXPECT_EQ(StrToMD5Lower(QStringLiteral("Abc")), StrToMD5(QStringLiteral("Abc")).toLower());
}

TEST(EnDecode, FileMd5MatchesOnePieceHashAcrossBufferBoundary) {
    QTemporaryFile empty;
    ASSERT_TRUE(empty.open());
    EXPECT_EQ(FileToMD5(empty.fileName()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));

    QTemporaryFile big;
    ASSERT_TRUE(big.open());
    QByteArray data(4194240 + 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 131) % 251);
    big.write(data);
    big.flush();
    EXPECT_EQ(FileToMD5(big.fileName()),
              QString::fromLatin1(
                  QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper()));
    EXPECT_THROW(FileToMD5(QStringLiteral("/nonexistent/dravik.bin")), std::runtime_error);
}

TEST(EnDecode, Base64LinesOf76WithTrailingBreak) {
    const QString text(57, u'a'); // 57 bytes make exactly one line of 76 characters
    const QString b64 = Base64EncodeText(text);
    EXPECT_EQ(b64.size(), 78);
    EXPECT_TRUE(b64.endsWith(QLatin1String("\r\n")));
    EXPECT_EQ(Base64DecodeText(b64), text);

    const QString longer = QStringLiteral("店铺Cookie=") + QString(100, u'x');
    const QString enc = Base64EncodeText(longer);
    for (const QString& line : enc.split(QStringLiteral("\r\n"))) {
        EXPECT_LE(line.size(), 76);
    }
    EXPECT_EQ(Base64DecodeText(enc), longer);
    // Characters outside the alphabet are skipped.
    EXPECT_EQ(Base64DecodeText(QStringLiteral("YW\r\n J*j")), QStringLiteral("abc"));
}

TEST(EnDecode, PackedResourceRoundTripsAndDamageRaises) {
    const QByteArray data = QByteArray("packed resource ").repeated(100);
    const QByteArray packed = PackResourceStream(data);
    EXPECT_EQ(UnpackResourceStream(packed), data);

    EXPECT_THROW(UnpackResourceStream(QByteArray("\x01\x00")), std::runtime_error);
    QByteArray damaged = packed;
    damaged[8] = static_cast<char>(damaged[8] ^ 0x5A);
    damaged[9] = static_cast<char>(damaged[9] ^ 0xA5);
    EXPECT_THROW(UnpackResourceStream(damaged), std::runtime_error);
    // A stream that yields fewer bytes than its stated length is an error too.
    QByteArray shortLen = packed;
    shortLen[0] = static_cast<char>(shortLen[0] + 1);
    EXPECT_THROW(UnpackResourceStream(shortLen), std::runtime_error);
}

TEST(EnDecode, ScrambledResourceRoundTripsAndKeepsTopBit) {
    QByteArray script = "function anti(){return 'x';}\n";
    script.append(QStringLiteral("中文").toUtf8());
    const QByteArray res = MakeScrambledResource(script);
    QByteArray target = "prefix:";
    LoadScrambledResource(res, target);
    EXPECT_EQ(target, "prefix:" + script);

    // The keystream never touches the top bit: bytes below 0x80 stay below.
    const QByteArray inner = Base64DecodeBytes(QString::fromLatin1(UnpackResourceStream(res)));
    ASSERT_EQ(inner.size(), script.size());
    for (qsizetype i = 0; i < script.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(inner[i]) & 0x80,
                  static_cast<unsigned char>(script[i]) & 0x80);
}

TEST(EnDecode, ScrambledResourceKeystreamIsPinned) {
    // The first 48 keystream bytes after the warm-up, computed outside this
    // code base with exact rational arithmetic rounded as the keystream
    // demands (each product to 64 significant bits, the stored state to a
    // double). Plain double arithmetic gives 79 1a 5f 6e ... instead.
    const QByteArray keystream =
        QByteArray::fromHex("4e1d70382f5c7a7e0617556365742c1279195c6b4c550d7c0f3a33560a7d0b2b"
                            "107a144b54107a154e58057e0516505c");
    ASSERT_EQ(keystream.size(), 48);

    // Scrambling zeros writes the keystream itself.
    const QByteArray zeros(keystream.size(), '\0');
    EXPECT_EQ(
        Base64DecodeBytes(QString::fromLatin1(UnpackResourceStream(MakeScrambledResource(zeros))))
            .toHex(),
        keystream.toHex());

    // A resource packed by hand from the vector loads back to the script.
    const QByteArray script = "return 'anti-content';\n" + QByteArray(24, 'x');
    QByteArray scrambled = script.left(keystream.size());
    for (qsizetype i = 0; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(scrambled[i] ^ keystream[i]);
    QByteArray target;
    LoadScrambledResource(PackResourceStream(scrambled.toBase64()), target);
    EXPECT_EQ(target, script.left(keystream.size()));
}

namespace {

// Unpacks Source in a child process whose address space allows Headroom
// bytes more than it has: 0 when the documented error rose, 1 for
// std::bad_alloc, 2 for no error at all, 3 for anything else.
int UnpackWithLittleMemory(const QByteArray& Source, rlim_t Headroom) {
    const pid_t pid = fork();
    if (pid == 0) {
        rlim_t used = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            unsigned long pages = 0;
            if (std::fscanf(f, "%lu", &pages) == 1)
                used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
            std::fclose(f);
        }
        const rlimit limit{used + Headroom, used + Headroom};
        setrlimit(RLIMIT_AS, &limit);
        int code = 3;
        try {
            UnpackResourceStream(Source);
            code = 2;
        } catch (const std::bad_alloc&) {
            code = 1;
        } catch (const std::runtime_error&) {
            code = 0;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QByteArray WithStatedLength(QByteArray Packed, quint32 Length) {
    for (int i = 0; i < 4; ++i)
        Packed[i] = static_cast<char>((Length >> (8 * i)) & 0xFF);
    return Packed;
}

} // namespace

TEST(EnDecode, PackedLengthIsBoundedByTheStream) {
    // 1 MiB that hardly compresses, and 16 MiB of zeros, packed.
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    std::mt19937 random(12);
    for (char& c : noise)
        c = static_cast<char>(random());
    const QByteArray packedNoise = PackResourceStream(noise);
    const QByteArray zeros(16 * 1024 * 1024, '\0');
    const QByteArray packedZeros = PackResourceStream(zeros);

    // A stream that backs its length unpacks, however well it packed.
    EXPECT_EQ(UnpackResourceStream(packedZeros), zeros);
    EXPECT_EQ(UnpackResourceStream(packedNoise), noise);

    // Lengths the stream does not back raise the documented error, with
    // 256 MiB to spare: nothing is taken for the length before the data.
    struct Case {
        const char* what;
        QByteArray source;
    } cases[] = {
        {"2 GiB stated for a few bytes", WithStatedLength(PackResourceStream("x"), 0x7FFFFFFF)},
        {"600 MiB stated for 1 MiB", WithStatedLength(packedNoise, 600u * 1024 * 1024)},
        {"one byte more than packed", WithStatedLength(packedZeros, 16 * 1024 * 1024 + 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnpackWithLittleMemory(c.source, 256u * 1024 * 1024), 0) << c.what;
        EXPECT_THROW(UnpackResourceStream(c.source), std::runtime_error) << c.what;
    }
}
