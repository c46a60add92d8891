/*
 * Serves a simulated update service: an XML manifest and a JSON version at fixed paths, and a ZIP
 * archive whose delivery can be made to fail in chosen ways. The constructor builds a default
 * one-file archive with MakeZip and registers the three routes. Setters change the version,
 * manifest hash, download URL, delivery mode and piece gap under FStateMutex, and the routes read
 * them under the same lock on each request. Manifest derives its hash from the current archive, so
 * SetArchive changes the advertised hash too. FEnding, set by the destructor, cuts short the waits
 * of the stalled and piecewise deliveries.
 */
#include "update_server_sim.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <httplib.h>
#include <thread>

namespace {

// Table-driven CRC-32 as ZIP stores it: the reflected polynomial 0xEDB88320, with the initial
// value and the final XOR all ones.
quint32 Crc32(const QByteArray& Data) {
    static quint32 table[256];
    // The table is filled once, by a static initializer that C++ runs thread-safely on the first
    // call.
    static const bool ready = [] {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)ready;
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : Data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// ZIP fields are little-endian; these append V in that byte order whatever the host's order is.
void Put16(QByteArray& B, quint16 V) {
    char b[2];
    qToLittleEndian(V, b);
    B.append(b, 2);
}

void Put32(QByteArray& B, quint32 V) {
    char b[4];
    qToLittleEndian(V, b);
    B.append(b, 4);
}

// Plain-text error answer for the archive route.
void Refuse(httplib::Response& Res, int Status, const char* Text) {
    Res.status = Status;
    Res.set_content(Text, "text/plain; charset=utf-8");
}

} // namespace

TSimUpdateServer::TSimUpdateServer() {
    // Default archive: one file holding a shell script that exits 0; 0100755 is the Unix mode of a
    // regular executable file.
    FArchive = MakeZip({{QStringLiteral("dravik"), "#!/bin/sh\nexit 0\n", 0100755}});
    // Patterns are regular expressions, so the dots are escaped.
    Get("/update/newupdate\\.xml", [this](const httplib::Request&, httplib::Response& Res) {
        Res.set_content(Manifest().toStdString(), "text/xml; charset=utf-8");
    });
    Get("/update/newupdate\\.json", [this](const httplib::Request&, httplib::Response& Res) {
        std::lock_guard<std::mutex> lock(FStateMutex);
        QJsonObject o;
        // Without a version the answer is an empty object; dashes are removed, e.g. "1.2-3"
        // becomes "1.23".
        if (!FVersion.isEmpty())
            o.insert(QStringLiteral("version"), QString(FVersion).remove(u'-'));
        Res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(),
                        "application/json; charset=utf-8");
    });
    Get("/update/appupdate\\.zip", [this](const httplib::Request& Req, httplib::Response& Res) {
        // The whole header must match UserAgent() exactly: a client sending another user agent, or
        // none, gets 403 before anything is counted.
        if (QString::fromStdString(Req.get_header_value("User-Agent")) != UserAgent())
            return Refuse(Res, 403, "unknown client");
        if (!Req.body.empty())
            return Refuse(Res, 400, "a download has no body");
        // Counted per accepted request and before delivery, so a download that later drops or
        // stalls still counts.
        std::lock_guard<std::mutex> lock(FStateMutex);
        ++FDownloads;
        // The archive and the gap are copied out under the lock; the providers run after the
        // handler has returned and the lock is released, and they use only these copies.
        const std::string zip = FArchive.toStdString();
        const int gap = FPieceGapMs;
        switch (FDelivery) {
        // The whole archive with a Content-Length.
        case dl_Length:
            Res.set_content(zip, "application/zip");
            break;
        // Chunked transfer with no length, 4096 bytes per call; e.g. a 10000-byte archive goes out
        // as 4096, 4096 and 1808 bytes, then done().
        case dl_NoLength:
            Res.set_chunked_content_provider(
                "application/zip", [zip](size_t Offset, httplib::DataSink& Sink) {
                    if (Offset < zip.size()) {
                        const size_t n = std::min<size_t>(4096, zip.size() - Offset);
                        Sink.write(zip.data() + Offset, n);
                    } else {
                        Sink.done();
                    }
                    return true;
                });
            break;
        case dl_Drop:
            // Promise the whole archive, send half of it, then hang up.
            Res.set_content_provider(zip.size(), "application/zip",
                                     [zip](size_t Offset, size_t, httplib::DataSink& Sink) {
                                         // Writes everything from Offset up to half in one call;
                                         // once Offset reaches half, returning false ends the
                                         // answer, so a 1001-byte archive stops after 500 of the
                                         // 1001 bytes promised.
                                         const size_t half = zip.size() / 2;
                                         if (Offset >= half)
                                             return false;
                                         Sink.write(zip.data() + Offset, half - Offset);
                                         return true;
                                     });
            break;
        case dl_Stall:
            // Promise the whole archive, send half of it, then fall silent.
            Res.set_content_provider(zip.size(), "application/zip",
                                     [this, zip](size_t Offset, size_t, httplib::DataSink& Sink) {
                                         const size_t half = zip.size() / 2;
                                         if (Offset < half)
                                             return Sink.write(zip.data() + Offset, half - Offset);
                                         // Waits up to 200 × 50 ms, about 10 s, or until FEnding
                                         // is set, then ends the answer.
                                         for (int i = 0; i < 200 && !FEnding; ++i)
                                             std::this_thread::sleep_for(
                                                 std::chrono::milliseconds(50));
                                         return false;
                                     });
            break;
        case dl_Pieces:
            Res.set_content_provider(
                zip.size(), "application/zip",
                [this, zip, gap](size_t Offset, size_t, httplib::DataSink& Sink) {
                    // Eight pieces rounded up: a 100-byte archive goes as seven 13-byte pieces and
                    // a last one of 9 bytes; each piece after the first waits gap ms in 10 ms
                    // steps, checking FEnding.
                    const size_t piece = (zip.size() + 7) / 8;
                    if (Offset > 0)
                        for (int waited = 0; waited < gap && !FEnding; waited += 10)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return Sink.write(zip.data() + Offset, std::min(piece, zip.size() - Offset));
                });
            break;
        }
    });
}

TSimUpdateServer::~TSimUpdateServer() {
    // A silent answer ends before the server waits for its threads.
    FEnding = true;
    // Stopping in the derived destructor ends the serving threads while FEnding and the other
    // members that the providers read still exist.
    Stop();
}

// Must equal the request's User-Agent header exactly; unlike simulated::KUserAgent it has no
// leading blank.
QString TSimUpdateServer::UserAgent() {
    return QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                          "like Gecko) Chrome/75.0.3747.0 Safari/537.36");
}

void TSimUpdateServer::SetVersion(const QString& Version) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FVersion = Version;
}

void TSimUpdateServer::SetDownloadUrl(bool Present) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FDownloadUrl = Present;
}

void TSimUpdateServer::SetHash(THash Hash) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FHash = Hash;
}

void TSimUpdateServer::SetDelivery(TDelivery Delivery) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FDelivery = Delivery;
}

void TSimUpdateServer::SetPieceGap(int Ms) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FPieceGapMs = Ms;
}

void TSimUpdateServer::SetArchive(const QByteArray& Zip) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FArchive = Zip;
}

QByteArray TSimUpdateServer::Archive() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    return FArchive;
}

int TSimUpdateServer::ArchiveDownloads() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    return FDownloads;
}

QByteArray TSimUpdateServer::Manifest() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    // Recomputed on each call from the current archive; toHex gives lower-case digits.
    const QByteArray md5 = QCryptographicHash::hash(FArchive, QCryptographicHash::Md5).toHex();
    QByteArray hash;
    switch (FHash) {
    case hash_Right:
        hash = md5;
        break;
    case hash_Upper:
        hash = md5.toUpper();
        break;
    // The MD5 of the archive with one extra byte: a well-formed digest that does not match.
    case hash_Wrong:
        hash = QCryptographicHash::hash(FArchive + "x", QCryptographicHash::Md5).toHex();
        break;
    // The hash element stays in the manifest, empty.
    case hash_Empty:
        break;
    }
    // LastVer and DownloadUrl are left out entirely when unset, while the hash element is always
    // written.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<update>\n";
    if (!FVersion.isEmpty())
        xml += "  <LastVer>" + FVersion.toUtf8() + "</LastVer>\n";
    // The URL is built from Origin(), this server's own address, so it points back at the archive
    // route.
    if (FDownloadUrl)
        xml += "  <DownloadUrl>" + Origin().toUtf8() + "/update/appupdate.zip</DownloadUrl>\n";
    xml += "  <hash>" + hash + "</hash>\n</update>\n";
    return xml;
}

// Builds an uncompressed (stored) ZIP: for each entry a local header followed by its bytes, then
// the collected central-directory records, then an end record pointing at them. Sizes and offsets
// are written as 32-bit values and counts as 16-bit ones, with no ZIP64.
QByteArray TSimUpdateServer::MakeZip(const QList<TSimZipEntry>& Entries) {
    QByteArray out, central;
    for (const TSimZipEntry& e : Entries) {
        const QByteArray name = e.Name.toUtf8();
        const quint32 crc = Crc32(e.Content);
        // Offset of this entry's local header, repeated in its central record.
        const auto offset = quint32(out.size());
        // Local file header signature.
        Put32(out, 0x04034b50);
        Put16(out, 20);      // version needed
        Put16(out, 1 << 11); // UTF-8 names
        Put16(out, 0);       // stored
        Put16(out, 0);       // time
        Put16(out, 0x21);    // date: 1980-01-01
        Put32(out, crc);
        // The compressed and uncompressed sizes are equal because the data is stored.
        Put32(out, quint32(e.Content.size()));
        Put32(out, quint32(e.Content.size()));
        Put16(out, quint16(name.size()));
        Put16(out, 0);
        out += name;
        out += e.Content;

        // Central directory record: the local header's fields again, plus attributes and the local
        // header's offset.
        Put32(central, 0x02014b50);
        Put16(central, (3 << 8) | 20); // made by Unix
        Put16(central, 20);
        Put16(central, 1 << 11);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, quint32(e.Content.size()));
        Put32(central, quint32(e.Content.size()));
        Put16(central, quint16(name.size()));
        Put16(central, 0); // extra
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        // Unix mode in the high 16 bits of the external attributes, from which Unix unzip tools
        // restore permissions.
        Put32(central, quint32(e.Mode) << 16);
        Put32(central, offset);
        central += name;
    }
    // The central directory starts right after the last entry's data.
    const auto centralOffset = quint32(out.size());
    out += central;
    // End of central directory record: disk numbers 0, entry counts on this disk and in total,
    // directory size and offset, and an empty comment.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, quint16(Entries.size()));
    Put16(out, quint16(Entries.size()));
    Put32(out, quint32(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}
